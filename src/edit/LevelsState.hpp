#pragma once
// The light values of an edit and its tone curve.
#include <vector>

#include "core/Geometry.hpp"
#include "core/Json.hpp"

namespace zarid {

struct LevelsState {
    double exposure = 0;   // stops
    double contrast = 0;   // slider units, +-100 full strength
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;
    double temperature = 0;
    double tint = 0;
    double saturation = 0;
    double vibrance = 0;
    std::vector<Point> manualCurve = identityCurve();

    // (0,0), (0.25,0.25), (0.5,0.5), (0.75,0.75), (1,1).
    static std::vector<Point> identityCurve();

    // A value counts as set above this magnitude.
    static constexpr double kActivityThreshold = 0.001;

    // Any of the ten numbers set, or a curve point off the identity position
    // of its index (only the points present are compared).
    bool isModified() const;
    // The curve alone differs from the identity form.
    bool isCurveModified() const;

    json::Json toJson() const;
    static LevelsState fromJson(const json::Json& value); // all eleven keys required

    bool operator==(const LevelsState&) const = default;
};

} // namespace zarid
