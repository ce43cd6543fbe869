#pragma once
// The drifting amber glow behind the sign-in screen: a 3 × 3 mesh gradient
// whose inner points drift and whose colours cross-fade through four states.
#include <array>
#include <cstdint>

namespace zarid {

struct GlowPoint {
    float x = 0; // unit coordinates, x to the right
    float y = 0; // y downwards
};

struct GlowColor {
    float red = 0;
    float green = 0;
    float blue = 0;
};

namespace AuthGlow {

// The sign-in screen's values.
constexpr double kMute = 0.4;
constexpr float kDriftAmplitude = 0.08f;
constexpr double kDriftPeriod = 12.0;
constexpr double kStatePeriod = 5.0;
constexpr int kStateCount = 4;

using Mesh = std::array<GlowPoint, 9>;   // row order, top-left first
using Colors = std::array<GlowColor, 9>; // one per mesh point

// The mesh points at time t (seconds since the view was created).
Mesh meshPoints(double t, float amplitude, double driftPeriod);

struct StateClock {
    int current = 0; // state shown underneath
    int next = 1;    // state faded in over it
    double blend = 0; // opacity of `next`, smoothstep-eased
};
StateClock stateClock(double t, double statePeriod);

// The four colour states (dark #191919, accent #FF9F00, glow #FFC24D).
const std::array<Colors, kStateCount>& colorStates();

// The mesh's colour at the unit position (x, y): the position is found in
// the drifted mesh, and the colours are interpolated smoothly over it.
GlowColor sample(const Mesh& mesh, const Colors& colors, float x, float y);

} // namespace AuthGlow
} // namespace zarid
