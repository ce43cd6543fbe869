/*
 * Answers, panel by panel, which title and footer apply, whether Reset has work to do and what it
 * writes, and computes the edits shown while a reset animates. Nothing is stored here: each
 * function works only from its arguments, and reset is the one that changes the edit it is given.
 * The panels handled by hasChanges and reset are the same four that footer maps to undoReset, so
 * the three switches have to change together. For the animation, tween takes the edits from before
 * and after the reset and blends them.
 */
#include "editor/InspectorLogic.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

namespace {

// From `a` towards `b` by t, kept between the two.
double glide(double a, double b, double t) {
    // With an infinite or not-a-number end the blend could give not-a-number, so the target is
    // taken at once.
    if (a == b || !std::isfinite(a) || !std::isfinite(b)) return b;
    // The ends are sorted because std::clamp needs its lower bound first and a reset often glides
    // downwards: 40 to 0 at t = 0.25 gives 30.
    return std::clamp(a + (b - a) * t, std::min(a, b), std::max(a, b));
}

Point glide(Point a, Point b, double t) { return {glide(a.x, b.x, t), glide(a.y, b.y, t)}; }

} // namespace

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
    // Only spots count: a changed brush radius or opacity alone leaves this false, although reset
    // restores both.
    case InspectorPanel::heal: return !state.healState.spots.empty();
    default: return false;
    }
}

bool InspectorLogic::reset(InspectorPanel panel, EditState& state) {
    switch (panel) {
    case InspectorPanel::light: state.levels = LevelsState{}; return true;
    case InspectorPanel::effects: state.effectsState = EffectsState{}; return true;
    case InspectorPanel::crop:
        // Rebuilt from the photo's own size, because a crop rectangle is in pixels of that photo.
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

EditState InspectorLogic::tween(const EditState& from, const EditState& to, double progress) {
    // Written as a negation so that a not-a-number progress also ends at `to`.
    if (!(progress < 1)) return to;
    const double t = std::max(progress, 0.0);
    // Starting from a copy of `to` is what makes every field not blended below jump at once.
    EditState out = to;

    LevelsState& levels = out.levels;
    // A light value missing from this list would jump instead of gliding.
    for (double LevelsState::*value : {&LevelsState::exposure, &LevelsState::contrast, &LevelsState::highlights,
                                       &LevelsState::shadows, &LevelsState::whites, &LevelsState::blacks,
                                       &LevelsState::temperature, &LevelsState::tint, &LevelsState::saturation,
                                       &LevelsState::vibrance})
        levels.*value = glide(from.levels.*value, to.levels.*value, t);
    // Points are paired by index, so curves with different point counts cannot be blended and
    // `to`'s curve stays.
    if (from.levels.manualCurve.size() == to.levels.manualCurve.size())
        for (std::size_t i = 0; i < levels.manualCurve.size(); ++i)
            levels.manualCurve[i] = glide(from.levels.manualCurve[i], to.levels.manualCurve[i], t);

    EffectsState& effects = out.effectsState;
    for (double EffectsState::*value :
         {&EffectsState::sharpnessAmount, &EffectsState::sharpnessRadius, &EffectsState::blackMist,
          &EffectsState::halationAmount, &EffectsState::halationWarmth, &EffectsState::fadeAmount,
          &EffectsState::grainAmount, &EffectsState::grainSize, &EffectsState::grainRoughness,
          &EffectsState::vignetteAmount, &EffectsState::vignetteFeather})
        effects.*value = glide(from.effectsState.*value, to.effectsState.*value, t);

    out.healBrushRadius = glide(from.healBrushRadius, to.healBrushRadius, t);
    out.healOpacity = glide(from.healOpacity, to.healOpacity, t);

    const CropState& a = from.crop;
    CropState& crop = out.crop;
    // Angle, rectangle and pan are blended only within one frame, since a turn or flip changes
    // what the coordinates refer to. `crop` still holds `to`'s values here, and each is read
    // before it is overwritten.
    if (a.sourceWidth == crop.sourceWidth && a.sourceHeight == crop.sourceHeight &&
        a.rotation90 == crop.rotation90 && a.flipH == crop.flipH && a.flipV == crop.flipV) {
        crop.angle = glide(a.angle, crop.angle, t);
        crop.cropPixels.origin = glide(a.cropPixels.origin, crop.cropPixels.origin, t);
        crop.cropPixels.size = {glide(a.cropPixels.size.width, crop.cropPixels.size.width, t),
                                glide(a.cropPixels.size.height, crop.cropPixels.size.height, t)};
        crop.imagePanOffset = glide(a.imagePanOffset, crop.imagePanOffset, t);
    }
    return out;
}

} // namespace zarid
