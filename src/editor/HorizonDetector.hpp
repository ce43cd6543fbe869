#pragma once
// Finds the horizon of a photo for automatic straightening: edges (Canny) of
// a copy whose longer side is at most 1024 pixels, straight segments on them
// (probabilistic Hough), and the dominant near-horizontal direction weighted
// by segment length. The confidence rule is written down in
// docs/edit-model.md. Stateless; any thread.
#include <optional>
#include <string>
#include <vector>

#include "editor/Rgba8Image.hpp"

namespace zarid::HorizonDetector {

inline constexpr int kMaxWorkingSide = 1024;
inline constexpr double kMaxTiltDegrees = 20; // steeper segments are not horizon candidates
inline constexpr double kMinConfidence = 0.5; // a result must be more confident than this
inline constexpr double kLimitDegrees = 10;

struct Observation {
    // The straighten angle that levels the horizon of the unflipped photo,
    // radians, positive turning clockwise on screen.
    double angle = 0;
    double confidence = 0; // 0 ... 1
};

struct Result {
    std::vector<Observation> observations; // best first; empty when no horizon was found
    std::optional<std::string> error;      // set when the detection could not run
};

Result detect(Rgba8View image);

// The straighten angle in degrees to apply for `observations` on a photo with
// the given flips, or nothing: the first observation only, its confidence
// above 0.5, limited to +-10 degrees. A mirror reverses the direction of a
// turn, so with exactly one flip the angle is negated.
std::optional<double> straightenDegrees(const std::vector<Observation>& observations, bool flipH, bool flipV);

} // namespace zarid::HorizonDetector
