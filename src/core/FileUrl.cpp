/*
 * Turns local paths into file URL text and back, one byte at a time. Decoding is the more lenient
 * side: it takes any case of the scheme, either case of hex digit and a "localhost" host, where
 * encoding writes a single form. The JSON functions wrap the two and turn a refusal into an
 * exception.
 */
#include "core/FileUrl.hpp"

#include <cctype>
#include <cstring>

namespace zarid {

namespace {

bool isUnreservedInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL, so 0 is ruled out first. "%", "?" and "#" are not in
    // the list and so get escaped, which decoding relies on.
    return c != 0 && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string fileUrlFromPath(const std::filesystem::path& path, bool isDirectory) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = path.generic_string();
    if (isDirectory && (text.empty() || text.back() != '/')) text += '/';
    std::string out = "file://";
    // Unsigned, so that bytes of 0x80 and up index kHex correctly: UTF-8 "é" (C3 A9) becomes
    // "%C3%A9".
    for (unsigned char c : text) {
        if (isUnreservedInPath(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::filesystem::path> pathFromFileUrl(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != kScheme[i]) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // A query or fragment is not part of a local path.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        // Both digits must be there: in "/%4", i is 1 and i + 2 equals the size, 3.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        const char c = static_cast<char>(hi * 16 + lo);
        // A NUL would cut the path short in calls that take a C string.
        if (c == '\0') return std::nullopt;
        decoded += c;
        i += 2;
    }
    // Normalising comes after decoding, so escaped dots count too: "/a/%2E%2E/b" gives "/b".
    std::filesystem::path path = std::filesystem::path(decoded).lexically_normal();
    if (!path.is_absolute()) return std::nullopt;
    // Normalising keeps a trailing "/", which is dropped here, except for the root, which stays
    // "/".
    std::string text = path.generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text);
}

json::Json encodeFolderUrl(const std::filesystem::path& folder) { return fileUrlFromPath(folder, true); }

// A value that is not a string already throws DecodeError in asString, so callers have one type to
// catch.
std::filesystem::path decodeFileUrl(const json::Json& value) {
    const std::string text = json::asString(value, "URL");
    auto path = pathFromFileUrl(text);
    if (!path) throw json::DecodeError("Invalid URL string.");
    return *path;
}

} // namespace zarid
