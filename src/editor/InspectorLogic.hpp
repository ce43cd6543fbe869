#pragma once
// What the inspector's panel switcher shows for each panel: the title, the
// footer, whether Reset is enabled and what Reset writes.
#include <optional>
#include <string_view>

#include "editor/EditState.hpp"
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

    static constexpr double kDefaultHealBrushRadius = 15;
    static constexpr double kDefaultHealOpacity = 1;
};

} // namespace zarid
