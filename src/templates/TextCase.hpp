#pragma once
// Letter case and trimming of the texts printed on cards, independent of the
// process locale. Upper-casing covers ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters (what recipe names and authors are written in); other
// characters and malformed UTF-8 bytes pass through unchanged.
#include <string>
#include <string_view>
#include <vector>

namespace zarid::textcase {

std::string upperCased(std::string_view utf8);
// Without white space and line breaks at both ends.
std::string_view trimmed(std::string_view text);
// The non-empty pieces between U+0020 characters.
std::vector<std::string_view> spaceSeparatedWords(std::string_view text);

} // namespace zarid::textcase
