#pragma once
// One heal spot: a disc of the photo rebuilt from another place of it.
// Coordinates are pixels of the full-resolution, orientation-corrected photo,
// origin at the top-left, y downwards.
#include "core/Geometry.hpp"
#include "core/Json.hpp"
#include "core/Uuid.hpp"

namespace zarid {

struct HealSpot {
    Point center;
    double radius = 0;
    Point sourceCenter;
    double opacity = 1; // 0 ... 1, clamped by the engine
    Uuid strokeId = Uuid::random();

    // Bounds a stored spot must respect to be accepted at all: no photo side
    // exceeds 65535 pixels, so larger values can only come from a damaged or
    // hand-edited file (the heal engine allocates (2R+3)^2 cells per spot).
    static constexpr double kMaxRadius = 65535;
    static constexpr double kMaxCoordinate = 1'000'000;

    // Whether the numbers lie within the bounds above (and are finite).
    bool isWithinBounds() const;
    // The spot with both centres moved into the photo (0...width, 0...height)
    // and the radius capped at the photo's longer side. Sizes that are not
    // positive leave the spot as it is.
    HealSpot clampedToPhoto(double width, double height) const;

    json::Json toJson() const;
    // "center", "radius", "sourceCenter", "opacity" required; a missing or
    // null "strokeId" gives a new random identifier. Throws DecodeError,
    // also for a spot outside the bounds above.
    static HealSpot fromJson(const json::Json& value);
    // The same without the range check (missing keys and wrong types still throw).
    static HealSpot decodeUnchecked(const json::Json& value);

    bool operator==(const HealSpot&) const = default;
};

} // namespace zarid
