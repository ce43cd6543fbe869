/*
 * Composes public storage addresses and checks whether a given address is one. Both directions
 * share publicPrefix for avatars, so what avatarPublicURL builds and what isAvatarPublicURL
 * accepts start from the same text. The checks compare the prefix exactly, with no case folding,
 * and end with parseUrl, which refuses what is not a valid absolute URL.
 */
#include "backend/StoragePaths.hpp"

#include "backend/UrlParts.hpp"

namespace zarid {

namespace {

// Trailing slashes of the base are dropped so that joining doesn't double them. The slash at the
// end keeps a bucket whose name merely begins the same from matching.
std::string publicPrefix(std::string_view baseURL, std::string_view bucket) {
    std::string base(baseURL);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/storage/v1/object/public/" + std::string(bucket) + "/";
}

std::optional<std::string> parsed(std::string text) {
    if (!parseUrl(text)) return std::nullopt;
    return text;
}

} // namespace

namespace CameraBodyPath {

std::string_view rawValue(Size size) { return size == Size::sm ? "sm" : "lg"; }

std::optional<Size> sizeFromRaw(std::string_view raw) {
    if (raw == "sm") return Size::sm;
    if (raw == "lg") return Size::lg;
    return std::nullopt;
}

bool isSafeColorID(std::string_view colorID) {
    // Two dots anywhere refuse the id, so "a..b" fails as well.
    if (colorID.empty() || colorID == "." || colorID.find("..") != std::string_view::npos) return false;
    for (const char c : colorID) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters, refusing non-ASCII ids.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::optional<std::string> url(std::string_view baseURL, const std::optional<std::string>& bodySlug,
                               std::string_view colorID, Size size) {
    if (!bodySlug || bodySlug->empty() || !isSafeColorID(colorID)) return std::nullopt;
    const std::string path = *bodySlug + "/" + std::string(colorID) + "/" + std::string(rawValue(size)) + ".png";
    return parsed(publicPrefix(baseURL, "camera-bodies") + percentEncodePath(path));
}

} // namespace CameraBodyPath

std::optional<std::string> avatarPublicURL(std::string_view baseURL, std::string_view objectName) {
    return parsed(publicPrefix(baseURL, "avatars") + percentEncodePath(objectName));
}

bool isAvatarPublicURL(std::string_view baseURL, std::string_view url) {
    const std::string prefix = publicPrefix(baseURL, "avatars");
    if (url.size() <= prefix.size() || url.substr(0, prefix.size()) != prefix) return false;
    const std::string_view name = url.substr(prefix.size());
    // One object name: no further path, query, fragment or dot segments.
    return name.find_first_of("/?#\\") == std::string_view::npos && name != "." && name != ".." &&
           parseUrl(url).has_value();
}

bool isPublicStorageURL(std::string_view baseURL, std::string_view url) {
    std::string base(baseURL);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string_view rest;
    for (const char* root : {"/storage/v1/object/public/", "/storage/v1/render/image/public/"}) {
        const std::string prefix = base + root;
        if (url.size() > prefix.size() && url.substr(0, prefix.size()) == prefix) {
            // A view into url, not into prefix, so it stays valid after the loop.
            rest = url.substr(prefix.size());
            break;
        }
    }
    if (rest.empty() || rest.find_first_of("#\\") != std::string_view::npos) return false;
    const std::string_view path = rest.substr(0, rest.find('?'));
    // No segment may be empty or climb, also when its dots are percent-encoded.
    std::size_t start = 0;
    // The bound includes the end so that a trailing slash is seen: for "a/" the second pass starts
    // at 2 and finds an empty segment, which is refused.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string segment;
        for (std::size_t i = start; i < end; ++i) {
            // Only this comparison copy is decoded: "%2e%2E" becomes ".." and is refused, while
            // url itself is unchanged.
            if (path[i] == '%' && i + 2 < end && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
                segment += '.';
                i += 2;
            } else {
                segment += path[i];
            }
        }
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return parseUrl(url).has_value();
}

} // namespace zarid
