#pragma once
// Staged files of a batch apply over the originals. A photo is rendered into
// a hidden file beside it (".zarid-staged." + its name), which takes the
// photo's permission bits and is synced to disk; only after the progress log
// holds the photo's success is the staged file renamed over the photo. A
// crash therefore leaves every photo either untouched or edited once, and a
// staged file whose success is logged can still be installed later.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "apply/BatchProgressLog.hpp"
#include "library/DirectoryMetadata.hpp"
#include "core/FileStamp.hpp"

namespace zarid::BatchStaging {

namespace fs = std::filesystem;

inline constexpr std::string_view kPrefix = ".zarid-staged.";

// The staged file of the photo `name` in `folder`. A name too long to carry
// the prefix within one path component is replaced by its hash.
fs::path stagedPath(const fs::path& folder, const std::string& name);
bool isStagedName(std::string_view fileName);

// Gives the staged file the photo's permission bits and syncs it to disk.
std::error_code seal(const fs::path& staged, const fs::path& photo);

// Renames the photo's staged file over the photo and syncs the folder.
std::error_code install(const fs::path& folder, const std::string& name);

// Puts `staged` in the place of `photo` and syncs the folder, but only while
// `photo` is still the file `expected` (same file, size and time): the two are
// swapped in one step and swapped back when what came out is another file
// (one that took the photo's name meanwhile), which then fails with
// errc::file_exists and leaves both as they were. No file at `photo` fails
// with errc::no_such_file_or_directory. Where the file system cannot swap,
// the photo is checked just before a plain rename.
std::error_code installOver(const fs::path& staged, const fs::path& photo, const FileStamp& expected);

// What a render sees of the folders while a swap of installOver is half-way
// is no state any folder is ever left in: the photo under the staged name
// and another file (or a render) under the photo's. While a value of this
// class lives, no swap is half-way: lookups of a photo (findFile, fileStamp)
// made then see the folders as they are between swaps. Swaps undone (what
// came out was not the expected photo) are counted by path: a render that
// read its photo by a name whose count moved may have read another file for a
// moment, whatever the photo's stamp says before and after. Hold one only
// for a few lookups, never across a render or a sync.
class SettledLookups {
public:
    SettledLookups();
    SettledLookups(const SettledLookups&) = delete;
    SettledLookups& operator=(const SettledLookups&) = delete;
    // The swaps undone so far at `photo` (a path as installOver was given it).
    std::uint64_t undoneSwaps(const fs::path& photo) const;

private:
    std::shared_lock<std::shared_mutex> lock_;
};

// The moments a test of the swaps holds: a swap has taken the photo out (the
// staged name holds it, the photo's name the render) and not yet checked it;
// a lookup waits for a swap half-way.
enum class SwapMoment { swappedOut, lookupWaits };
void setSwapHookForTesting(std::function<void(SwapMoment)> hook);

// Renames a finished staged export to its name in the export folder (over
// what was there) and syncs the folder.
std::error_code publish(const fs::path& staged, const fs::path& destination);

// The staged files in `folder` (file names).
std::vector<std::string> stagedFiles(const fs::path& folder);

struct Recovery {
    std::vector<std::string> installed; // photos whose staged file was installed (their names now)
    std::vector<std::string> failed;    // photos whose staged file could not be installed (names as logged)
    std::size_t removed = 0;            // staged files removed
};

// Installs the staged file of every logged success that still has one, then
// removes every other staged file. A line that names its files installs only
// the render it wrote (same inode and modification time) over the photo it
// was made for, wherever that photo is in the folder now; when that photo is
// gone the render is removed and its name counted as failed. A staged file
// that could not be installed otherwise stays: its success is in the log,
// and a later attempt may install it. A render whose line names its edit's
// version goes in only while that edit is still pending for the photo
// (`edits`, the folder's pending edits now): one made with an edit the user
// has changed or removed since is removed, and the photo keeps its edit.
Recovery recover(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged, const PendingEditMap& edits);

// Removes the temporary files a killed run left of the files it writes: the
// photos `names` of an export into `destination`, or their staged files in
// `source` over the originals. Answers how many went.
std::size_t removeStaleTemporaries(const fs::path& source, const fs::path& destination, bool overwrite,
                                   const std::vector<std::string>& names);

// Removes every staged file in the folder; answers how many went.
std::size_t removeAll(const fs::path& folder);

} // namespace zarid::BatchStaging
