#pragma once
// Reading and writing a folder's sidecar ".zarid-metadata.json": atomic
// replacement, deletion when nothing is left, and the unreadable file moved
// aside (never overwritten or deleted) before anything is written over it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "library/DirectoryMetadata.hpp"

namespace zarid::SidecarFile {

namespace fs = std::filesystem;

inline constexpr const char* kFileName = ".zarid-metadata.json";
inline constexpr const char* kUnreadableSuffix = ".unreadable";

fs::path location(const fs::path& folder);

// 64-bit FNV-1a over every byte; 0 is never returned for content.
std::int64_t hashBytes(std::string_view bytes);

struct ReadResult {
    enum class Status { absent, loaded, unreadable };
    Status status = Status::absent;
    DirectoryMetadata metadata; // loaded only
    std::int64_t hash = 0;      // loaded only: hash of the bytes read
    std::string bytes;          // loaded only: the bytes read
    std::string error;          // unreadable only: why
};

// What the file system says of the sidecar, to notice that another writer
// replaced it: its identity, size and modification time, or its absence.
struct Stamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp stamp(const fs::path& folder);

ReadResult read(const fs::path& folder);

// Writes the encoded bytes atomically over the sidecar.
std::error_code write(const fs::path& folder, std::string_view bytes);

// Deletes the sidecar; a missing file is no error.
std::error_code remove(const fs::path& folder);

// Moves the sidecar to ".zarid-metadata.json.unreadable", or
// ".zarid-metadata.json.unreadable.2", ".3", … when that is taken, never
// replacing anything. Returns the new path; nothing when there was no file.
std::optional<fs::path> moveAside(const fs::path& folder, std::error_code& error);

} // namespace zarid::SidecarFile
