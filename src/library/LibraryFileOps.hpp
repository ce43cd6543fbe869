#pragma once
// The file-level rules of the photo library: free names for moved, copied
// and duplicated files, the names a folder or photo may take, creating and
// renaming on disk, and moves and copies that never replace an existing file.
// Stateless; every operation may run on any thread.
//
// Names are compared byte for byte: a Linux file system keeps differently
// normalised spellings of a name as distinct files, so that is the text
// equality that matches what is on disk. "Without regard to letter case"
// folds ASCII letters only, independent of the locale.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "library/FolderMediaCounts.hpp"

namespace zarid::LibraryFileOps {

namespace fs = std::filesystem;

// A refused file operation; `what()` is the text shown to the user.
class Failure : public std::exception {
public:
    enum class Kind { invalidName, underlying, sourceMissing, destinationExists, notAvailableLocally };

    static Failure invalidName(std::string reason) { return Failure(Kind::invalidName, std::move(reason)); }
    static Failure underlying(std::string message) { return Failure(Kind::underlying, std::move(message)); }
    static Failure sourceMissing() { return Failure(Kind::sourceMissing, "Source file is missing."); }
    static Failure destinationExists() { return Failure(Kind::destinationExists, "An item with that name already exists."); }
    static Failure notAvailableLocally() {
        return Failure(Kind::notAvailableLocally, "File is iCloud-only and not downloaded.");
    }

    Kind kind() const { return kind_; }
    const std::string& description() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const Failure& o) const { return kind_ == o.kind_ && text_ == o.text_; }

private:
    Failure(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The six name refusals.
inline constexpr const char* kNameEmpty = "Name can't be empty.";
inline constexpr const char* kNameReserved = "Reserved name.";
inline constexpr const char* kNameHidden = "Names starting with a dot are hidden.";
inline constexpr const char* kNameSlashOrNull = "Name can't contain \xE2\x80\x98/\xE2\x80\x99 or null.";
inline constexpr const char* kNameTooLong = "Name is too long.";
inline constexpr const char* kNameExists = "Already exists.";

// The hidden files the application keeps in photo folders.
const std::unordered_set<std::string>& reservedNames();
inline constexpr const char* kSidecarName = ".zarid-metadata.json";
inline constexpr const char* kBatchProgressName = ".zarid-batch-progress.log";
inline constexpr const char* kSplitProgressName = ".zarid-split-progress.json";

enum class NamingMode {
    numbered, // "IMG_0001 2.JPG" (moves and copies into a folder)
    copy      // "Beach copy.jpg", "Beach copy 2.jpg" (duplicates in the same folder)
};

// A file name split at the last dot: base and extension (empty when none).
struct NameParts {
    std::string base;
    std::string extension;
};
NameParts splitName(std::string_view fileName);
// base, then "." and the extension when it is not empty.
std::string joinName(std::string_view base, std::string_view extension);

// A path in `destination` that no item occupies, keeping the source's name
// when it can. Only a proposal: nothing is created.
fs::path availableName(const fs::path& source, const fs::path& destination, NamingMode mode);
// The same with hyphen numbering from 1 ("IMG_0001-1.JPG").
fs::path uniqueDestinationURL(const fs::path& source, const fs::path& destination);

// Name checks; they throw Failure::invalidName with one of the six texts and
// return the trimmed name (for a photo, the trimmed base without extension).
std::string validateFolderName(std::string_view name, const fs::path& parent,
                               const std::optional<fs::path>& excluded = std::nullopt);
std::string validatePhotoName(std::string_view name, const fs::path& photo);

fs::path createFolder(std::string_view name, const fs::path& parent);
fs::path renameFolder(const fs::path& folder, std::string_view newName);
fs::path renamePhoto(const fs::path& photo, std::string_view newBaseName);

// sourceMissing when nothing is at the path, notAvailableLocally when the
// file must be downloaded first.
void checkSourceAvailable(const fs::path& file);
// Never replace an existing destination; a move across file systems copies,
// syncs, then removes the source. Copies keep modification time and mode.
void moveItem(const fs::path& source, const fs::path& destination);
void copyItem(const fs::path& source, const fs::path& destination);

// The files whose folder is not `destination`, in order.
std::vector<fs::path> urlsNotAlreadyIn(const std::vector<fs::path>& files, const fs::path& destination);
// Direct subfolders (hidden entries skipped), in the library's name order;
// empty when the folder cannot be listed, and only those read before the
// error when its listing fails part way (a card pulled out). Never throws.
std::vector<fs::path> listSubfolders(const fs::path& folder);
// Media files directly in the folder and the cloud-only ones among them;
// 0 and 0 when it cannot be listed, and those counted before the error when
// its listing fails part way. Never throws.
FolderMediaCounts countMediaFiles(const fs::path& folder);

// ASCII-only case-insensitive equality.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace zarid::LibraryFileOps
