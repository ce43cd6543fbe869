/*
 * Checks how a LevelsState becomes a chain of steps named after Core Image filters, and what those
 * steps do to pixels. The mapping functions are tested on their own, apply is tested through step
 * names and parameters, and the effect of the sliders is read from small rendered ramps and flat
 * patches. The ramps are linear, but contrast, the tone curves and the manual curve work on
 * sRGB-encoded values, so those tests encode before comparing. Exposure and white balance are
 * compared in linear light.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/FilterCatalog.hpp"
#include "editor/FilterKernels.hpp"
#include "editor/ImageLevelsEngine.hpp"
#include "editor/SrgbTransfer.hpp"
#include "RenderTestImages.hpp"

namespace zarid {
namespace {

using test::linearFlat;
using test::linearRamp;
using test::renderLinear;
using test::source;

// Changes one field of a default state, so at most one slider is active and its effect can be read
// alone. Out-of-range values pass through to test clamping.
LevelsState withValue(double LevelsState::*field, double value) {
    LevelsState l;
    l.*field = value;
    return l;
}

TEST(ImageLevelsEngine, UnmodifiedStateReturnsTheSameNode) {
    auto in = source(linearRamp(8, 2));
    LevelsState l;
    // Both values lie within the dead band around 0, whose limit of 0.001 still counts as off.
    l.exposure = 0.001;
    l.temperature = -0.0009;
    l.manualCurve = {{0, 0}, {0.25, 0.25}, {0.5, 0.5}}; // a leading part of the identity
    EXPECT_EQ(ImageLevelsEngine::apply(in, l), in);
}

TEST(ImageLevelsEngine, StepsRunInChainOrderAndOnlyWhenActive) {
    auto in = source(linearRamp(8, 2));
    LevelsState l;
    l.temperature = 0.0005; // below the threshold: no white balance
    l.exposure = 1;
    l.saturation = 10;
    // Negative highlights go to the highlight filter as 1 - 0.5 = 0.5, while negative shadows go
    // to the tone curve and lower its quarter point from 0.25 to 0.2. That is why the filter's
    // shadow value is 0 and the curve's 0.75 point does not move.
    l.highlights = -50;
    l.shadows = -50;
    l.whites = 20;
    l.vibrance = 30;
    l.manualCurve = {{0, 0}, {0.5, 0.6}, {1, 1}};
    auto out = ImageLevelsEngine::apply(in, l);
    // The first CIToneCurve comes from highlights and shadows, the second from whites and blacks;
    // the manual curve follows as CIColorCurves.
    EXPECT_EQ(out->stepNames(), (std::vector<std::string>{"CIExposureAdjust", "CIColorControls",
                                                          "CIHighlightShadowAdjust", "CIToneCurve", "CIToneCurve",
                                                          "CIColorCurves", "CIVibrance"}));
    auto steps = out->steps();
    EXPECT_EQ(steps[2]->stepParameters(), (std::vector<double>{0.5, 0.0}));
    // Step 3c: quarter point (0.25, 0.2), three-quarter point (0.75, 0.75).
    EXPECT_EQ(steps[3]->stepParameters(), (std::vector<double>{0, 0, 0.25, 0.2, 0.5, 0.5, 0.75, 0.75, 1, 1}));
}

TEST(ImageLevelsEngine, ParameterMappings) {
    // The scale is even in a million over kelvin, not in kelvin: 4467.35 K is 223.85 and 11926.61
    // K is 83.85, each 70 away from the 153.85 of 6500 K. A slider of 250 is held at 100.
    EXPECT_NEAR(ImageLevelsEngine::whiteBalanceTarget(withValue(&LevelsState::temperature, 100)).x, 4467.35, 0.01);
    EXPECT_NEAR(ImageLevelsEngine::whiteBalanceTarget(withValue(&LevelsState::temperature, 250)).x, 4467.35, 0.01);
    EXPECT_NEAR(ImageLevelsEngine::whiteBalanceTarget(withValue(&LevelsState::temperature, -100)).x, 11926.61, 0.01);
    EXPECT_DOUBLE_EQ(ImageLevelsEngine::whiteBalanceTarget(withValue(&LevelsState::tint, -100)).y, -50);
    EXPECT_DOUBLE_EQ(ImageLevelsEngine::colorControlsContrast(withValue(&LevelsState::contrast, -100)), 0.5);
    EXPECT_DOUBLE_EQ(ImageLevelsEngine::colorControlsContrast(withValue(&LevelsState::contrast, 100)), 1.5);
    // Saturation -100 is a factor of 0, and lower values are held there because a negative factor
    // would invert the colours.
    EXPECT_DOUBLE_EQ(ImageLevelsEngine::colorControlsSaturation(withValue(&LevelsState::saturation, -100)), 0);
    EXPECT_DOUBLE_EQ(ImageLevelsEngine::colorControlsSaturation(withValue(&LevelsState::saturation, -150)), 0);

    auto hs = ImageLevelsEngine::highlightsShadowsCurvePoints(withValue(&LevelsState::highlights, 100));
    EXPECT_DOUBLE_EQ(hs[3].y, 0.85);
    auto blacks = ImageLevelsEngine::whitesBlacksCurvePoints(withValue(&LevelsState::blacks, 100));
    // Full blacks move the black end by 0.15 and the quarter point by 0.1; whites do the same at
    // the other end. Outputs are held at 1, so whites above 0 cannot lift the white end.
    EXPECT_DOUBLE_EQ(blacks[0].y, 0.15);
    EXPECT_DOUBLE_EQ(blacks[1].y, 0.35);
    auto whites = ImageLevelsEngine::whitesBlacksCurvePoints(withValue(&LevelsState::whites, -100));
    EXPECT_DOUBLE_EQ(whites[3].y, 0.65);
    EXPECT_DOUBLE_EQ(whites[4].y, 0.85);
    auto strongWhites = ImageLevelsEngine::whitesBlacksCurvePoints(withValue(&LevelsState::whites, 300));
    EXPECT_DOUBLE_EQ(strongWhites[4].y, 1.0); // clamped

    // Highlights +100 alone runs only the tone curve.
    auto only3c = ImageLevelsEngine::apply(source(linearRamp(4, 1)), withValue(&LevelsState::highlights, 100));
    EXPECT_EQ(only3c->stepNames(), std::vector<std::string>{"CIToneCurve"});
    // Exposure is passed as it is.
    auto ev = ImageLevelsEngine::apply(source(linearRamp(4, 1)), withValue(&LevelsState::exposure, 3));
    EXPECT_EQ(ev->steps()[0]->stepParameters(), std::vector<double>{3.0});
}

TEST(ImageLevelsEngine, ExposurePlusOneDoublesLinearValues) {
    auto ramp = linearRamp(33, 3);
    auto out = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::exposure, 1)));
    for (int x = 0; x < 33; ++x) {
        // One stop doubles the light, and the brightest pixel reaches 2.0, so values over 1 must
        // not be clipped.
        EXPECT_FLOAT_EQ(out.pixel(x, 1)[0], 2 * ramp->pixel(x, 1)[0]);
        EXPECT_FLOAT_EQ(out.pixel(x, 1)[3], 1.0f);
    }
    auto minus = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::exposure, -2)));
    EXPECT_FLOAT_EQ(minus.pixel(32, 0)[1], 0.25f);
}

TEST(ImageLevelsEngine, SaturationMinus100GivesGrey) {
    auto patch = linearFlat(4, 4, 0.8f, 0.1f, 0.3f);
    auto out = renderLinear(ImageLevelsEngine::apply(source(patch), withValue(&LevelsState::saturation, -100)));
    const float* p = out.pixel(2, 2);
    EXPECT_NEAR(p[0], p[1], 1e-5);
    EXPECT_NEAR(p[1], p[2], 1e-5);
    // Rules out black, which would also have equal channels.
    EXPECT_GT(p[0], 0.05f);
}

TEST(ImageLevelsEngine, ContrastPivotsAboutMidGrey) {
    auto ramp = linearRamp(256, 1);
    auto up = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::contrast, 100)));
    auto down = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::contrast, -100)));
    auto enc = [](float v) { return srgb::encode(v); };
    // Mid-grey (encoded 0.5) stays; encoded distances from it scale by 1.5 / 0.5.
    for (int x : {20, 60, 200, 240}) {
        float e = enc(ramp->pixel(x, 0)[0]);
        // An encoded 0.7 goes to 0.8 at +100 and to 0.6 at -100. At x = 240 the raised value is
        // about 1.21, so the step must not clip.
        EXPECT_NEAR(enc(up.pixel(x, 0)[0]) - 0.5f, 1.5f * (e - 0.5f), 1e-4);
        EXPECT_NEAR(enc(down.pixel(x, 0)[0]) - 0.5f, 0.5f * (e - 0.5f), 1e-4);
    }
}

TEST(ImageLevelsEngine, WhiteBalanceWarmsForPositiveTemperatureAndKeepsLuminance) {
    auto grey = linearFlat(2, 2, 0.18f, 0.18f, 0.18f);
    auto warm = renderLinear(ImageLevelsEngine::apply(source(grey), withValue(&LevelsState::temperature, 100)));
    auto cool = renderLinear(ImageLevelsEngine::apply(source(grey), withValue(&LevelsState::temperature, -100)));
    const float* w = warm.pixel(0, 0);
    const float* c = cool.pixel(0, 0);
    EXPECT_GT(w[0], 0.18f * 1.1f);
    EXPECT_LT(w[2], 0.18f * 0.8f);
    EXPECT_LT(c[0], 0.18f);
    EXPECT_GT(c[2], 0.18f);
    // White balance shifts the channel ratios but keeps the luma, so a warmer picture is not a
    // brighter one.
    EXPECT_NEAR(filters::luma(w), 0.18f, 1e-4);
    // Positive tint turns towards magenta: green falls against red and blue.
    auto magenta = renderLinear(ImageLevelsEngine::apply(source(grey), withValue(&LevelsState::tint, 100)));
    const float* m = magenta.pixel(0, 0);
    EXPECT_LT(m[1], m[0]);
    EXPECT_LT(m[1], m[2]);
}

TEST(ImageLevelsEngine, HighlightsAndShadowsMoveTheirTonesAndKeepBlackAndWhite) {
    auto ramp = linearRamp(256, 1);
    auto enc = [](const LinearImage& img, int x) { return srgb::encode(img.pixel(x, 0)[0]); };
    // Lowered and raised highlights take different steps in the chain, so both directions are
    // rendered.
    auto darker = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::highlights, -100)));
    auto lifted = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::shadows, 100)));
    auto brighter = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::highlights, 100)));
    // x = 115 is about encoded 0.72, x = 12 about encoded 0.22.
    EXPECT_LT(enc(darker, 115), enc(*ramp, 115) - 0.1f);
    EXPECT_GT(enc(lifted, 12), enc(*ramp, 12) + 0.1f);
    EXPECT_GT(enc(brighter, 115), enc(*ramp, 115) + 0.03f);
    for (const LinearImage* img : {&darker, &lifted, &brighter}) {
        EXPECT_NEAR(img->pixel(0, 0)[0], 0.0f, 1e-6);
        EXPECT_NEAR(img->pixel(255, 0)[0], 1.0f, 1e-5);
    }
}

TEST(ImageLevelsEngine, BlacksLiftTheBlackPointAndWhitesLowerTheWhitePoint) {
    auto ramp = linearRamp(64, 1);
    auto blacks = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::blacks, 100)));
    auto whites = renderLinear(ImageLevelsEngine::apply(source(ramp), withValue(&LevelsState::whites, -100)));
    // The ramp starts at 0 and ends at 1, so its end pixels read the first and last curve outputs
    // directly.
    EXPECT_NEAR(srgb::encode(blacks.pixel(0, 0)[0]), 0.15f, 1e-4);
    EXPECT_NEAR(srgb::encode(whites.pixel(63, 0)[0]), 0.85f, 1e-4);
}

TEST(ImageLevelsEngine, ManualCurveTableSamplesTheSpline) {
    // A single point maps every input to its y.
    auto single = ImageLevelsEngine::manualCurveTable({{0.5, 0.8}});
    ASSERT_EQ(single.size(), 768u);
    EXPECT_TRUE(std::all_of(single.begin(), single.end(), [](float v) { return v == 0.8f; }));

    // Held end values outside the points; each sample written three times.
    auto held = ImageLevelsEngine::manualCurveTable({{0.2, 0.1}, {0.5, 0.5}, {0.8, 0.9}});
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(held[3 * j], held[3 * j + 1]);
        EXPECT_EQ(held[3 * j], held[3 * j + 2]);
        // The first point falls on sample 0.2 × 255 = 51 and the last on 0.8 × 255 = 204, so
        // samples strictly outside that range must hold the end values.
        if (j < 51) {
            EXPECT_FLOAT_EQ(held[3 * j], 0.1f) << j;
        }
        if (j > 204) {
            EXPECT_FLOAT_EQ(held[3 * j], 0.9f) << j;
        }
    }
    // Unsorted points give the sorted curve's table.
    EXPECT_EQ(ImageLevelsEngine::manualCurveTable({{1, 1}, {0, 0}, {0.4, 0.7}}),
              ImageLevelsEngine::manualCurveTable({{0, 0}, {0.4, 0.7}, {1, 1}}));
    // Monotone points give a monotone table within 0 ... 1.
    auto steep = ImageLevelsEngine::manualCurveTable({{0, 0}, {0.1, 0.9}, {0.2, 0.95}, {1, 1}});
    // A plain cubic spline could overshoot after the steep rise to 0.9 and dip again; the curve
    // used must not.
    for (int j = 1; j < 256; ++j) EXPECT_GE(steep[3 * j], steep[3 * (j - 1)]) << j;
    EXPECT_LE(*std::max_element(steep.begin(), steep.end()), 1.0f);
    // Two points at one x still give finite samples in range.
    auto step = ImageLevelsEngine::manualCurveTable({{0, 0}, {0.5, 0.2}, {0.5, 0.9}, {1, 1}});
    // A zero-width segment could divide by zero. NaN fails both comparisons, so this also catches
    // non-finite samples.
    EXPECT_TRUE(std::all_of(step.begin(), step.end(), [](float v) { return v >= 0 && v <= 1; }));
}

TEST(ImageLevelsEngine, ManualCurveAppliesToSrgbEncodedValues) {
    LevelsState l;
    l.manualCurve = {{0, 1}, {1, 0}}; // inversion
    auto ramp = linearRamp(16, 1);
    auto out = renderLinear(ImageLevelsEngine::apply(source(ramp), l));
    for (int x = 0; x < 16; ++x)
        EXPECT_NEAR(srgb::encode(out.pixel(x, 0)[0]), 1 - srgb::encode(ramp->pixel(x, 0)[0]), 2e-3) << x;
}

TEST(ImageLevelsEngine, VibranceFavoursDullColours) {
    auto dull = linearFlat(1, 1, 0.30f, 0.25f, 0.22f);
    auto vivid = linearFlat(1, 1, 0.9f, 0.05f, 0.02f);
    // Takes encoded red minus blue as a measure of colourfulness; the gain is that spread after
    // vibrance over the spread before.
    auto spread = [](const LinearImage& img) {
        const float* p = img.pixel(0, 0);
        return srgb::encode(p[0]) - srgb::encode(p[2]);
    };
    auto l = withValue(&LevelsState::vibrance, 100);
    LinearImage dullIn = renderLinear(source(dull)), vividIn = renderLinear(source(vivid));
    float dullGain = spread(renderLinear(ImageLevelsEngine::apply(source(dull), l))) / spread(dullIn);
    float vividGain = spread(renderLinear(ImageLevelsEngine::apply(source(vivid), l))) / spread(vividIn);
    EXPECT_GT(dullGain, 1.5f);
    EXPECT_LT(vividGain, 1.2f);
}

TEST(ImageLevelsEngine, MissingFilterPassesItsInputThrough) {
    FilterCatalog::ScopedMissing missing({"CIExposureAdjust"});
    LevelsState l;
    l.exposure = 1;
    l.contrast = 20;
    auto out = ImageLevelsEngine::apply(source(linearRamp(4, 1)), l);
    // The missing step is left out and contrast still runs on the unexposed image.
    EXPECT_EQ(out->stepNames(), std::vector<std::string>{"CIColorControls"});
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(ImageLevelsEngine, ConsecutiveCurvesRenderAsTheirComposition) {
    LevelsState l;
    l.highlights = 60;
    l.whites = -40;
    l.manualCurve = {{0, 0.05}, {0.4, 0.5}, {1, 0.95}};
    auto ramp = test::linearRamp(256, 1);
    auto node = ImageLevelsEngine::apply(test::source(ramp), l);
    // Stops here on a mismatch, because the loop below dereferences the pixel step of every node
    // in the chain.
    ASSERT_EQ(node->stepNames(), (std::vector<std::string>{"CIToneCurve", "CIToneCurve", "CIColorCurves"}));
    auto out = test::renderLinear(node);
    for (int x = 0; x < 256; ++x) {
        float v = srgb::encode(ramp->pixel(x, 0)[0]);
        // Feeds each step's output to the next in chain order, since curves do not commute in
        // general. The render must match this however it evaluates the three steps.
        for (const RenderImage* step : node->steps()) v = step->pixelStep()->mapChannel(0, v);
        EXPECT_NEAR(srgb::encode(out.pixel(x, 0)[0]), v, 1e-4) << x;
    }
}

} // namespace
} // namespace zarid
