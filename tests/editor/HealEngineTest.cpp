// The heal engine: the Poisson fill against a plain reference of its
// formula, the feather, edge cases of the blend, and the source search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "editor/HealEngine.hpp"

using namespace zarid;

namespace {

// The seed alone decides the noise, so two calls with equal arguments give equal images.
// EmptyListReturnsTheSameImage relies on this to rebuild its input for comparison.
Rgba8Image noiseImage(int w, int h, unsigned seed) {
    Rgba8Image img(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            // Smooth structure plus noise, so gradients mean something.
            const double base = 120 + 60 * std::sin(x * 0.11) * std::cos(y * 0.07);
            // The base lies in 60 ... 180, the channel adds up to 20 and the noise is -10 ... 10,
            // so values stay within 50 ... 210 and are not flattened by the clamp. The remainder
            // is turned into an int before 10 is subtracted, because in unsigned arithmetic it
            // would wrap around.
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(base + c * 10 + int(rng() % 21) - 10, 0.0, 255.0));
            p[3] = 255;
        }
    return img;
}

Rgba8Image uniformImage(int w, int h, std::uint8_t v) {
    Rgba8Image img(w, h);
    for (auto& b : img.bytes()) b = v;
    return img;
}

HealSpot spot(Point c, double r, Point s, double opacity = 1) { return HealSpot{c, r, s, opacity, Uuid::random()}; }

// The fill exactly as written: rows top to bottom, columns left to right,
// channels one after the other, in place.
void referenceBlend(const HealSpot& sp, Rgba8Image& img) {
    // A NaN opacity passes through the clamp unchanged, and the negated comparison on the next
    // line then catches it together with zero and negative values.
    const float p = std::clamp(float(sp.opacity), 0.0f, 1.0f);
    if (!(p > 0)) return;
    const int R = int(std::ceil(sp.radius));
    const float r = float(sp.radius), r2 = r * r;
    // The disc is centred on a whole pixel. The source centre is rounded on its own before the
    // difference is taken, so the offset is whole too and source pixels are read without
    // interpolation.
    const int cx = int(std::round(sp.center.x)), cy = int(std::round(sp.center.y));
    const int dx = int(std::round(sp.sourceCenter.x)) - cx, dy = int(std::round(sp.sourceCenter.y)) - cy;
    // The grid holds the disc plus a margin of one pixel on each side: radius 17.5 gives R = 18
    // and N = 39, with u and v running from -19 to 19. Channels are stored as separate planes,
    // channel c starting at c * N * N.
    const int N = 2 * R + 3, W = img.width(), H = img.height();
    std::vector<float> src(3 * N * N), tgt(3 * N * N), sol;
    std::vector<int> mask(N * N);
    auto in = [&](int u, int v) { return float(u * u + v * v) <= r2; };
    for (int gy = 0; gy < N; ++gy)
        for (int gx = 0; gx < N; ++gx) {
            const int u = gx - (R + 1), v = gy - (R + 1);
            // Reads beyond the photo repeat its nearest edge pixel, so a spot that hangs over the
            // border still has a full grid to solve on.
            const std::uint8_t* t = img.pixel(std::clamp(cx + u, 0, W - 1), std::clamp(cy + v, 0, H - 1));
            const std::uint8_t* s = img.pixel(std::clamp(cx + u + dx, 0, W - 1), std::clamp(cy + v + dy, 0, H - 1));
            for (int c = 0; c < 3; ++c) {
                tgt[c * N * N + gy * N + gx] = HealEngine::srgbToLinear(t[c]);
                src[c * N * N + gy * N + gx] = HealEngine::srgbToLinear(s[c]);
            }
            // 0 is outside the disc, 1 is inside with four neighbours inside, and 2 is the rim.
            // With radius 10, (9, 0) is a 1, while (10, 0) is a 2 because (11, 0) falls outside.
            // Only the 1s are solved; the rim stays fixed and ties the fill to its surroundings.
            mask[gy * N + gx] = !in(u, v) ? 0 : (in(u - 1, v) && in(u + 1, v) && in(u, v - 1) && in(u, v + 1)) ? 1 : 2;
        }
    // Starting from the target gives the rim its final values, since the solver skips it, and
    // gives the interior a first guess.
    sol = tgt;
    for (int it = 0; it < 200; ++it) {
        // The largest change is taken over the three channels together, so a channel that has
        // settled keeps iterating until the slowest one has too. Stopping them separately would
        // change the last bits of the result.
        float maxd = 0;
        for (int c = 0; c < 3; ++c) {
            float* s = sol.data() + c * N * N;
            const float* g = src.data() + c * N * N;
            for (int y = 1; y < N - 1; ++y)
                for (int x = 1; x < N - 1; ++x) {
                    const int i = y * N + x;
                    if (mask[i] != 1) continue;
                    // This is the value at which the pixel's difference from its four neighbours
                    // equals the same difference in the source. Neighbours above and to the left
                    // already hold this pass's values, so the scan order affects the result. The
                    // order of the float additions matters as well, because the test compares
                    // without tolerance.
                    const float q = (s[i - 1] + s[i + 1] + s[i - N] + s[i + N] +
                                     (4 * g[i] - g[i - 1] - g[i + 1] - g[i - N] - g[i + N])) * 0.25f;
                    // Over-relaxation: the pixel moves 1.7 times the way to its new value, which
                    // settles in fewer passes than a plain step. The scheme needs a factor below 2
                    // to converge. The stopping test looks at this enlarged change.
                    const float d = (q - s[i]) * 1.7f;
                    s[i] += d;
                    maxd = std::max(maxd, std::fabs(d));
                }
        }
        if (maxd < 0.0019607844f) break;
    }
    for (int gy = 0; gy < N; ++gy)
        for (int gx = 0; gx < N; ++gx) {
            // Rim pixels are written as well, but there the solution equals the target, so the mix
            // gives back their own colour whatever the weight.
            if (!mask[gy * N + gx]) continue;
            const int u = gx - (R + 1), v = gy - (R + 1);
            // The distance is measured from the rounded centre, while the radius keeps its
            // fraction. Opacity is already part of the weight and must not be applied again in the
            // mix.
            const float w = HealEngine::featherWeight(std::sqrt(float(u * u + v * v)), r, p);
            if (w < 0.0001f) continue;
            const int x = cx + u, y = cy + v;
            // Pixels beyond the photo took part in the solution through the clamped reads, but
            // they have no place to be stored.
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            for (int c = 0; c < 3; ++c) {
                // The mix is made in linear light; the result goes back to the sRGB curve just
                // before it is rounded to a byte. Alpha is left as it was.
                const float l = std::clamp(sol[c * N * N + gy * N + gx] * w + tgt[c * N * N + gy * N + gx] * (1 - w), 0.0f, 1.0f);
                img.pixel(x, y)[c] = std::uint8_t(std::clamp(std::lround(HealEngine::linearToSrgb(l) * 255.0f), 0L, 255L));
            }
        }
}

// Gives the largest difference in one colour channel; alpha is not compared. Both images must have
// the same size, because the loops follow the first one.
int maxDifference(const Rgba8Image& a, const Rgba8Image& b) {
    int m = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c])));
    return m;
}

} // namespace

TEST(HealEngineBlend, MatchesThePlainFormulaBitForBit) {
    // Radii with and without a fraction, spots overlapping each other and the
    // image's edges; each spot reads what the one before it left.
    const std::vector<HealSpot> spots = {spot({60, 50}, 17.5, {100, 62}), spot({70, 55}, 9, {30, 20}, 0.6),
                                         spot({3, 4}, 12, {50, 80}), spot({118, 95}, 23.2, {40, 40}, 0.9)};
    const Rgba8Image original = noiseImage(120, 100, 7);
    Rgba8Image expected = original;
    // Both sides must apply the spots in list order and in place. The second spot overlaps the
    // first, so another order would feed it different pixels.
    for (const auto& s : spots) referenceBlend(s, expected);
    Rgba8Image actual = original;
    HealEngine::blendSpots(spots, actual.mutableView());
    EXPECT_EQ(actual, expected);
    // Without this the test would also pass if neither side changed a pixel.
    EXPECT_GT(maxDifference(actual, original), 10);
}

TEST(HealEngineBlend, EmptyListReturnsTheSameImage) {
    auto img = std::make_shared<const Rgba8Image>(noiseImage(10, 10, 1));
    // This compares pointers: with no spots the caller gets the same object back, not an equal
    // copy.
    EXPECT_EQ(HealEngine::applyHealSpots({}, img), img);
    auto healed = HealEngine::applyHealSpots({spot({5, 5}, 3, {2, 2})}, img);
    ASSERT_TRUE(healed);
    EXPECT_NE(healed, img);
    EXPECT_EQ(img->bytes(), noiseImage(10, 10, 1).bytes()); // the input is not touched
}

TEST(HealEngineBlend, OpacityAndRadiusEdgeCases) {
    const Rgba8Image original = noiseImage(80, 80, 3);
    // None of these counts as a positive opacity, NaN included, so the image must come back byte
    // for byte.
    for (double opacity : {0.0, -0.5, std::nan("")}) {
        Rgba8Image img = original;
        HealEngine::blendSpot(spot({40, 40}, 10, {20, 20}, opacity), img.mutableView());
        EXPECT_EQ(img, original) << opacity;
    }
    // A radius that is not a finite positive number has to be refused before a grid is sized from
    // it.
    for (double radius : {0.0, -3.0, std::nan(""), double(INFINITY)}) {
        Rgba8Image img = original;
        HealEngine::blendSpot(spot({40, 40}, radius, {20, 20}), img.mutableView());
        EXPECT_EQ(img, original) << radius;
    }
    Rgba8Image full = original, over = original;
    HealEngine::blendSpot(spot({40, 40}, 10, {20, 20}, 1), full.mutableView());
    // Opacity above 1 is clamped, so 3.5 must give exactly what 1 gives.
    HealEngine::blendSpot(spot({40, 40}, 10, {20, 20}, 3.5), over.mutableView());
    EXPECT_EQ(over, full);
    EXPECT_NE(full, original);
}

// Both centres round to (45, 45), so the offset is zero and the source has the target's own
// gradients. The starting guess then already solves the equation, and the tolerance of 1 covers
// rounding on the way through linear light.
TEST(HealEngineBlend, SourceAtItsOwnCentreKeepsThePixels) {
    const Rgba8Image original = noiseImage(90, 90, 11);
    Rgba8Image img = original;
    HealEngine::blendSpot(spot({45.4, 44.6}, 20, {45, 45}), img.mutableView());
    EXPECT_LE(maxDifference(img, original), 1);
}

TEST(HealEngineBlend, RampHealsIntoTheSameRamp) {
    // A ramp in linear light with a dark blot; healing the blot from a clean
    // part of the ramp gives the ramp back.
    Rgba8Image ramp(120, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const float lin = 0.05f + 0.8f * float(x) / 119.0f;
            const auto code = std::uint8_t(std::lround(HealEngine::linearToSrgb(lin) * 255));
            std::uint8_t* p = ramp.pixel(x, y);
            p[0] = p[1] = p[2] = code;
            p[3] = 255;
        }
    Rgba8Image blotted = ramp;
    // The blot's farthest corner is about 7.07 pixels from the centre, within 60 % of the radius
    // (7.2), where the feather still has full weight. Farther out, some of the dark would be mixed
    // back in. The rim at 12 pixels lies on clean ramp, and the source disc around x = 90 does not
    // touch the blot.
    for (int y = 25; y < 35; ++y)
        for (int x = 55; x < 65; ++x) blotted.pixel(x, y)[0] = blotted.pixel(x, y)[1] = blotted.pixel(x, y)[2] = 10;
    HealEngine::blendSpot(spot({60, 30}, 12, {90, 30}), blotted.mutableView());
    EXPECT_LE(maxDifference(blotted, ramp), 2);
}

TEST(HealEngineBlend, CornerSpotChangesOnlyTheQuarterDiscInside) {
    const Rgba8Image original = noiseImage(60, 60, 5);
    Rgba8Image img = original;
    HealEngine::blendSpot(spot({0, 0}, 10, {30, 30}), img.mutableView());
    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool differs = std::memcmp(img.pixel(x, y), original.pixel(x, y), 3) != 0;
            // A distance of exactly 10 belongs to the unchanged part, because the feather has
            // reached 0 there.
            if (x * x + y * y >= 100) {
                EXPECT_FALSE(differs) << x << "," << y;
            }
            changed += differs;
        }
    // 86 pixels of the photo lie closer than 10 to the corner. The bound is lower because the
    // outer ones get small weights and may round back to their old value.
    EXPECT_GT(changed, 40);
}

// With radius 10 the weight is full up to 6, passes one half at 8 and ends at 0 at the radius.
// Opacity scales the result: 0.5 * 0.5 = 0.25.
TEST(HealEngineBlend, FeatherWeights) {
    EXPECT_FLOAT_EQ(HealEngine::featherWeight(0, 10, 1), 1);
    EXPECT_FLOAT_EQ(HealEngine::featherWeight(6, 10, 1), 1);
    EXPECT_NEAR(HealEngine::featherWeight(8, 10, 1), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(HealEngine::featherWeight(10, 10, 1), 0);
    EXPECT_NEAR(HealEngine::featherWeight(8, 10, 0.5f), 0.25, 1e-6);
}

TEST(HealEngineColour, ConversionsFollowTheSrgbCurveAndLab) {
    EXPECT_FLOAT_EQ(HealEngine::srgbToLinear(0), 0);
    EXPECT_FLOAT_EQ(HealEngine::srgbToLinear(255), 1);
    // 10 / 255 is about 0.039, below the point where the sRGB curve turns from a straight line
    // into a power, so plain division by 12.92 applies.
    EXPECT_NEAR(HealEngine::srgbToLinear(10), 10 / 255.0 / 12.92, 1e-7);
    // linearToSrgb returns a fraction from 0 to 1, not a byte; callers multiply by 255 themselves.
    EXPECT_NEAR(HealEngine::linearToSrgb(0.2140f), 0.5, 1e-3);
    const auto white = HealEngine::srgbToLab(255, 255, 255);
    // Zero a and b for white show that the Lab reference white is that of sRGB, so greys carry no
    // tint.
    EXPECT_NEAR(white.L, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-2);
    EXPECT_NEAR(white.b, 0, 1e-2);
    const auto red = HealEngine::srgbToLab(255, 0, 0);
    EXPECT_NEAR(red.L, 53.24, 0.05);
    EXPECT_NEAR(red.a, 80.09, 0.1);
    EXPECT_NEAR(red.b, 67.20, 0.1);
}

// On a uniform image every candidate would score alike, so an empty result comes from the radius
// or the target position and not from a poor match.
TEST(HealEngineSearch, RadiusBelowOneFindsNothing) {
    const Rgba8Image img = uniformImage(200, 200, 128);
    EXPECT_FALSE(HealEngine::findBestSourcePatch(img.view(), nullptr, {100, 100}, 0.9));
    EXPECT_FALSE(HealEngine::findBestSourcePatch(img.view(), nullptr, {100, 100}, std::nan("")));
    EXPECT_FALSE(HealEngine::findBestSourcePatch(img.view(), nullptr, {500, 100}, 10)); // crop empty
}

TEST(HealEngineSearch, TiesGoToTheUpperLeftAtTheReach) {
    // Every candidate scores 0: the first in scan order wins, which is the
    // top of the reach straight above the target (3 Ri away).
    const Rgba8Image img = uniformImage(400, 400, 128);
    EXPECT_EQ(HealEngine::findBestSourcePatch(img.view(), nullptr, {200, 200}, 10), (Point{200, 170}));
    // Centre and radius are cut to whole numbers, not rounded: 200.7 becomes 200 and 30.6 becomes
    // 30, which gives 200 - 3 * 30 = 110. Rounding would give (201, 107).
    EXPECT_EQ(HealEngine::findBestSourcePatch(img.view(), nullptr, {200.7, 200.2}, 30.6), (Point{200, 110}));
}

TEST(HealEngineSearch, FindsTheMatchingRing) {
    // Grey image with a red ring around the target and one red ring around
    // the candidate 18 pixels to the right (on the step-3 grid).
    Rgba8Image img = uniformImage(200, 200, 128);
    const auto paintRing = [&](int cx, int cy) {
        for (int y = cy - 10; y <= cy + 10; ++y)
            for (int x = cx - 10; x <= cx + 10; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // The ring covers distances above 5 and up to 10, leaving the core grey. The two
                // rings overlap from x = 108 to 110, which does no harm because both paint the
                // same colour.
                if (d2 > 25 && d2 <= 100) {
                    img.pixel(x, y)[0] = 220;
                    img.pixel(x, y)[1] = 30;
                }
            }
    };
    paintRing(100, 100);
    paintRing(118, 100);
    EXPECT_EQ(HealEngine::findBestSourcePatch(img.view(), nullptr, {100, 100}, 10), (Point{118, 100}));
}

TEST(HealEngineSearch, SkinMaskGatesTheCandidates) {
    const Rgba8Image img = uniformImage(200, 200, 128);
    FaceSkinMask zero{200, 200, std::vector<std::uint8_t>(200 * 200, 0)};
    // With no skin in the mask the search returns nothing; it does not fall back to ignoring the
    // mask.
    EXPECT_FALSE(HealEngine::findBestSourcePatch(img.view(), &zero, {100, 100}, 10));

    // A mask smaller than the image: candidates that map outside it are never chosen.
    FaceSkinMask small{100, 100, std::vector<std::uint8_t>(100 * 100, 255)};
    // Mask and image are matched pixel for pixel, without scaling. The top of the reach, (100,
    // 70), is just outside a mask of width 100. In the next row, 27 above the target, the circle
    // of 30 allows 13 pixels sideways, so the leftmost grid point is 12 to the left: (88, 73).
    EXPECT_EQ(HealEngine::findBestSourcePatch(img.view(), &small, {100, 100}, 10), (Point{88, 73}));

    // Only values of at least 128 count.
    FaceSkinMask half{200, 200, std::vector<std::uint8_t>(200 * 200, 127)};
    // This pixel is the bottom of the reach, 30 below the target, and so the last candidate in
    // scan order. It can win only if the others, at 127, are refused.
    half.pixels[std::size_t(130) * 200 + 100] = 128;
    EXPECT_EQ(HealEngine::findBestSourcePatch(img.view(), &half, {100, 100}, 10), (Point{100, 130}));
}
