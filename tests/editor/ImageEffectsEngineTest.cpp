/*
 * Builds effect chains from an EffectsState and checks them at three levels: the numbers derived
 * from the sliders, the names of the steps added to the render graph, and the rendered pixels.
 * ImageEffectsEngine::apply takes an image node and returns a node with the active effects stacked
 * on it, and render8 or renderLinear then turns that node into pixels. The fallback test hides
 * filters in the shared FilterCatalog and redirects the global log sink, so the hiding and the
 * capture must both end with their scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "editor/FilterCatalog.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/SrgbTransfer.hpp"
#include "RenderTestImages.hpp"

namespace zarid {
namespace {

using test::linearFlat;
using test::linearRamp;
using test::render8;
using test::renderLinear;
using test::source;

// Starts from the default state and sets one field through its member pointer, so sub-settings
// such as radius, warmth and feather keep their defaults. Values are not clamped here, which lets
// tests pass -20 or 250 and see the engine do it.
EffectsState withValue(double EffectsState::*field, double value) {
    EffectsState e;
    e.*field = value;
    return e;
}

// Collects the log lines of one test.
class LogCapture {
public:
    // The lambda keeps a raw this, so the capture must stay at one address while the sink is
    // installed. The views are copied into strings because the stored lines outlive the call.
    LogCapture() {
        log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(category), std::string(message)});
        });
    }
    // Replaces the sink before the mutex and the lines it writes to are destroyed.
    ~LogCapture() { log::setSink(nullptr); }
    // Matches the level and the whole message exactly; the category is stored but not compared.
    bool has(log::Level level, std::string_view message) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const Line& l) { return l.level == level && l.message == message; });
    }

private:
    struct Line {
        log::Level level;
        std::string category, message;
    };
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

TEST(ImageEffectsEngine, NoActiveAmountReturnsTheSameNode) {
    auto in = source(linearRamp(8, 2));
    EffectsState e;
    e.sharpnessRadius = 100;
    e.halationWarmth = 0;
    e.grainSize = 80;
    e.vignetteFeather = 3;
    // 0.001 still counts as off, and the sub-settings above add nothing without their amount.
    e.fadeAmount = 0.001;
    // Compares node identity, not pixels: with nothing active no new node may be made.
    EXPECT_EQ(ImageEffectsEngine::apply(in, e), in);
}

TEST(ImageEffectsEngine, EffectsRunInOrderAndEachKeepsTheImageSize) {
    EffectsState all;
    all.sharpnessAmount = 60;
    all.blackMist = 50;
    all.halationAmount = 40;
    all.fadeAmount = 30;
    all.grainAmount = 50;
    all.vignetteAmount = 70;
    auto in = source(test::testCard(53, 31));
    auto out = ImageEffectsEngine::apply(in, all);
    // Six amounts give seven steps, because black mist adds both a bloom and a diffusion.
    EXPECT_EQ(out->stepNames(), (std::vector<std::string>{"CIUnsharpMask", "CIBloom", "blackMistDiffusion", "halation",
                                                          "CIToneCurve", "grain", "CIVignette"}));
    for (const RenderImage* step : out->steps()) {
        EXPECT_EQ(step->width(), 53);
        EXPECT_EQ(step->height(), 31);
    }
    auto pixels = render8(out);
    EXPECT_EQ(pixels.width(), 53);
    EXPECT_EQ(pixels.height(), 31);
    // Each effect alone keeps the size too.
    for (double EffectsState::*amount : {&EffectsState::sharpnessAmount, &EffectsState::blackMist,
                                         &EffectsState::halationAmount, &EffectsState::fadeAmount,
                                         &EffectsState::grainAmount, &EffectsState::vignetteAmount}) {
        auto one = render8(ImageEffectsEngine::apply(in, withValue(amount, 100)));
        EXPECT_EQ(one.width(), 53);
        EXPECT_EQ(one.height(), 31);
    }
}

TEST(ImageEffectsEngine, ParametersFollowTheValuesAndTheShortSide) {
    EffectsState e;
    e.sharpnessAmount = 50;
    e.sharpnessRadius = 0;
    auto s = ImageEffectsEngine::sharpeningParams(e, 4000);
    // Slider 0 still gives a radius of 0.5, while the intensity is the amount over 100. A negative
    // amount is held at 0, as the -20 below shows.
    EXPECT_DOUBLE_EQ(s.radius, 0.5);
    EXPECT_DOUBLE_EQ(s.intensity, 0.5);
    e.sharpnessRadius = 100;
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::sharpeningParams(e, 4000).radius, 12.5);
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::sharpeningParams(withValue(&EffectsState::sharpnessAmount, -20), 100).intensity, 0);

    auto mist = ImageEffectsEngine::blackMistParams(withValue(&EffectsState::blackMist, 100), 1000);
    EXPECT_DOUBLE_EQ(mist.bloomRadius, 12);
    EXPECT_DOUBLE_EQ(mist.bloomIntensity, 0.6);
    EXPECT_DOUBLE_EQ(mist.diffusionRadius, 2.0);
    EXPECT_DOUBLE_EQ(mist.mix, 0.18);
    // Bloom shrinks with the short side down to a floor: a tenth of 1000 would give 1.2, yet the
    // result is held at 2.
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::blackMistParams(withValue(&EffectsState::blackMist, 100), 100).bloomRadius, 2);

    EffectsState h = withValue(&EffectsState::halationAmount, 100);
    h.halationWarmth = 0;
    auto cold = ImageEffectsEngine::halationParams(h, 1000).tint;
    // Only the diagonal of the tint matrix is checked. More warmth lowers green from 0.3 to 0.15
    // and blue from 0.15 to 0.1, which leaves red dominant.
    EXPECT_FLOAT_EQ(cold.r[0], 0.5f);
    EXPECT_FLOAT_EQ(cold.g[1], 0.3f);
    EXPECT_FLOAT_EQ(cold.b[2], 0.15f);
    EXPECT_FLOAT_EQ(cold.a[3], 0.5f);
    h.halationWarmth = 100;
    auto warm = ImageEffectsEngine::halationParams(h, 1000).tint;
    EXPECT_FLOAT_EQ(warm.g[1], 0.15f);
    EXPECT_FLOAT_EQ(warm.b[2], 0.1f);

    // Full fade lifts black to 0.2 and shrinks the lift to nothing at 0.75, so highlights stay
    // put. Amounts outside 0 to 100 are clamped: 250 gives the same curve as 100, and -10 leaves
    // black at 0.
    auto fade = ImageEffectsEngine::fadeCurvePoints(withValue(&EffectsState::fadeAmount, 100));
    const std::array<Point, 5> expected{Point{0, 0.2}, Point{0.25, 0.35}, Point{0.5, 0.55}, Point{0.75, 0.75},
                                        Point{1, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(fade[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(fade[i].y, expected[i].y);
    }
    EXPECT_EQ(ImageEffectsEngine::fadeCurvePoints(withValue(&EffectsState::fadeAmount, 250)), fade);
    auto none = ImageEffectsEngine::fadeCurvePoints(withValue(&EffectsState::fadeAmount, -10));
    EXPECT_EQ(none[0], (Point{0, 0}));

    EXPECT_DOUBLE_EQ(ImageEffectsEngine::grainParams(withValue(&EffectsState::grainSize, 0)).scale, 1);
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::grainParams(withValue(&EffectsState::grainSize, 100)).scale, 2.5);
    auto v = ImageEffectsEngine::vignetteParams(withValue(&EffectsState::vignetteAmount, 100));
    EXPECT_DOUBLE_EQ(v.intensity, 1);
    EXPECT_DOUBLE_EQ(v.radius, 1.25);
    EffectsState v0 = withValue(&EffectsState::vignetteAmount, 100);
    v0.vignetteFeather = 0;
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::vignetteParams(v0).radius, 0.5);
    v0.vignetteFeather = 100;
    EXPECT_DOUBLE_EQ(ImageEffectsEngine::vignetteParams(v0).radius, 2.0);
}

TEST(ImageEffectsEngine, FadeLiftsBlackAsSpecified) {
    auto black = std::make_shared<Rgba8Image>(4, 4);
    for (int i = 0; i < 16; ++i) black->bytes()[4 * i + 3] = 255;
    auto full = render8(ImageEffectsEngine::apply(source(black), withValue(&EffectsState::fadeAmount, 100)));
    EXPECT_EQ(full.pixel(1, 1)[0], 51); // 0.2 of full scale
    auto half = render8(ImageEffectsEngine::apply(source(black), withValue(&EffectsState::fadeAmount, 50)));
    // Half the fade lifts black to 0.1, and 0.1 × 255 = 25.5 rounds up to 26.
    EXPECT_EQ(half.pixel(1, 1)[2], 26);
    // White stays white.
    auto white = std::make_shared<Rgba8Image>(2, 2);
    std::fill(white->bytes().begin(), white->bytes().end(), 255);
    EXPECT_EQ(render8(ImageEffectsEngine::apply(source(white), withValue(&EffectsState::fadeAmount, 100))).pixel(0, 0)[1],
              255);
}

TEST(ImageEffectsEngine, VignetteDarkensCornersAndNotTheCentre) {
    // Odd sides put pixel (50, 30) exactly at the centre, where the falloff must leave the value
    // unchanged.
    auto grey = linearFlat(101, 61, 0.5f, 0.5f, 0.5f);
    EffectsState e = withValue(&EffectsState::vignetteAmount, 100);
    e.vignetteFeather = 0;
    auto strong = renderLinear(ImageEffectsEngine::apply(source(grey), e));
    e.vignetteFeather = 100;
    auto soft = renderLinear(ImageEffectsEngine::apply(source(grey), e));
    EXPECT_NEAR(strong.pixel(50, 30)[0], 0.5f, 1e-5);
    EXPECT_NEAR(soft.pixel(50, 30)[0], 0.5f, 1e-5);
    EXPECT_LT(strong.pixel(0, 0)[0], 0.01f);
    EXPECT_LT(soft.pixel(100, 60)[0], 0.45f);
    EXPECT_GT(soft.pixel(100, 60)[0], strong.pixel(100, 60)[0]);
    // Darkening grows towards the corner along the diagonal.
    for (int i = 1; i <= 30; ++i) EXPECT_LE(soft.pixel(50 + i, 30 + i)[0], soft.pixel(49 + i, 29 + i)[0] + 1e-6);
}

TEST(ImageEffectsEngine, SharpeningRaisesEdgeContrastAndLeavesFlatAreas) {
    auto edge = std::make_shared<LinearImage>(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            float* p = edge->pixel(x, y);
            // The step falls between x = 19 and x = 20, so these two columns show the undershoot
            // and the overshoot.
            p[0] = p[1] = p[2] = x < 20 ? 0.2f : 0.6f;
            p[3] = 1;
        }
    EffectsState e = withValue(&EffectsState::sharpnessAmount, 100);
    e.sharpnessRadius = 100;
    auto out = renderLinear(ImageEffectsEngine::apply(source(edge), e));
    EXPECT_LT(out.pixel(19, 10)[0], 0.2f - 0.01f);
    EXPECT_GT(out.pixel(20, 10)[0], 0.6f + 0.01f);
    EXPECT_NEAR(out.pixel(2, 10)[0], 0.2f, 1e-5);  // far from the edge
    // If the blur counted the area outside the image as black, the border would differ from its
    // blurred copy and be brightened like an edge.
    EXPECT_NEAR(out.pixel(39, 0)[0], 0.6f, 1e-5);  // at the border: no rim
}

TEST(ImageEffectsEngine, BlackMistAndHalationGlowIntoDarkSurroundings) {
    auto spot = linearFlat(120, 80, 0.02f, 0.02f, 0.02f);
    for (int y = 35; y < 45; ++y)
        for (int x = 55; x < 65; ++x) {
            float* p = spot->pixel(x, y);
            p[0] = p[1] = p[2] = 1.0f;
        }
    auto mist = renderLinear(ImageEffectsEngine::apply(source(spot), withValue(&EffectsState::blackMist, 100)));
    EXPECT_GT(mist.pixel(52, 40)[0], 0.05f);      // light spread out of the spot
    EXPECT_NEAR(mist.pixel(2, 2)[0], 0.02f, 2e-3); // far away stays dark
    EffectsState h = withValue(&EffectsState::halationAmount, 100);
    auto halo = renderLinear(ImageEffectsEngine::apply(source(spot), h));
    const float* p = halo.pixel(52, 40);
    EXPECT_GT(p[0], p[1]); // red-orange glow
    EXPECT_GT(p[1], p[2]);
}

TEST(ImageEffectsEngine, GrainIsCentredAndFollowsItsAmount) {
    auto grey = linearFlat(200, 100, 0.2f, 0.2f, 0.2f);
    // Returns the mean and standard deviation of the encoded green channel, the deviation taken
    // from the mean of squares minus the squared mean.
    auto spread = [](const LinearImage& img) {
        double sum = 0, sq = 0;
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                double v = srgb::encode(img.pixel(x, y)[1]);
                sum += v;
                sq += v * v;
                ++n;
            }
        double mean = sum / n;
        return std::pair{mean, std::sqrt(sq / n - mean * mean)};
    };
    auto [mean100, sd100] =
        spread(renderLinear(ImageEffectsEngine::apply(source(grey), withValue(&EffectsState::grainAmount, 100))));
    auto [mean10, sd10] =
        spread(renderLinear(ImageEffectsEngine::apply(source(grey), withValue(&EffectsState::grainAmount, 10))));
    const double base = srgb::encode(0.2f);
    EXPECT_NEAR(mean100, base, 0.01);
    EXPECT_NEAR(mean10, base, 0.005);
    EXPECT_GT(sd100, 0.03);
    EXPECT_NEAR(sd10 / sd100, 0.1, 0.02);
    // Bigger grain is smoother from pixel to pixel.
    EffectsState big = withValue(&EffectsState::grainAmount, 100);
    big.grainSize = 100;
    auto coarse = renderLinear(ImageEffectsEngine::apply(source(grey), big));
    auto fine = renderLinear(ImageEffectsEngine::apply(source(grey), withValue(&EffectsState::grainAmount, 100)));
    auto neighbourDiff = [](const LinearImage& img) {
        double d = 0;
        for (int x = 1; x < img.width(); ++x) d += std::abs(img.pixel(x, 50)[0] - img.pixel(x - 1, 50)[0]);
        return d;
    };
    EXPECT_LT(neighbourDiff(coarse), 0.7 * neighbourDiff(fine));
}

TEST(ImageEffectsEngine, MissingFiltersFallBackAndLog) {
    // Installed before any graph is built, since the messages come from apply and nothing is
    // rendered here.
    LogCapture logs;
    auto in = source(test::testCard(20, 10));
    {
        FilterCatalog::ScopedMissing missing({"CIUnsharpMask", "CIVignette", "CIRandomGenerator"});
        EffectsState e;
        e.sharpnessAmount = 50;
        e.vignetteAmount = 50;
        e.grainAmount = 50;
        // All three amounts are active, yet each effect hands its input on when its filter is
        // absent, so no step is added.
        EXPECT_EQ(ImageEffectsEngine::apply(in, e)->stepNames(), std::vector<std::string>{});
    }
    EXPECT_TRUE(logs.has(log::Level::Error, "CIUnsharpMask unavailable — returning unfiltered image"));
    EXPECT_TRUE(logs.has(log::Level::Error, "CIVignette unavailable — returning unfiltered image"));
    EXPECT_TRUE(logs.has(log::Level::Error, "CIRandomGenerator unavailable — skipping grain"));
    {
        FilterCatalog::ScopedMissing missing({"CIGaussianBlur"});
        auto out = ImageEffectsEngine::apply(in, withValue(&EffectsState::blackMist, 50));
        // The bloom comes first and does not need the blur filter, so it stays while the diffusion
        // is dropped.
        EXPECT_EQ(out->stepNames(), std::vector<std::string>{"CIBloom"});
    }
    EXPECT_TRUE(logs.has(log::Level::Error, "CIGaussianBlur unavailable — returning bloomed image only"));
    {
        FilterCatalog::ScopedMissing missing({"CIColorMatrix"});
        auto out = ImageEffectsEngine::apply(in, withValue(&EffectsState::halationAmount, 50));
        // Halation normally appears as the single step named halation. Without the colour matrix
        // its bloom is left untinted and shows under its own name.
        EXPECT_EQ(out->stepNames(), std::vector<std::string>{"CIBloom"});
    }
    EXPECT_TRUE(logs.has(log::Level::Error, "CIColorMatrix unavailable for halation — returning bloomed only"));
    // Amount 50 halves the full-strength figures: 0.6 becomes 0.3 and 0.18 becomes 0.09. The bloom
    // radius sits at its floor of 2, as the short side is only 10.
    EXPECT_TRUE(
        logs.has(log::Level::Info, "blackMist params bloomR=2.000000 bloomI=0.300000 diffuseR=1.300000 mix=0.090000"));
    EXPECT_TRUE(logs.has(log::Level::Info, "blackMist build s=0.500000 extent=20x10"));
    // Grain was active only in the first block, so this line is written even when the noise
    // generator is missing.
    EXPECT_TRUE(logs.has(log::Level::Info,
                         "grain a=50.000000 s=0.000000 r=50.000000 totalScale=1.000000 contrast=1.250000"));
}

} // namespace
} // namespace zarid
