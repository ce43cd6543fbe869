#pragma once
// The effect values of an edit. Amounts switch their effect off at 0; the
// parameters shape an effect.
#include "core/Json.hpp"

namespace zarid {

struct EffectsState {
    double sharpnessAmount = 0;
    double sharpnessRadius = 50;
    double blackMist = 0;
    double halationAmount = 0;
    double halationWarmth = 50;
    double fadeAmount = 0;
    double grainAmount = 0;
    double grainSize = 0;
    double grainRoughness = 50;
    double vignetteAmount = 0;
    double vignetteFeather = 50;

    static constexpr double kActivityThreshold = 0.001;

    // One of the six amounts has a magnitude above the threshold.
    bool hasActiveAmount() const;

    json::Json toJson() const;
    // Every key optional; a missing key keeps its default.
    static EffectsState fromJson(const json::Json& value);

    bool operator==(const EffectsState&) const = default;
};

} // namespace zarid
