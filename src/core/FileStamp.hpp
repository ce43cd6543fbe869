#pragma once
// What the file system says of one directory entry: which file it is (device
// and inode, kept across renames) and its size and modification time (changed
// when the file is rewritten in place). Links are not followed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarid {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    // The same file, whatever it holds now and whatever its name.
    bool sameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp&) const = default;
};

// The entry at `path`, or nothing when there is none (or it cannot be read).
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// The name in `folder` of the file `file` is, read from one listing of the
// folder: the same device and inode, and the same size and modification time
// (an inode number freed by a deleted file is soon given to a new one).
// Nothing when no entry of the folder is that file. `hint` is tried first, so
// a file still under its known name costs one lstat.
std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, const FileStamp& file,
                                              const std::filesystem::path& hint = {});

// A fingerprint of a regular file's whole content (XXH3-128, as 32
// lower-case hex digits): the same bytes give the same text whatever the
// file's name, device, inode or times. Nothing for a link, a folder, or a
// file that cannot be read.
std::optional<std::string> fileFingerprint(const std::filesystem::path& path);

} // namespace zarid
