/*
 * Checks, fits and stores heal spots. decodeUnchecked reads the fields and fromJson adds the range
 * check; HealState::fromJson runs the two steps itself so that it can drop a single spot.
 * clampedToPhoto stands apart because it needs the photo's size.
 */
#include "edit/HealSpot.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

namespace {

bool coordinateInBounds(double v) { return std::isfinite(v) && std::abs(v) <= HealSpot::kMaxCoordinate; }

double clampCoordinate(double v, double limit) { return std::clamp(v, 0.0, limit); }

} // namespace

// Centres may be negative, down to -kMaxCoordinate, and a radius of 0 passes. Opacity need only be
// finite.
bool HealSpot::isWithinBounds() const {
    return coordinateInBounds(center.x) && coordinateInBounds(center.y) && coordinateInBounds(sourceCenter.x) &&
           coordinateInBounds(sourceCenter.y) && std::isfinite(radius) && radius >= 0 && radius <= kMaxRadius &&
           std::isfinite(opacity);
}

HealSpot HealSpot::clampedToPhoto(double width, double height) const {
    // Without a usable size there is nothing to fit to, and std::clamp needs an upper limit that
    // is not below 0.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return *this;
    HealSpot s = *this;
    s.center = {clampCoordinate(center.x, width), clampCoordinate(center.y, height)};
    s.sourceCenter = {clampCoordinate(sourceCenter.x, width), clampCoordinate(sourceCenter.y, height)};
    // In a 6000 x 4000 photo a radius of 9000 becomes 6000, while a centre at x = -20 moves to 0.
    s.radius = std::min(radius, std::max(width, height));
    return s;
}

json::Json HealSpot::toJson() const {
    return json::Json{{"center", json::encodePoint(center)},
                      {"radius", json::number(radius)},
                      {"sourceCenter", json::encodePoint(sourceCenter)},
                      {"opacity", json::number(opacity)},
                      {"strokeId", json::encodeUuid(strokeId)}};
}

HealSpot HealSpot::decodeUnchecked(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for HealSpot");
    HealSpot s;
    s.center = json::decodePoint(json::requireArray(value, "center"));
    s.radius = json::requireDouble(value, "radius");
    s.sourceCenter = json::decodePoint(json::requireArray(value, "sourceCenter"));
    s.opacity = json::requireDouble(value, "opacity");
    // s already holds a random identifier from its initialiser, so a spot stored without one
    // becomes a stroke of its own.
    if (const json::Json* id = json::optionalMember(value, "strokeId")) s.strokeId = json::decodeUuid(*id);
    return s;
}

HealSpot HealSpot::fromJson(const json::Json& value) {
    HealSpot s = decodeUnchecked(value);
    if (!s.isWithinBounds()) throw json::DecodeError("Heal spot radius or position out of range");
    return s;
}

} // namespace zarid
