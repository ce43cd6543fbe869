#pragma once
// The few Unicode operations the camera link needs on UTF-8 texts: UTF-16
// conversion (ill-formed input becomes U+FFFD), white-space trimming and the
// full, locale-independent upper-casing ("straße" gives "STRASSE").
#include <string>
#include <string_view>
#include <vector>

namespace zarid::unicode {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Without white space and line breaks (any Unicode white space) at both ends.
std::string trimmed(std::string_view utf8);
std::string upperCased(std::string_view utf8);
std::string lowerCased(std::string_view utf8);

// Whether `c` is a letter or a decimal digit in any script.
bool isLetterOrDigit(char32_t c);

} // namespace zarid::unicode

namespace zarid::unicode {

// The text's user-perceived characters (extended grapheme clusters), each
// with its length in UTF-16 units, in order.
struct Character {
    std::string text;
    std::size_t utf16Length = 0;
};
std::vector<Character> characters(std::string_view utf8);

} // namespace zarid::unicode
