#pragma once
// The geometry of the crop tool's overlays, as line segments in view points:
// the three composition guides and the corner marks. Painters stroke each
// segment on its own with butt ends: guides in white at 30 % and 0.5 pt,
// corner marks in opaque white at the given weight.
#include <vector>

#include "core/Geometry.hpp"
#include "edit/GridType.hpp"

namespace zarid {

struct LineSegment {
    Point from;
    Point to;
    bool operator==(const LineSegment&) const = default;
};

namespace CropOverlays {

inline constexpr double kGuideLineWidth = 0.5;
inline constexpr double kGuideOpacity = 0.3;
inline constexpr double kCornerLength = 20;
inline constexpr double kCornerWeight = 2.5;
inline constexpr double kOutlineWidth = 1.5;
inline constexpr double kGoldenSmall = 0.381966;
inline constexpr double kGoldenLarge = 0.618034;

// Rule of thirds: for i = 1, 2 the vertical then the horizontal line.
std::vector<LineSegment> thirdsLines(const Rect& rect);
// Golden section: for 0.381966 then 0.618034 the vertical then the horizontal line.
std::vector<LineSegment> goldenRatioLines(const Rect& rect);
// Top-left to bottom-right, then top-right to bottom-left.
std::vector<LineSegment> diagonalLines(const Rect& rect);
// The guide of `type` (none for GridType::none).
std::vector<LineSegment> guideLines(GridType type, const Rect& rect);
// Eight arms of `length`, two per corner (the horizontal one first), from the
// corner towards the inside, in the order top-left, top-right, bottom-left,
// bottom-right. Nothing is clamped.
std::vector<LineSegment> cornerHandleLines(const Rect& rect, double length);

} // namespace CropOverlays
} // namespace zarid
