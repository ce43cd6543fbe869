// The sign-in glow's clock, mesh drift and colours.
#include "ui/AuthGlow.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace zarid;

TEST(AuthGlow, StateClockTable) {
    struct Case {
        double t;
        int current, next;
        double blend;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 0},        {2.5, 0, 1, 0.5}, {5, 1, 2, 0},  {7.5, 1, 2, 0.5},
        {19.99999, 3, 0, 1}, {20, 0, 1, 0},    {-3, 0, 1, 0}, {1.25, 0, 1, 0.15625},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto clock = AuthGlow::stateClock(c.t, AuthGlow::kStatePeriod);
        EXPECT_EQ(clock.current, c.current);
        EXPECT_EQ(clock.next, c.next);
        EXPECT_NEAR(clock.blend, c.blend, 1e-4);
    }
}

TEST(AuthGlow, MeshDriftsInsideItsEdges) {
    const auto rest = AuthGlow::meshPoints(0, AuthGlow::kDriftAmplitude, AuthGlow::kDriftPeriod);
    EXPECT_FLOAT_EQ(rest[1].x, 0.5f);
    EXPECT_FLOAT_EQ(rest[3].y, 0.5f + 0.08f * std::sin(1.3f));
    EXPECT_FLOAT_EQ(rest[4].x, 0.5f + 0.08f * std::sin(2.1f));
    // Corners stay, edge midpoints slide along their edges.
    for (double t : {0.0, 3.0, 7.7, -4.0}) {
        const auto m = AuthGlow::meshPoints(t, AuthGlow::kDriftAmplitude, AuthGlow::kDriftPeriod);
        EXPECT_EQ(m[0].x, 0);
        EXPECT_EQ(m[8].y, 1);
        EXPECT_EQ(m[1].y, 0);
        EXPECT_EQ(m[7].y, 1);
        EXPECT_EQ(m[3].x, 0);
        EXPECT_EQ(m[5].x, 1);
    }
    // One drift period later the mesh is where it was.
    const auto later = AuthGlow::meshPoints(12, AuthGlow::kDriftAmplitude, AuthGlow::kDriftPeriod);
    EXPECT_NEAR(later[4].x, rest[4].x, 1e-5);
}

TEST(AuthGlow, SampleHitsTheNodeColours) {
    const auto mesh = AuthGlow::meshPoints(0, AuthGlow::kDriftAmplitude, AuthGlow::kDriftPeriod);
    const auto& state0 = AuthGlow::colorStates()[0];
    // State 0: the light glow at the top-right corner, dark at the top-left.
    const GlowColor topRight = AuthGlow::sample(mesh, state0, 1, 0);
    EXPECT_NEAR(topRight.red, 1.0f, 1e-3);
    EXPECT_NEAR(topRight.green, 0xC2 / 255.0f, 1e-3);
    const GlowColor topLeft = AuthGlow::sample(mesh, state0, 0, 0);
    EXPECT_NEAR(topLeft.red, 0x19 / 255.0f, 1e-3);
    // The accent at the drifted middle of the right edge.
    const GlowColor right = AuthGlow::sample(mesh, state0, 1, mesh[5].y);
    EXPECT_NEAR(right.green, 0x9F / 255.0f, 1e-3);
    // The glow corner moves clockwise through the states.
    EXPECT_NEAR(AuthGlow::sample(mesh, AuthGlow::colorStates()[1], 1, 1).green, 0xC2 / 255.0f, 1e-3);
    EXPECT_NEAR(AuthGlow::sample(mesh, AuthGlow::colorStates()[2], 0, 1).green, 0xC2 / 255.0f, 1e-3);
    EXPECT_NEAR(AuthGlow::sample(mesh, AuthGlow::colorStates()[3], 0, 0).green, 0xC2 / 255.0f, 1e-3);
}
