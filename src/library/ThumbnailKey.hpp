#pragma once
// The name of a photo's thumbnails on disk: SHA-256 over "<file URL>:<mtime>:<size>",
// as 64 lowercase hexadecimal digits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

// The identity of a file as the thumbnail levels see it; a photo rewritten in
// place gets a new identity (and so new thumbnails).
struct FileIdentity {
    double modificationTime = 0; // seconds since 1970-01-01 00:00:00 UTC
    std::uint64_t size = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file's modification time and size, or none when they cannot be read.
std::optional<FileIdentity> readFileIdentity(const std::filesystem::path& path);

// The URL text a photo's key is made from: its absolute file URL.
std::string thumbnailUrlText(const std::filesystem::path& photo);

// The shortest decimal text that reads back to the same double, always with a
// decimal point ("1700000000.0", "1700000000.25").
std::string formatModificationTime(double seconds);

// The key of a photo given its URL text, modification time and size.
std::string thumbnailKey(std::string_view urlText, double modificationTime, std::uint64_t size);

// SHA-256 of `data` as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view data);

// True for the names of the store's own files: 64 lowercase hexadecimal
// digits, an optional "-300" or "-600", then ".jpg". `key` receives the digits.
bool parseThumbnailFileName(std::string_view name, std::string* key = nullptr);

} // namespace zarid
