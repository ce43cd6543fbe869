/*
 * Runs both the storage and the activity test of the effect values from one table, so the three
 * methods work on the same fields.
 */
#include "edit/EffectsState.hpp"

#include <cmath>

namespace zarid {

namespace {

// Ties a JSON key to a member. A value added to EffectsState without a row in kFields would be
// neither stored nor counted by hasActiveAmount.
struct Field {
    const char* key;
    double EffectsState::*member;
    bool isAmount;
};
constexpr Field kFields[] = {
    {"sharpnessAmount", &EffectsState::sharpnessAmount, true},
    {"sharpnessRadius", &EffectsState::sharpnessRadius, false},
    {"blackMist", &EffectsState::blackMist, true},
    {"halationAmount", &EffectsState::halationAmount, true},
    {"halationWarmth", &EffectsState::halationWarmth, false},
    {"fadeAmount", &EffectsState::fadeAmount, true},
    {"grainAmount", &EffectsState::grainAmount, true},
    {"grainSize", &EffectsState::grainSize, false},
    {"grainRoughness", &EffectsState::grainRoughness, false},
    {"vignetteAmount", &EffectsState::vignetteAmount, true},
    {"vignetteFeather", &EffectsState::vignetteFeather, false},
};

} // namespace

bool EffectsState::hasActiveAmount() const {
    // The magnitude decides: -0.5 counts, exactly 0.001 does not. Parameters are skipped, since
    // several of them default to 50 and would make an untouched edit look active.
    for (const auto& f : kFields)
        if (f.isAmount && std::abs(this->*f.member) > kActivityThreshold) return true;
    return false;
}

json::Json EffectsState::toJson() const {
    json::Json out = json::Json::object();
    for (const auto& f : kFields) out[f.key] = json::number(this->*f.member);
    return out;
}

EffectsState EffectsState::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for EffectsState");
    EffectsState s;
    // Keys outside the table are ignored.
    for (const auto& f : kFields)
        if (auto v = json::optionalDouble(value, f.key)) s.*f.member = *v;
    return s;
}

} // namespace zarid
