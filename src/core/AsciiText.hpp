#pragma once
// Case folding of machine text (file suffixes, names compared without
// regard to case): ASCII letters only, whatever the locale.
#include <string>

namespace zarid {

inline std::string asciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace zarid
