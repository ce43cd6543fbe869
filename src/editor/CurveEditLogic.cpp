/*
 * Maps normalised curve points into a plot rectangle and turns presses and drags into new point
 * lists. The drag state is three optionals, filled together by the first dragChanged and cleared
 * together by dragEnded. Each change is computed from the point's place at the press, while the
 * bounds come from the list passed in. That list is never altered: the caller gets a changed copy
 * and has to pass it back next time for the neighbours to be current.
 */
#include "editor/CurveEditLogic.hpp"

#include <algorithm>
#include <cmath>

#include "editor/ToneCurve.hpp"

namespace zarid {

// A view narrower or lower than 18 points gives a negative size, which dragChanged refuses to work
// with.
Rect CurveEditLogic::plotRect(Size view) {
    return Rect{{kPlotInset, kPlotInset}, {view.width - 2 * kPlotInset, view.height - 2 * kPlotInset}};
}

// With a plot at (9, 9) of 182 x 182, the point (0.5, 0.25) lands at (100, 145.5).
Point CurveEditLogic::toScreen(const Rect& plot, Point p) {
    return {plot.minX() + plot.width() * p.x, plot.minY() + plot.height() * (1 - p.y)};
}

int CurveEditLogic::nearestPointIndex(const std::vector<Point>& points, const Rect& plot, Point location) {
    int best = 0;
    double bestDistance = INFINITY;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point d = toScreen(plot, points[i]) - location;
        // Squared distances rank the points just as true ones would, so no root is needed.
        const double distance = d.x * d.x + d.y * d.y;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

std::vector<Point> CurveEditLogic::curveSamples(const std::vector<Point>& points, const Rect& plot) {
    // The spline is prepared once here and then only evaluated for each sample.
    const CurveSpline spline = splitCurvePoints(points);
    std::vector<Point> out;
    out.reserve(kCurveSamples + 1);
    for (int k = 0; k <= kCurveSamples; ++k) {
        const double x = double(k) / kCurveSamples;
        out.push_back(toScreen(plot, {x, interpolateCurve(spline, x)}));
    }
    return out;
}

std::vector<Point> CurveEditLogic::histogramOutline(const std::vector<double>& bins, const Rect& plot) {
    if (bins.empty()) return {};
    const double max = *std::max_element(bins.begin(), bins.end());
    if (!(max > 0)) return {};
    // At least 1, so that a single bin does not divide 0 by 0; it lands on the left edge.
    const double d = std::max(double(bins.size()) - 1, 1.0);
    std::vector<Point> out;
    out.reserve(bins.size() + 2);
    out.push_back({plot.minX(), plot.maxY()});
    for (size_t i = 0; i < bins.size(); ++i) {
        // The root lifts low bins: one at a hundredth of the largest gets 0.1, and so 7 % of the
        // plot's height. Negative bins count as 0.
        const double share = std::sqrt(std::max(bins[i], 0.0) / max);
        out.push_back({plot.minX() + plot.width() * double(i) / d,
                       plot.maxY() - plot.height() * share * kHistogramHeightFraction});
    }
    out.push_back({plot.maxX(), plot.maxY()});
    return out;
}

CurveEditLogic::Change CurveEditLogic::dragChanged(const std::vector<Point>& points, const Rect& plot, Point start,
                                                   Point current, bool slow) {
    Change change;
    if (!dragStartPoint_) {
        if (points.empty()) return change;
        const int i = nearestPointIndex(points, plot, start);
        activeIndex_ = i;
        dragStartPoint_ = points[size_t(i)];
        dragStartPos_ = start;
        // Set before the checks below, so a drag begins even when the plot has no area, and
        // dragEnded will then return true.
        change.began = true;
    }
    if (!activeIndex_ || !dragStartPoint_ || !dragStartPos_) return change;
    const size_t i = size_t(*activeIndex_);
    if (i >= points.size()) return change; // the list changed under the drag
    if (plot.width() <= 0 || plot.height() <= 0) return change;

    const double f = slow ? kSlowFactor : 1;
    const Point d = current - *dragStartPos_;
    double x = dragStartPoint_->x + f * d.x / plot.width();
    // Subtracted because screen y grows downwards. On a plot 182 points high, moving up by 91 adds
    // 0.5, or 0.125 in slow mode.
    double y = dragStartPoint_->y - f * d.y / plot.height();
    // Keeps the points in order of x: between neighbours at 0.25 and 0.5 a point can move from
    // 0.26 to 0.49. The outermost points have 0 or 1 as their free limit.
    const double lowerX = i > 0 ? points[i - 1].x + kMinGap : 0;
    const double upperX = i + 1 < points.size() ? points[i + 1].x - kMinGap : 1;
    // Raised to the lower bound first, then lowered to the upper one (the
    // upper wins when they cross).
    x = std::min(std::max(x, lowerX), upperX);
    y = std::min(std::max(y, 0.0), 1.0);

    // A point held against its bounds gives no new list, so the caller sees no change.
    if (points[i] != Point{x, y}) {
        std::vector<Point> next = points;
        next[i] = {x, y};
        change.points = std::move(next);
    }
    return change;
}

// A second call without a new drag returns false.
bool CurveEditLogic::dragEnded() {
    const bool wasActive = dragStartPoint_.has_value();
    activeIndex_.reset();
    dragStartPoint_.reset();
    dragStartPos_.reset();
    return wasActive;
}

std::optional<CurveEditLogic::Reset> CurveEditLogic::resetNearestPoint(const std::vector<Point>& points,
                                                                       const Rect& plot, Point location) {
    if (points.empty()) return std::nullopt;
    const int i = nearestPointIndex(points, plot, location);
    // Of five points, index 1 returns to (0.25, 0.25); a lone point goes to (0, 0).
    const double t = double(i) / std::max(double(points.size()) - 1, 1.0);
    return Reset{i, {t, t}};
}

} // namespace zarid
