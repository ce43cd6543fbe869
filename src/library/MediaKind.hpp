#pragma once
// The kind of a library file, decided from its file-name extension through one
// fixed table. The table is the only authority on which files the library
// lists, counts and decodes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zarid {

enum class MediaKind { jpeg, heic, raw, png, tiff, video };

// Lowercased extension (no dot) → kind; the 20 rows of the table.
const std::unordered_map<std::string, MediaKind>& mediaKindByExtension();

// The table's extensions.
const std::unordered_set<std::string>& supportedExtensions();

// The kind of a file from its extension, compared case-insensitively; none
// when the file has no extension or one outside the table.
std::optional<MediaKind> mediaKindOf(const std::filesystem::path& file);
std::optional<MediaKind> mediaKindOfExtension(std::string_view extensionWithoutDot);

// A file the library lists: its extension is in the table.
inline bool isLibraryFile(const std::filesystem::path& file) { return mediaKindOf(file).has_value(); }

// Only JPEG photos can be edited.
inline bool isEditable(std::optional<MediaKind> kind) { return kind == MediaKind::jpeg; }

const char* mediaKindName(MediaKind kind);

// The kind as the interface names it: "HEIC", "RAW", "PNG", "TIFF",
// "VIDEO"; empty for JPEG, the kind that needs no label.
const char* mediaKindLabel(MediaKind kind);

} // namespace zarid
