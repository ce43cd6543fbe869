/*
 * Splits a point list in one pass into consecutive half-open index ranges, so that each point
 * falls in exactly one of them.
 */
#include "editor/HealStrokePartitioner.hpp"

#include <cmath>

namespace zarid::HealStrokePartitioner {

std::vector<Segment> partition(const std::vector<Point>& points, double segmentLength) {
    std::vector<Segment> segments;
    if (points.empty()) return segments;
    // A NaN length counts as the smallest threshold.
    const double threshold = segmentLength >= 0.0001 ? segmentLength : 0.0001;
    std::size_t start = 0;
    double running = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        running += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        // Points at x = 0, 10, 20, 30, 40 with length 25 cross at index 3 (30 > 25), giving [0, 3)
        // and then [3, 5).
        if (running > threshold) {
            segments.push_back({start, i, points[start]});
            start = i;
            running = 0;
        }
    }
    segments.push_back({start, points.size(), points[start]});
    return segments;
}

} // namespace zarid::HealStrokePartitioner
