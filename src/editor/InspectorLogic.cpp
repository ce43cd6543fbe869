#include "editor/InspectorLogic.hpp"

namespace zarid {

std::optional<std::string_view> InspectorLogic::panelTitle(InspectorPanel panel) {
    if (panel == InspectorPanel::info || panel == InspectorPanel::recipes) return std::nullopt;
    return InspectorPanels::title(panel);
}

InspectorFooter InspectorLogic::footer(InspectorPanel panel) {
    switch (panel) {
    case InspectorPanel::light:
    case InspectorPanel::effects:
    case InspectorPanel::crop:
    case InspectorPanel::heal: return InspectorFooter::undoReset;
    case InspectorPanel::templates: return InspectorFooter::exportTemplate;
    case InspectorPanel::border: return InspectorFooter::exportBordered;
    case InspectorPanel::info:
    case InspectorPanel::recipes: break;
    }
    return InspectorFooter::none;
}

bool InspectorLogic::hasChanges(InspectorPanel panel, const EditState& state) {
    switch (panel) {
    case InspectorPanel::light: return state.levels.isModified();
    case InspectorPanel::effects: return state.effectsState.hasActiveAmount();
    case InspectorPanel::crop: return state.crop.hasGeometryChanges();
    case InspectorPanel::heal: return !state.healState.spots.empty();
    default: return false;
    }
}

bool InspectorLogic::reset(InspectorPanel panel, EditState& state) {
    switch (panel) {
    case InspectorPanel::light: state.levels = LevelsState{}; return true;
    case InspectorPanel::effects: state.effectsState = EffectsState{}; return true;
    case InspectorPanel::crop:
        state.crop = CropState::forPhoto(state.crop.sourceWidth, state.crop.sourceHeight);
        return true;
    case InspectorPanel::heal:
        state.healState.spots.clear();
        state.healBrushRadius = kDefaultHealBrushRadius;
        state.healOpacity = kDefaultHealOpacity;
        return true;
    default: return false;
    }
}

} // namespace zarid
