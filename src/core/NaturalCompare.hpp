#pragma once
// The one file-name order of Zarid, used wherever names are sorted for people:
// case-insensitive, runs of digits compared as numbers, and a final code-point
// comparison so that distinct names never compare equal
// (IMG_9 < IMG_10 < img_100, "a" < "B", "IMG_1" < "img_1").
#include <string_view>

namespace zarid {

// Negative, zero or positive, like strcmp. Zero only for identical texts.
int naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

} // namespace zarid
