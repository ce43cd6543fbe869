#pragma once
#include <string_view>

namespace zarid {

// Whether a text forms a URL: not empty, only the characters a URI may hold
// (letters, digits, -._~ :/?#[]@ !$&'()*+,;= and %HH escapes), and, when it
// names a scheme, a scheme of a letter followed by letters, digits, + - or .
// Texts with spaces, control characters or non-ASCII bytes do not.
bool isValidUrlText(std::string_view text);

} // namespace zarid
