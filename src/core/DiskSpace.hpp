#pragma once
// Free space on a volume and byte counts as people read them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarid {

// The bytes an unprivileged process may still write on the volume holding
// `path` (statvfs: f_bavail × f_frsize); nothing when it cannot be read.
std::optional<std::int64_t> availableBytes(const std::filesystem::path& path);

// A size for messages, in decimal (SI) units as file managers show them:
// "Zero KB", "1 byte", "512 bytes", "12 KB", "1.5 MB", "120 MB", "1.23 GB".
// Kilobytes carry no decimals, megabytes one, larger units two, trailing
// zeros dropped. Negative counts are shown with a minus sign.
std::string formatByteCount(std::int64_t bytes);

} // namespace zarid
