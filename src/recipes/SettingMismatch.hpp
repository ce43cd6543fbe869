#pragma once
// A setting in which a photo differs from a recipe.
#include <string>

namespace zarid {

struct SettingMismatch {
    std::string label;
    std::string expected; // the recipe's text
    std::string actual;   // the photo's text
    bool operator==(const SettingMismatch&) const = default;
};

} // namespace zarid
