/*
 * Computes the colour of a slowly drifting glow at a point, from a 3×3 mesh of nodes stored row by
 * row. meshPoints places the nodes for a time, and stateClock names two colour layouts of
 * colorStates with the weight between them. For one layout, sample finds the mesh patch that holds
 * the point, turns its place there into grid coordinates and interpolates each channel. Nothing
 * here keeps state between calls except the constant colour table.
 */
#include "ui/AuthGlow.hpp"

#include "ui/ColorHex.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarid::AuthGlow {

namespace {

GlowColor color(const char* hex) {
    const RgbComponents c = rgbFromHex(hex);
    return {float(c.red), float(c.green), float(c.blue)};
}

// Cubic Hermite through three nodes with one-sided tangents at the ends and a
// central one in the middle, kept between the two nodes of each half so that
// no colour overshoots into a tint of its own; u runs 0…1 over all three.
float across(float v0, float v1, float v2, float u) {
    // The clamp at the end matters for nodes 0, 0, 1 at u = 0.25: the cubic gives -0.0625 there,
    // and 0 is returned.
    const float m0 = v1 - v0;
    const float m1 = (v2 - v0) / 2;
    const float m2 = v2 - v1;
    const int k = u < 0.5f ? 0 : 1;
    const float s = std::clamp(u * 2 - float(k), 0.0f, 1.0f);
    const float a = k == 0 ? v0 : v1, b = k == 0 ? v1 : v2;
    const float ma = k == 0 ? m0 : m1, mb = k == 0 ? m1 : m2;
    const float s2 = s * s, s3 = s2 * s;
    const float v = (2 * s3 - 3 * s2 + 1) * a + (s3 - 2 * s2 + s) * ma + (-2 * s3 + 3 * s2) * b + (s3 - s2) * mb;
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

float channelAt(const Colors& colors, float GlowColor::*channel, float u, float v) {
    float rows[3];
    // Interpolates along u within each row first, then along v through the three row results.
    for (int j = 0; j < 3; ++j)
        rows[j] = across(colors[j * 3].*channel, colors[j * 3 + 1].*channel, colors[j * 3 + 2].*channel, u);
    return std::clamp(across(rows[0], rows[1], rows[2], v), 0.0f, 1.0f);
}

// The local coordinates (s, t) of a point in the bilinear patch a-b-c-d
// (a top-left, b top-right, c bottom-left, d bottom-right), by Newton steps.
bool invertPatch(GlowPoint a, GlowPoint b, GlowPoint c, GlowPoint d, float x, float y, float& s, float& t) {
    s = 0.5f;
    t = 0.5f;
    for (int i = 0; i < 12; ++i) {
        const float px = (1 - s) * (1 - t) * a.x + s * (1 - t) * b.x + (1 - s) * t * c.x + s * t * d.x;
        const float py = (1 - s) * (1 - t) * a.y + s * (1 - t) * b.y + (1 - s) * t * c.y + s * t * d.y;
        const float dxs = (1 - t) * (b.x - a.x) + t * (d.x - c.x);
        const float dys = (1 - t) * (b.y - a.y) + t * (d.y - c.y);
        const float dxt = (1 - s) * (c.x - a.x) + s * (d.x - b.x);
        const float dyt = (1 - s) * (c.y - a.y) + s * (d.y - b.y);
        const float det = dxs * dyt - dxt * dys;
        // Near a zero determinant the step has no usable solution, so the patch counts as a miss.
        if (std::abs(det) < 1e-9f) return false;
        const float ex = x - px, ey = y - py;
        s += (ex * dyt - ey * dxt) / det;
        t += (ey * dxs - ex * dys) / det;
    }
    // The tolerance keeps rounding from making both neighbours reject a point on their shared
    // edge; sample clamps the small excess.
    constexpr float eps = 1e-3f;
    return s >= -eps && s <= 1 + eps && t >= -eps && t <= 1 + eps;
}

} // namespace

Mesh meshPoints(double t, float amplitude, double driftPeriod) {
    const float phi = float(2.0 * std::numbers::pi / driftPeriod * t);
    const float a = amplitude;
    // Corners stay fixed and edge nodes slide only along their own edge, so the outline remains
    // the unit square while amplitude is below 0.5. The differing phases keep the nodes from
    // moving in step.
    return Mesh{{{0, 0}, {0.5f + a * std::sin(phi), 0}, {1, 0},
                 {0, 0.5f + a * std::sin(phi + 1.3f)},
                 {0.5f + a * std::sin(phi + 2.1f), 0.5f + a * std::sin(phi + 0.7f)},
                 {1, 0.5f + a * std::sin(phi + 3.4f)},
                 {0, 1}, {0.5f + a * std::sin(phi + 4.2f), 1}, {1, 1}}};
}

StateClock stateClock(double t, double statePeriod) {
    const double x = std::max(t, 0.0) / statePeriod;
    const double whole = std::floor(x);
    // The remainder is taken as a double, so a long running time cannot overflow the int.
    const int current = int(std::fmod(whole, double(kStateCount)));
    const double f = x - whole;
    // The easing has zero slope at both ends, so layouts change without a jolt. With four states,
    // x = 3.25 gives current 3, next 0 and weight 0.15625.
    return {current, (current + 1) % kStateCount, f * f * (3 - 2 * f)};
}

const std::array<Colors, kStateCount>& colorStates() {
    static const std::array<Colors, kStateCount> states = [] {
        const GlowColor D = color("191919"), A = color("FF9F00"), G = color("FFC24D");
        return std::array<Colors, kStateCount>{{
            {D, D, G, D, D, A, D, D, D},
            {D, D, D, D, D, A, D, D, G},
            {D, D, D, A, D, D, G, D, D},
            {G, D, D, A, D, D, D, D, D},
        }};
    }();
    return states;
}

GlowColor sample(const Mesh& mesh, const Colors& colors, float x, float y) {
    float u = x, v = y; // falls back to the undrifted position
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            float s, t;
            if (invertPatch(mesh[j * 3 + i], mesh[j * 3 + i + 1], mesh[(j + 1) * 3 + i], mesh[(j + 1) * 3 + i + 1], x, y,
                            s, t)) {
                // Each patch covers half the grid: i = 1 with s = 0.5 gives u = 0.75.
                u = (float(i) + std::clamp(s, 0.0f, 1.0f)) / 2;
                v = (float(j) + std::clamp(t, 0.0f, 1.0f)) / 2;
                i = j = 2; // found
            }
        }
    }
    return {channelAt(colors, &GlowColor::red, u, v), channelAt(colors, &GlowColor::green, u, v),
            channelAt(colors, &GlowColor::blue, u, v)};
}

} // namespace zarid::AuthGlow
