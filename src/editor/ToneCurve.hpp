#pragma once
// The monotone cubic tone-curve spline (Fritsch-Carlson tangents) shared by
// the light chain and the curve editor, so the drawn and the applied curve
// are the same function.
#include <vector>

#include "core/Geometry.hpp"

namespace zarid {

struct CurveSpline {
    std::vector<double> xs; // ascending
    std::vector<double> ys;
    std::vector<double> tangents;
};

// Stable sort by x (equal x keep their order), split, tangents.
CurveSpline splitCurvePoints(const std::vector<Point>& points);

// Fritsch-Carlson tangents. Two points sharing an x value make a step: the
// secant between them counts as flat, so no slope is divided by zero.
std::vector<double> curveTangents(const std::vector<double>& xs, const std::vector<double>& ys);

// Evaluates the spline at x; outside the points it holds the end values.
// With fewer than two points: the one y, or x itself.
double interpolateCurve(const std::vector<double>& xs, const std::vector<double>& ys,
                        const std::vector<double>& tangents, double x);

inline double interpolateCurve(const CurveSpline& s, double x) { return interpolateCurve(s.xs, s.ys, s.tangents, x); }

} // namespace zarid
