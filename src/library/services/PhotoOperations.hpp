#pragma once
// Moving, copying, duplicating and renaming photo files, then bringing the
// library in step: sidecar entries travel with moved and renamed photos, the
// open folder is rescanned when its files changed, and the touched folders
// are recounted. Main thread. Multi-file operations are best effort: each
// failure is logged and skipped, and the files produced are returned.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarid {

class LibrarySources;

class PhotoOperations {
public:
    using Path = std::filesystem::path;

    explicit PhotoOperations(LibrarySources& sources) : sources_(sources) {}

    LibrarySources& sources() const { return sources_; }

    // Moves the files into `destination` under free numbered names; each
    // moved photo keeps its flag, rating and pending edit at its new place.
    std::vector<Path> movePhotos(const std::vector<Path>& files, const Path& destination);
    // Copies under free numbered names; the copies get no sidecar entries.
    std::vector<Path> copyPhotos(const std::vector<Path>& files, const Path& destination);
    std::vector<Path> duplicatePhotos(const std::vector<Path>& files, const Path& destination);
    // "name copy.ext", "name copy 2.ext"… beside each file.
    // Moves, copies and duplicates touch nothing when a folder they bring
    // photos into, or a folder moves take photos from, holds still
    // (LibrarySources::refuseWhenHeld); copies out of it are made. Each
    // of them, and a rename, first has the entries of an interrupted split
    // around those folders carried (LibrarySources::carryInterruptedSplits).
    std::vector<Path> duplicateInPlace(const std::vector<Path>& files);
    // Renames the photo (new base name, same extension); its entries follow
    // it in its folder's sidecar. Throws LibraryFileOps::Failure.
    Path renamePhoto(const Path& photo, std::string_view newBaseName);

    // Rescans the open folder when it is one of the folders; recounts them all.
    void refreshAfterTransfer(const std::vector<Path>& folders);

private:
    // True, with the refusal's alert, when a folder holds still; otherwise
    // the interrupted splits around the folders have their entries carried.
    // `destination` empty: the files' own folders; `leaving`: the files
    // leave their folders.
    bool refusedWhileHeld(const std::vector<Path>& files, const Path& destination, bool leaving);
    std::vector<Path> copyAll(const std::vector<Path>& files, const Path& destination, const char* label);
    bool isInOpenFolder(const Path& file) const;
    // Copies arrive without entries: whatever their folder still kept under
    // their names (a photo deleted behind Zarid's back) is dropped.
    void clearArrivedEntries(const std::vector<Path>& arrived);
    LibrarySources& sources_;
};

} // namespace zarid
