#pragma once
// File primitives every writer of Zarid goes through: atomic replacement and
// moves that never replace an existing file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zarid::fileops {

namespace fs = std::filesystem;

// Writes `data` to `destination` atomically: a temporary file beside the
// destination is written, flushed to disk and renamed over it. An existing
// destination keeps its permission bits; a new one gets 0666 less the umask.
// On any failure the destination is untouched and no temporary file stays.
std::error_code atomicWrite(const fs::path& destination, std::string_view data);

// The same with a writer that fills the open temporary file descriptor; the
// writer returns false (or throws) to abandon the write.
std::error_code atomicWrite(const fs::path& destination, const std::function<bool(int fd)>& writer);

// Atomic replacement without waiting for the disk: a killed process still
// leaves the old or the new file whole, but after a power loss the file may
// be lost until syncFile (or a later synced write) has run. For files
// rewritten many times a second.
std::error_code atomicWriteUnsynced(const fs::path& destination, const std::function<bool(int fd)>& writer);

// Writes a new file: a temporary file beside `destination` is written,
// flushed to disk and moved into place without ever replacing an existing
// entry (file_exists then). The file gets `mode`, or 0666 less the umask
// when `mode` is negative. On any failure no temporary file stays and an
// existing destination is untouched.
std::error_code writeNew(const fs::path& destination, std::string_view data, int mode = -1);
std::error_code writeNew(const fs::path& destination, const std::function<bool(int fd)>& writer, int mode = -1);
// The same without waiting for the disk, for files that are only a cache: a
// killed process leaves the whole file or none, a power loss may lose it.
std::error_code writeNewUnsynced(const fs::path& destination, std::string_view data, int mode = -1);

// The whole content of a file, read in one go at its size; the system's
// error when it cannot be opened or read (a folder cannot be read).
std::error_code readFile(const fs::path& file, std::string& out);
std::error_code readFile(const fs::path& file, std::vector<std::uint8_t>& out);

// Flushes a file and its folder entry to disk.
std::error_code syncFile(const fs::path& file);

// Removes the temporary files that writers killed between naming a finished
// temporary file and its rename left beside the files `names` of `folder`
// (".NAME.tmp-…", the name shortened as the writers shorten it). A writer
// holds its temporary file locked until the rename, so one still being
// written or renamed (by this process or another) stays. Answers how many went.
std::size_t removeStaleTemporaries(const fs::path& folder, const std::vector<std::string>& names);

// For crash tests: called by every atomic write or new file once its finished
// temporary file has a name beside `destination`, just before that is renamed
// to the destination's name; null for none.
using TemporaryNamedHook = void (*)(const fs::path& temporary, const fs::path& destination);
void setTemporaryNamedHookForTesting(TemporaryNamedHook hook);

// Writes all of `data` to `fd`, retrying short writes and EINTR.
bool writeAll(int fd, std::string_view data);

// Moves or renames `from` to `to` without ever replacing an existing entry.
// A case-only rename of one file ("a.jpg" to "A.jpg" on a case-insensitive
// file system, where both names are the same file) is allowed; onto a
// different existing file it fails with file_exists. Across file systems it
// fails with cross_device_link (see moveAcrossDevices).
std::error_code moveNoReplace(const fs::path& from, const fs::path& to);

// Copies a regular file to `to`, which must not exist; keeps the mode and the
// modification time, and syncs the copy to disk.
std::error_code copyFileNoReplace(const fs::path& from, const fs::path& to);

// A move that also works across file systems: rename when possible, else copy
// (no replace), sync, then remove the source. Regular files only across devices.
std::error_code moveAcrossDevices(const fs::path& from, const fs::path& to);

} // namespace zarid::fileops
