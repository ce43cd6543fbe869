#pragma once
// What the inspector's panel switcher shows for each panel: the title, the
// footer, whether Reset is enabled and what Reset writes.
#include <optional>
#include <string_view>

#include "edit/EditState.hpp"
#include "editor/InspectorPanel.hpp"

namespace zarid {

enum class InspectorFooter {
    none,           // info, recipes
    undoReset,      // light, effects, crop, heal
    exportTemplate, // templates
    exportBordered, // border
};

struct InspectorLogic {
    // The section header; none for info and recipes.
    static std::optional<std::string_view> panelTitle(InspectorPanel panel);
    static InspectorFooter footer(InspectorPanel panel);
    static bool showsFooter(InspectorPanel panel) { return footer(panel) != InspectorFooter::none; }
    // Whether Reset is enabled. Effects looks at the six amounts only.
    static bool hasChanges(InspectorPanel panel, const EditState& state);
    // Rewrites the panel's part of the edit (nothing else, the grid and the
    // straighten flag included). Returns false for a panel without Reset.
    // The caller records the undo step before.
    static bool reset(InspectorPanel panel, EditState& state);
    // The edit shown `progress` of the way from `from` to `to` while a reset
    // springs into place: the light and effect values, the curve's points
    // (when both curves have as many), the heal brush and, when the photo's
    // frame stays the same (size, quarter turns, flips), the straighten
    // angle, the crop rectangle and the pan glide; everything else is `to`'s
    // at once. A value never leaves the span between its two ends, so the
    // spring's overshoot cannot carry it out of range. Progress 1 or more
    // gives `to` itself; progress 0 or less gives `from` with `to`'s jumps.
    static EditState tween(const EditState& from, const EditState& to, double progress);

    static constexpr double kDefaultHealBrushRadius = 15;
    static constexpr double kDefaultHealOpacity = 1;
};

} // namespace zarid
