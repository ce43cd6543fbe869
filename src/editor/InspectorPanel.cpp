/*
 * Keeps each panel's texts in one switch, and derives the stored-text lookup and the tab positions
 * from the panel lists in the header. Reading a stored text searches through the same rawValue
 * that supplies it, so both directions agree. The outline's bulge gets its height from the active
 * panel's place in the tab order.
 */
#include "editor/InspectorPanel.hpp"

namespace zarid {

namespace {

struct PanelTexts {
    std::string_view raw, title, icon;
};

// The views point at string literals, so they stay valid after the return.
PanelTexts textsOf(InspectorPanel panel) {
    switch (panel) {
    case InspectorPanel::info: return {"info", "Info", "zicon-info"};
    case InspectorPanel::light: return {"light", "Light", "zicon-light"};
    case InspectorPanel::effects: return {"effects", "Effects", "zicon-effects"};
    case InspectorPanel::crop: return {"crop", "Crop", "zicon-crop"};
    case InspectorPanel::heal: return {"heal", "Heal", "zicon-patch"};
    case InspectorPanel::border: return {"border", "Border", "zicon-frame"};
    case InspectorPanel::templates: return {"templates", "Templates", "zicon-grid-standard"};
    case InspectorPanel::recipes: return {"recipes", "Recipes", "zicon-recipes"};
    }
    // Reached only by a value outside the enumeration, which then reads as info.
    return {"info", "Info", "zicon-info"};
}

} // namespace

std::string_view InspectorPanels::rawValue(InspectorPanel panel) { return textsOf(panel).raw; }
std::string_view InspectorPanels::title(InspectorPanel panel) { return textsOf(panel).title; }
std::string_view InspectorPanels::icon(InspectorPanel panel) { return textsOf(panel).icon; }

std::optional<InspectorPanel> InspectorPanels::fromRawValue(std::string_view text) {
    for (InspectorPanel p : allCases)
        if (rawValue(p) == text) return p;
    return std::nullopt;
}

InspectorPanel InspectorPanels::fromStoredValue(std::string_view text) {
    return fromRawValue(text).value_or(InspectorPanel::info);
}

int InspectorPanels::tabPosition(InspectorPanel panel) {
    for (std::size_t i = 0; i < tabOrder.size(); ++i)
        if (tabOrder[i] == panel) return static_cast<int>(i);
    // Position 0 is info's tab, matching the fallback of the stored text.
    return 0;
}

double InspectorPanels::tabCenterY(int position, double above) {
    // Position 2 with `above` 8 gives 8 + 7 + 20 + 47 x 2 = 129.
    return above + kTabSpacing + kTabHeight / 2 + (kTabHeight + kTabSpacing) * position;
}

InspectorUnionShape InspectorUnionShape::forActivePanel(std::optional<InspectorPanel> panel) {
    InspectorUnionShape s;
    // Without a panel the first tab is used: 8 + 7 + 20 = 35, the shape's own default.
    s.tabCenterY = InspectorPanels::tabCenterY(panel ? InspectorPanels::tabPosition(*panel) : 0, 8);
    return s;
}

} // namespace zarid
