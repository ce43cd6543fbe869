#pragma once
// The tone-curve editor's geometry and gestures, apart from drawing: the
// plot rectangle, point placement on screen, the nearest point to a press,
// the drag with its bounds and slow mode, the double-click reset, the 97
// drawn samples of the applied curve and the histogram backdrop's outline.
// The editor moves points; it never adds or removes one.
#include <optional>
#include <vector>

#include "core/Geometry.hpp"

namespace zarid {

class CurveEditLogic {
public:
    static constexpr double kHandleSize = 14;
    static constexpr double kPlotInset = kHandleSize / 2 + 2; // 9
    static constexpr int kGridDivisions = 4;
    static constexpr int kCurveSamples = 96;                  // segments: 97 positions
    static constexpr double kHistogramHeightFraction = 0.7;
    static constexpr double kSlowFactor = 0.25;               // Alt or Shift held
    static constexpr double kMinGap = 0.01;                   // between neighbours' x

    // The view's bounds inset by 9 on every side.
    static Rect plotRect(Size view);
    // A normalised point (y up) on screen (y down).
    static Point toScreen(const Rect& plot, Point p);
    // The index of the point nearest to `location`; on equal distances the
    // lower index; 0 without points. No hit radius.
    static int nearestPointIndex(const std::vector<Point>& points, const Rect& plot, Point location);

    // The drawn curve: 97 screen positions of the applied curve at x = k / 96,
    // not clamped.
    static std::vector<Point> curveSamples(const std::vector<Point>& points, const Rect& plot);
    // The backdrop: bottom-left, one vertex per bin (x = i / max(n - 1, 1),
    // height sqrt(bin / max) x 0.7), bottom-right. Empty when there are no
    // bins or the largest is not above 0.
    static std::vector<Point> histogramOutline(const std::vector<double>& bins, const Rect& plot);

    // ---- A drag ----
    struct Change {
        bool began = false;                // the caller reports the start of an edit
        std::optional<std::vector<Point>> points; // the new list, when a point moved
    };
    // One change of the drag from `start` (the press) to `current`. The first
    // change takes the point nearest to `start`; a press on an empty list is
    // ignored (no edit begins).
    Change dragChanged(const std::vector<Point>& points, const Rect& plot, Point start, Point current, bool slow);
    // The end of a drag: true when one had begun (the caller reports the end
    // of the edit).
    bool dragEnded();
    std::optional<int> activeIndex() const { return activeIndex_; }

    // The double-click reset: point i back on the diagonal at i / max(n - 1, 1).
    // Neighbours are not looked at. None for an empty list.
    struct Reset {
        int index;
        Point place;
    };
    static std::optional<Reset> resetNearestPoint(const std::vector<Point>& points, const Rect& plot, Point location);

private:
    std::optional<int> activeIndex_;
    std::optional<Point> dragStartPoint_;
    std::optional<Point> dragStartPos_;
};

} // namespace zarid
