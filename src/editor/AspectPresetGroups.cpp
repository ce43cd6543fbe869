/*
 * Holds the aspect lists of the crop menu and tells whether an aspect is in them. Each list is a
 * local static, built on the first call and handed out by reference from then on.
 */
#include "editor/AspectPresetGroups.hpp"

#include <algorithm>

namespace zarid {

bool containsAspectRatio(const std::vector<AspectRatio>& list, const AspectRatio& aspect) {
    return std::find(list.begin(), list.end(), aspect) != list.end();
}

namespace AspectPresetGroups {

const std::vector<AspectRatio>& basic() {
    static const std::vector<AspectRatio> list{AspectRatio::makeOriginal(), AspectRatio::makeFree()};
    return list;
}

const std::vector<AspectRatio>& classic() {
    static const std::vector<AspectRatio> list{
        AspectRatio::makeFixed(1, 1), AspectRatio::makeFixed(4, 3), AspectRatio::makeFixed(3, 4),
        AspectRatio::makeFixed(3, 2), AspectRatio::makeFixed(2, 3), AspectRatio::makeFixed(5, 7),
        AspectRatio::makeFixed(7, 5), AspectRatio::makeFixed(16, 9)};
    return list;
}

const std::vector<SocialPreset>& social() {
    static const std::vector<SocialPreset> list{{"Instagram (4:5)", AspectRatio::makeFixed(4, 5)},
                                                {"Reels / Story (9:16)", AspectRatio::makeFixed(9, 16)}};
    return list;
}

// The search has to span the groups: 16:9 is a classic preset, while its turned form 9:16 is a
// social one. 5:4 is in no group, so the result for it is false.
bool contains(const AspectRatio& aspect) {
    if (containsAspectRatio(basic(), aspect) || containsAspectRatio(classic(), aspect)) return true;
    return std::any_of(social().begin(), social().end(), [&](const SocialPreset& p) { return p.ratio == aspect; });
}

} // namespace AspectPresetGroups
} // namespace zarid
