/*
 * Checks a text in two passes: first its characters and percent escapes, then the scheme, if there
 * is one. It tests form alone, so a relative text such as "a/b" passes too.
 */
#include "core/UrlText.hpp"

#include <cctype>
#include <string_view>

namespace zarid {

namespace {
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isUriChar(char c) {
    if (isAsciiAlpha(c) || isAsciiDigit(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}
} // namespace

bool isValidUrlText(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text, so a final "%4" is refused before anything
            // is read past the end.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUriChar(c)) {
            return false;
        }
    }
    const auto colon = text.find(':');
    const auto delimiter = text.find_first_of("/?#");
    // A colon ends a scheme only before any slash, question mark or hash: "a/b:c" has none, while
    // "1a:b" fails on its first character.
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        if (colon == 0 || !isAsciiAlpha(text[0])) return false;
        for (std::size_t i = 1; i < colon; ++i) {
            const char c = text[i];
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
        }
    }
    return true;
}

} // namespace zarid
