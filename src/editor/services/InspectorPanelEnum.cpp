/*
 * Checks an integer against the panels' range, 0 to 7, before casting; 8 gives none.
 */
#include "editor/services/InspectorPanelEnum.hpp"

namespace zarid::InspectorPanelEnum {

std::optional<InspectorPanel> fromEnum(int value) {
    if (value < Info || value > Recipes) return std::nullopt;
    return static_cast<InspectorPanel>(value);
}

} // namespace zarid::InspectorPanelEnum
