#pragma once
// The aspects the crop panel's menu offers, in three groups, and the test
// whether an aspect is one of them (the panel offers the other orientation of
// a fixed ratio only when that one is offered too).
#include <string>
#include <vector>

#include "edit/AspectRatio.hpp"

namespace zarid {

namespace AspectPresetGroups {

struct SocialPreset {
    std::string label;
    AspectRatio ratio;
    bool operator==(const SocialPreset&) const = default;
};

// Original, Free.
const std::vector<AspectRatio>& basic();
// 1:1, 4:3, 3:4, 3:2, 2:3, 5:7, 7:5, 16:9.
const std::vector<AspectRatio>& classic();
// "Instagram (4:5)", "Reels / Story (9:16)".
const std::vector<SocialPreset>& social();

// Whether `aspect` is one of the presets above (fixed ratios compare by their
// two sides, unreduced).
bool contains(const AspectRatio& aspect);

} // namespace AspectPresetGroups

// Whether `list` holds `aspect`.
bool containsAspectRatio(const std::vector<AspectRatio>& list, const AspectRatio& aspect);

} // namespace zarid
