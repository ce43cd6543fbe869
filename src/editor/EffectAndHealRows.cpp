/*
 * Turns effect and heal values into display text and applies resets and heal actions to state the
 * caller owns. A setting looked up by key carries a member pointer, which selects the field a
 * reset compares and writes. Actions return false before writing when there is nothing to do.
 */
#include "editor/EffectAndHealRows.hpp"

#include <cmath>

#include "editor/InspectorLogic.hpp"

namespace zarid {

namespace {

// The nearest whole number, halves away from zero; none when not finite or
// beyond the 64-bit range.
std::optional<long long> nearestWhole(double v) {
    // The bound sits just under 2^63 (about 9.223e18), so llround cannot leave the range of long
    // long.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
    return std::llround(v);
}

} // namespace

std::optional<EffectSetting> effectSetting(std::string_view key) {
    for (const EffectRow& row : kEffectRows) {
        if (row.main.key == key) return row.main;
        for (const EffectSetting& sub : row.subSettings)
            if (sub.key == key) return sub;
    }
    return std::nullopt;
}

std::string effectValueText(double value) {
    const auto n = nearestWhole(value);
    return n ? std::to_string(*n) : std::string();
}

bool resetEffectSetting(const EffectSetting& setting, EffectsState& effects) {
    // The comparison is exact: 50.2 displays as 50 but still counts as changed from 50.
    if (effects.*setting.member == setting.resetValue) return false;
    effects.*setting.member = setting.resetValue;
    return true;
}

std::string effectChevronLabel(std::string_view title, bool expanded) {
    return std::string(expanded ? "Collapse " : "Expand ") + std::string(title) + " options";
}

std::string healStrokeCountText(std::size_t strokes) {
    return std::to_string(strokes) + (strokes == 1 ? " spot" : " spots");
}

std::string healBrushSizeText(double radius) {
    // Checked before the cast, since converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(radius) || std::fabs(radius) >= 9.2e18) return {};
    return std::to_string(static_cast<long long>(radius)) + "px";
}

std::string healOpacityText(double opacity) {
    const auto n = nearestWhole(opacity * 100);
    return n ? std::to_string(*n) + "%" : std::string();
}

bool undoLastHealStroke(EditState& state) {
    if (state.healState.spots.empty()) return false;
    state.healState.removeLastStroke();
    return true;
}

bool clearHealSpots(EditState& state) {
    if (state.healState.spots.empty()) return false;
    state.healState.spots.clear();
    // Unlike undoing a stroke, clearing also resets the brush settings.
    state.healBrushRadius = InspectorLogic::kDefaultHealBrushRadius;
    state.healOpacity = InspectorLogic::kDefaultHealOpacity;
    return true;
}

} // namespace zarid
