#pragma once
// The Effects panel's six rows and the Heal panel's texts and actions.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edit/EditState.hpp"
#include "edit/EffectsState.hpp"

namespace zarid {

// One slider of the Effects panel: range 0 ... 100, step 1, values stored
// as they are shown.
struct EffectSetting {
    std::string_view title;
    std::string_view key; // the field's name, for QML
    double EffectsState::*member;
    double resetValue;
};

struct EffectRow {
    EffectSetting main;
    std::span<const EffectSetting> subSettings; // empty: no chevron
};

namespace effect_rows_detail {
inline constexpr EffectSetting kSharpnessSubs[] = {
    {"Radius", "sharpnessRadius", &EffectsState::sharpnessRadius, 50}};
inline constexpr EffectSetting kHalationSubs[] = {
    {"Warmth", "halationWarmth", &EffectsState::halationWarmth, 50}};
inline constexpr EffectSetting kGrainSubs[] = {{"Size", "grainSize", &EffectsState::grainSize, 0},
                                               {"Roughness", "grainRoughness", &EffectsState::grainRoughness, 50}};
inline constexpr EffectSetting kVignetteSubs[] = {
    {"Feather", "vignetteFeather", &EffectsState::vignetteFeather, 50}};
} // namespace effect_rows_detail

inline constexpr std::array<EffectRow, 6> kEffectRows{{
    {{"Sharpness", "sharpnessAmount", &EffectsState::sharpnessAmount, 0}, effect_rows_detail::kSharpnessSubs},
    {{"Black Mist", "blackMist", &EffectsState::blackMist, 0}, {}},
    {{"Halation", "halationAmount", &EffectsState::halationAmount, 0}, effect_rows_detail::kHalationSubs},
    {{"Fade", "fadeAmount", &EffectsState::fadeAmount, 0}, {}},
    {{"Grain", "grainAmount", &EffectsState::grainAmount, 0}, effect_rows_detail::kGrainSubs},
    {{"Vignette", "vignetteAmount", &EffectsState::vignetteAmount, 0}, effect_rows_detail::kVignetteSubs},
}};

// A main or sub setting by its key, or none.
std::optional<EffectSetting> effectSetting(std::string_view key);

// The value as shown: the nearest whole number, halves away from zero
// (12.5 shows 13); empty for a value that is not finite.
std::string effectValueText(double value);

// A reset by the title's double-click: false (nothing to do, no undo step)
// when the value already equals the reset value; else writes it.
bool resetEffectSetting(const EffectSetting& setting, EffectsState& effects);

// "Expand Grain options" / "Collapse Grain options".
std::string effectChevronLabel(std::string_view title, bool expanded);

// ---- Heal ----
// "0 spots", "1 spot", "2 spots" (a spot is a stroke).
std::string healStrokeCountText(std::size_t strokes);
// The brush radius, its fraction dropped, then "px" ("15px").
std::string healBrushSizeText(double radius);
// The opacity as the nearest whole percentage ("35%").
std::string healOpacityText(double opacity);

// Undo Last: removes the last stroke's spots. False (nothing written) when
// there are no spots.
bool undoLastHealStroke(EditState& state);
// Clear All: no spots, and the brush back to its defaults (15 px, 100 %). False
// (nothing written) when there are no spots.
bool clearHealSpots(EditState& state);

} // namespace zarid
