// Horizon detection for automatic straightening, on synthetic landscapes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "editor/CropCommands.hpp"
#include "editor/CropDisplay.hpp"
#include "editor/HorizonDetector.hpp"

using namespace zarid;

namespace {


// Bright sky over dark ground, split by a straight horizon through the
// centre that runs down to the right by `tiltDegrees` (y downwards), with
// some grain.
Rgba8Image landscape(int width, int height, double tiltDegrees) {
    Rgba8Image image(width, height);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    const double slope = std::tan(tiltDegrees * std::numbers::pi / 180);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Since y grows downwards, a positive slope puts the horizon lower on the right. It
            // passes through the image centre whatever the tilt.
            const double horizon = height / 2.0 + slope * (x - width / 2.0);
            const bool sky = y < horizon;
            std::uint8_t* p = image.pixel(x, y);
            // One grain value serves the three channels, so it changes brightness and hardly the
            // hue. The extremes are 50 - 12 = 38 and 230 + 12 = 242, so the casts to a byte cannot
            // wrap.
            const int g = grain(rng);
            p[0] = static_cast<std::uint8_t>((sky ? 190 : 60) + g);
            p[1] = static_cast<std::uint8_t>((sky ? 205 : 75) + g);
            p[2] = static_cast<std::uint8_t>((sky ? 230 : 50) + g);
            p[3] = 255;
        }
    }
    return image;
}

// The slope in degrees of the horizon as the canvas shows it after the
// straighten angle is applied.
double shownTiltDegrees(const CropState& crop, int width, int height, double tiltDegrees) {
    const CropDisplay d(crop, {4000, 4000}, 20, 0, 0, {}, CropFitMode::canvas);
    const double slope = std::tan(tiltDegrees * std::numbers::pi / 180);
    // Two points on the drawn horizon, at 30 % and 70 % of the width, are sent through the display
    // mapping. This measures the tilt a user would see, independently of the detector's own angle.
    const Point a{width * 0.3, height / 2.0 + slope * (width * 0.3 - width / 2.0)};
    const Point b{width * 0.7, height / 2.0 + slope * (width * 0.7 - width / 2.0)};
    const auto sa = d.imagePixelToScreen(a, 1, {});
    const auto sb = d.imagePixelToScreen(b, 1, {});
    EXPECT_TRUE(sa && sb);
    // 90 degrees fails the checks of the caller both before and after straightening, so a failed
    // mapping cannot pass as a level horizon.
    if (!sa || !sb) return 90;
    double dx = sb->x - sa->x, dy = sb->y - sa->y;
    // A horizontal mirror puts the first point to the right of the second. Turning the vector
    // round keeps the angle near 0 instead of near 180 degrees.
    if (dx < 0) {
        dx = -dx;
        dy = -dy;
    }
    return std::atan2(dy, dx) * 180 / std::numbers::pi;
}

} // namespace

TEST(HorizonDetector, SyntheticHorizonsAreLevelled) {
    const struct {
        double tilt;
        bool flipH, flipV;
    } cases[] = {
        {3, false, false}, {-3, false, false}, {3, true, false}, {-3, true, false}, {3, true, true}, {3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilt << " flipH " << c.flipH << " flipV " << c.flipV);
        const Rgba8Image image = landscape(1600, 1000, c.tilt);
        const HorizonDetector::Result result = HorizonDetector::detect(image.view());
        ASSERT_FALSE(result.error);
        ASSERT_FALSE(result.observations.empty());
        // straightenDegrees ignores a confidence of 0.5 or less, so a weaker result would yield no
        // angle further down.
        EXPECT_GT(result.observations[0].confidence, 0.5);

        CropState crop = CropState::forPhoto(1600, 1000);
        crop.flipH = c.flipH;
        crop.flipV = c.flipV;
        // Before: the mirror shows the tilt reversed.
        const double before = shownTiltDegrees(crop, 1600, 1000, c.tilt);
        EXPECT_NEAR(std::abs(before), 3, 0.01);

        // The detector saw the unmirrored pixels, so the flips have to be passed in. One mirror
        // reverses the sign of the correction, and two cancel out.
        const auto degrees = HorizonDetector::straightenDegrees(result.observations, c.flipH, c.flipV);
        ASSERT_TRUE(degrees);
        crop.setStraightenDegrees(CropCommands::roundedToTenth(*degrees));
        // Rounding to a tenth costs up to 0.05 degrees of this tolerance; the rest is left for the
        // detector.
        EXPECT_NEAR(shownTiltDegrees(crop, 1600, 1000, c.tilt), 0, 0.25);
    }
}

TEST(HorizonDetector, LargePhotoIsWorkedOnADownscaledCopy) {
    const Rgba8Image image = landscape(3000, 2000, -2);
    const HorizonDetector::Result result = HorizonDetector::detect(image.view());
    ASSERT_FALSE(result.observations.empty());
    // The angle is in radians and is the correction, not the tilt: a horizon drawn at -2 degrees
    // is reported as +2.
    EXPECT_NEAR(result.observations[0].angle * 180 / std::numbers::pi, 2, 0.25);
}

TEST(HorizonDetector, NothingToFind) {
    Rgba8Image flat(800, 600);
    for (auto& b : flat.bytes()) b = 128;
    const HorizonDetector::Result result = HorizonDetector::detect(flat.view());
    // Finding no horizon is a normal outcome with an empty list, whereas a view without pixels is
    // reported as an error.
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.observations.empty());
    EXPECT_TRUE(HorizonDetector::detect(Rgba8View{}).error);
}

TEST(HorizonDetector, DecisionRule) {
    auto obs = [](double degrees, double confidence) {
        return std::vector<HorizonDetector::Observation>{{degrees * std::numbers::pi / 180, confidence}};
    };
    using HorizonDetector::straightenDegrees;
    // The confidence must be above 0.5, not equal to it: 0.5 gives no angle, 0.51 does.
    EXPECT_FALSE(straightenDegrees(obs(3, 0.5), false, false));
    EXPECT_FALSE(straightenDegrees({}, false, false));
    EXPECT_NEAR(*straightenDegrees(obs(3, 0.51), false, false), 3, 1e-9);
    // Larger angles are limited to 10 degrees either way and not refused, so 14 gives 10 and -23
    // gives -10.
    EXPECT_NEAR(*straightenDegrees(obs(14, 0.9), false, false), 10, 1e-9);
    EXPECT_NEAR(*straightenDegrees(obs(-23, 0.9), false, false), -10, 1e-9);
    // straightenDegrees returns the unrounded angle; rounding to a tenth is a separate step that
    // the caller must add.
    EXPECT_NEAR(CropCommands::roundedToTenth(*straightenDegrees(obs(2.46, 0.9), false, false)), 2.5, 1e-12);
    EXPECT_NEAR(CropCommands::roundedToTenth(*straightenDegrees(obs(-1.04, 0.9), false, false)), -1.0, 1e-12);
    EXPECT_NEAR(*straightenDegrees(obs(3, 0.9), true, false), -3, 1e-9);
    EXPECT_NEAR(*straightenDegrees(obs(3, 0.9), false, true), -3, 1e-9);
    EXPECT_NEAR(*straightenDegrees(obs(3, 0.9), true, true), 3, 1e-9);
    // Limit and mirror work together: 14 becomes 10 and the flip makes it -10. The limit is
    // symmetric, so the order of the two does not matter.
    EXPECT_NEAR(*straightenDegrees(obs(14, 0.9), true, false), -10, 1e-9);
}
