#pragma once
// The eight panels of the editor's inspector: their stored text, title and
// icon, and the order of the icon tab bar.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

enum class InspectorPanel : std::uint8_t { info, light, effects, crop, heal, border, templates, recipes };

struct InspectorPanels {
    // Declaration order (recipes last).
    static constexpr std::array<InspectorPanel, 8> allCases{
        InspectorPanel::info,   InspectorPanel::light,     InspectorPanel::effects, InspectorPanel::crop,
        InspectorPanel::heal,   InspectorPanel::border,    InspectorPanel::templates, InspectorPanel::recipes};
    // The tab bar, top to bottom.
    static constexpr std::array<InspectorPanel, 8> tabOrder{
        InspectorPanel::info, InspectorPanel::recipes, InspectorPanel::light,  InspectorPanel::effects,
        InspectorPanel::crop, InspectorPanel::heal,    InspectorPanel::border, InspectorPanel::templates};

    // The stored text ("info", ...).
    static std::string_view rawValue(InspectorPanel panel);
    // Exactly one of the eight texts (case-sensitive, untrimmed); anything else is none.
    static std::optional<InspectorPanel> fromRawValue(std::string_view text);
    // The stored setting: an unknown text reads as info.
    static InspectorPanel fromStoredValue(std::string_view text);
    static std::string_view title(InspectorPanel panel);
    static std::string_view icon(InspectorPanel panel);
    // Position in tabOrder, 0 ... 7.
    static int tabPosition(InspectorPanel panel);

    // The tab bar's geometry: top margin 7, tabs of 40, gaps of 7, 46 wide.
    static constexpr double kTabBarWidth = 46;
    static constexpr double kTabHeight = 40;
    static constexpr double kTabSpacing = 7;
    static constexpr double kTabBarHeight = 7 + 8 * 40 + 7 * 7; // 376
    // Vertical centre of a tab, `above` points below the top of the outline's space.
    static double tabCenterY(int position, double above);
};

// The outline behind the panel column and the tab bar: a rounded panel
// rectangle with a bulge on its right around the active tab. Only the
// height of the offered rectangle is used.
struct InspectorUnionShape {
    double tabCenterY = 35;
    double panelWidth = 280;
    double tabWidth = 46;
    double tabHeight = 40;
    double cornerRadius = 14;
    double tabCornerRadius = 16;

    // The editor screen's values for the active panel: centre 35 + 47 x position.
    static InspectorUnionShape forActivePanel(std::optional<InspectorPanel> panel);
};

} // namespace zarid
