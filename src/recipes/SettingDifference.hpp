#pragma once
// A setting whose two display texts differ.
#include <string>

namespace zarid {

struct SettingDifference {
    std::string label;
    std::string leftValue;
    std::string rightValue;
    bool operator==(const SettingDifference&) const = default;
};

} // namespace zarid
