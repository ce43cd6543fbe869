#pragma once
// Cuts a painted heal stroke into segments that each get one source offset.
#include <cstddef>
#include <vector>

#include "core/Geometry.hpp"

namespace zarid::HealStrokePartitioner {

struct Segment {
    std::size_t begin = 0; // spotRange: [begin, end) into the stroke's points
    std::size_t end = 0;
    Point referencePoint;  // the point at `begin`
    bool operator==(const Segment&) const = default;
};

// A segment closes as soon as the path length since its first point exceeds
// `segmentLength` (at least 0.0001); the point that crossed it starts the
// next segment. An empty path gives no segments.
std::vector<Segment> partition(const std::vector<Point>& points, double segmentLength);

} // namespace zarid::HealStrokePartitioner
