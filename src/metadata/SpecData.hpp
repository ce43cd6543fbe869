#pragma once
// The six specification catalogues, each loaded on first use from
// "<name>.json" beside the program and kept, read-only, for the life of the
// process. A catalogue that cannot be loaded stops the process with a fatal
// message: the catalogues ship with the program, so their absence is a
// packaging fault.
//
// Where the files are looked for, in order:
//   1. a folder set with setCatalogueDirectoryForTesting (then only there);
//   2. $ZARID_RESOURCES_DIR/catalogues;
//   3. <folder of the executable>/resources/catalogues (the build tree);
//   4. <folder of the executable>/../share/zarid/catalogues (an installed tree).
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/FujifilmMenuSpec.hpp"
#include "metadata/FujifilmPTPSpec.hpp"
#include "metadata/FujifilmSpec.hpp"
#include "metadata/MatchingSpec.hpp"
#include "metadata/RicohMenuSpec.hpp"
#include "metadata/RicohSpec.hpp"

namespace zarid::SpecData {

const FujifilmSpec& fujifilm();         // "fujifilm"
const RicohSpec& ricoh();               // "ricoh"
const MatchingSpec& matching();         // "matching"
const FujifilmMenuSpec& fujifilmMenu(); // "fujifilm-menu"
const RicohMenuSpec& ricohMenu();       // "ricoh-menu"
const FujifilmPTPSpec& fujifilmPTP();   // "fujifilm-ptp"

// A catalogue could not be loaded. what() is the whole fatal message:
// "SpecData missing: <name>.json — …" or "SpecData malformed: <name>.json — …".
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Loads one catalogue without keeping it; throws LoadError. The accessors
// above turn that error into the fatal stop.
template <typename Record>
Record load(std::string_view name, const std::vector<std::filesystem::path>& searchPath);

// Decodes the text of "<name>.json"; throws LoadError with the malformed message.
template <typename Record>
Record decode(std::string_view name, std::string_view text);

// The folders searched, in order (see above).
std::vector<std::filesystem::path> searchPath();

// Makes the loader look only in `folder` (an empty path restores the normal
// search). Affects catalogues not loaded yet.
void setCatalogueDirectoryForTesting(std::filesystem::path folder);

// How many times "<name>.json" has been read in this process.
std::size_t readCount(std::string_view name);

// Reports the message and stops the process.
[[noreturn]] void fatal(const std::string& message);

} // namespace zarid::SpecData
