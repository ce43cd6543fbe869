#pragma once
// File URLs as stored in local JSON files: "file:///path/with%20escapes/".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace zarid {

// "file://" + the percent-encoded absolute path; folders end with "/".
std::string fileUrlFromPath(const std::filesystem::path& path, bool isDirectory);

// The absolute local path of a "file:" URL (empty host or "localhost"),
// lexically normalised and without a trailing "/". Nothing for other
// schemes, remote hosts, relative paths, bad escapes or an escaped NUL.
std::optional<std::filesystem::path> pathFromFileUrl(std::string_view url);

// JSON forms; decoding throws json::DecodeError for a string that is not a
// local file URL.
json::Json encodeFolderUrl(const std::filesystem::path& folder);
std::filesystem::path decodeFileUrl(const json::Json& value);

} // namespace zarid
