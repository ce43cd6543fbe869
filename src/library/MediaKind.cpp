/*
 * Turns a file name into a media kind by cutting out the extension, lowering its case and looking
 * it up in a hash map. That map and the set of extensions are both built from one constant table
 * on first use, so a kind added there reaches lookups and listings together. Two switches then
 * turn a kind into fixed text.
 */
#include "library/MediaKind.hpp"

#include <array>
#include <utility>

namespace zarid {

namespace {

// Extensions must be written in lower case here, because lookups lower their input first. A row
// longer than kLongestExtension would never match until that constant is raised as well.
constexpr std::array<std::pair<const char*, MediaKind>, 20> kTable{{
    {"jpg", MediaKind::jpeg},  {"jpeg", MediaKind::jpeg}, {"heic", MediaKind::heic}, {"heif", MediaKind::heic},
    {"png", MediaKind::png},   {"tif", MediaKind::tiff},  {"tiff", MediaKind::tiff}, {"arw", MediaKind::raw},
    {"nef", MediaKind::raw},   {"cr2", MediaKind::raw},   {"cr3", MediaKind::raw},   {"raf", MediaKind::raw},
    {"dng", MediaKind::raw},   {"orf", MediaKind::raw},   {"rw2", MediaKind::raw},   {"pef", MediaKind::raw},
    {"srw", MediaKind::raw},   {"mov", MediaKind::video}, {"mp4", MediaKind::video}, {"m4v", MediaKind::video},
}};

// The longest extension of the table; anything longer is not a library file.
constexpr std::size_t kLongestExtension = 4;

} // namespace

const std::unordered_map<std::string, MediaKind>& mediaKindByExtension() {
    // Built once, on the first call, and thread-safe as a function-local static; the returned
    // reference stays good until the program exits.
    static const auto table = [] {
        std::unordered_map<std::string, MediaKind> map;
        for (const auto& [ext, kind] : kTable) map.emplace(ext, kind);
        return map;
    }();
    return table;
}

const std::unordered_set<std::string>& supportedExtensions() {
    static const auto set = [] {
        std::unordered_set<std::string> s;
        for (const auto& [ext, kind] : mediaKindByExtension()) s.insert(ext);
        return s;
    }();
    return set;
}

std::optional<MediaKind> mediaKindOfExtension(std::string_view ext) {
    // The length test also guards the fixed buffer below, which has room for exactly
    // kLongestExtension characters.
    if (ext.empty() || ext.size() > kLongestExtension) return std::nullopt;
    char lower[kLongestExtension];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        // Only ASCII letters change, whatever the locale: "JpG" becomes "jpg".
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto& table = mediaKindByExtension();
    auto it = table.find(std::string(lower, ext.size()));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<MediaKind> mediaKindOf(const std::filesystem::path& file) {
    // The extension is what follows the last dot of the last component; a
    // name that is only a dot and letters (".jpg") has none.
    const std::string& s = file.native();
    const auto slash = s.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = s.find_last_of('.');
    // Also covers a dot in a folder name: in "/a.b/photo" the dot is at 2 and the name starts at
    // 5, so there is no extension.
    if (dot == std::string::npos || dot <= nameStart) return std::nullopt;
    return mediaKindOfExtension(std::string_view(s).substr(dot + 1));
}

const char* mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::jpeg: return "jpeg";
    case MediaKind::heic: return "heic";
    case MediaKind::raw: return "raw";
    case MediaKind::png: return "png";
    case MediaKind::tiff: return "tiff";
    case MediaKind::video: return "video";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

const char* mediaKindLabel(MediaKind kind) {
    switch (kind) {
    case MediaKind::jpeg: return "";
    case MediaKind::heic: return "HEIC";
    case MediaKind::raw: return "RAW";
    case MediaKind::png: return "PNG";
    case MediaKind::tiff: return "TIFF";
    case MediaKind::video: return "VIDEO";
    }
    return "";
}

} // namespace zarid
