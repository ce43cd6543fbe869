// Tone-curve spline, memory-scaled budgets, file URLs,
// checked integer conversion and the shared sRGB profile.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <thread>
#include <vector>

#include "core/FileUrl.hpp"
#include "core/MemoryScaledBudget.hpp"
#include "core/SafeIntegers.hpp"
#include "editor/SrgbColorSpace.hpp"
#include "editor/ToneCurve.hpp"

using namespace zarid;

namespace {
// The ull suffix makes multiples such as 64 * kGiB, which is 2^36, 64-bit products instead of
// overflowing int.
constexpr std::uint64_t kGiB = 1ull << 30;
}

TEST(ToneCurve, IdentityAndEnds) {
    const CurveSpline s = splitCurvePoints({{1, 1}, {0, 0}, {0.5, 0.5}, {0.25, 0.25}, {0.75, 0.75}});
    EXPECT_EQ(s.xs, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    for (double x = 0; x <= 1; x += 0.05) EXPECT_NEAR(interpolateCurve(s, x), x, 1e-12);
    EXPECT_EQ(interpolateCurve(s, -1), 0);
    EXPECT_EQ(interpolateCurve(s, 2), 1);
    // With no points the input comes back unchanged; a single point makes the curve constant, so
    // 0.3 gives that point's 0.7.
    EXPECT_EQ(interpolateCurve({}, {}, {}, 0.3), 0.3);
    EXPECT_EQ(interpolateCurve({0.5}, {0.7}, {0}, 0.3), 0.7);
    EXPECT_EQ(curveTangents({0.5}, {0.7}), (std::vector<double>{0}));
}

TEST(ToneCurve, MonotoneBetweenPoints) {
    // An S curve with a flat stretch: no overshoot, never decreasing.
    const CurveSpline s = splitCurvePoints({{0, 0}, {0.3, 0.1}, {0.5, 0.1}, {0.7, 0.9}, {1, 1}});
    double previous = -1;
    for (int j = 0; j <= 255; ++j) {
        const double v = interpolateCurve(s, j / 255.0);
        EXPECT_GE(v, previous - 1e-12);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        previous = v;
    }
    EXPECT_NEAR(interpolateCurve(s, 0.4), 0.1, 1e-12); // the flat stretch stays flat
}

TEST(ToneCurve, EqualXValuesNeverDivideByZero) {
    const std::vector<std::vector<Point>> curves = {
        {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}},
        {{0.5, 0.5}, {0.5, 0.5}},
        {{0, 0}, {0, 1}},
        {{0.2, 0.1}, {0.2, 0.9}, {0.2, 0.3}, {1, 1}},
    };
    for (const auto& points : curves) {
        // Points that share an x make a segment of width 0, and a slope taken over it would divide
        // by 0.
        const CurveSpline s = splitCurvePoints(points);
        for (double t : s.tangents) EXPECT_TRUE(std::isfinite(t));
        for (int j = 0; j <= 255; ++j) EXPECT_TRUE(std::isfinite(interpolateCurve(s, j / 255.0))) << j;
    }
    // Stable sort keeps the order of equal x; the step is taken at x = 0.5.
    const CurveSpline step = splitCurvePoints({{1, 1}, {0.5, 0.8}, {0, 0}, {0.5, 0.2}});
    EXPECT_EQ(step.ys, (std::vector<double>{0, 0.8, 0.2, 1}));
    EXPECT_TRUE(std::isnan(interpolateCurve(step, NAN)) || std::isfinite(interpolateCurve(step, NAN)));
}

TEST(MemoryScaledBudget, ScalesWithInstalledMemory) {
    struct Case {
        std::int64_t n;
        std::uint64_t memory;
        std::int64_t expected;
    };
    // The budget is n times memory / 16 GiB, with the factor kept between 0.5 and 1.5: 24 GiB
    // reaches 1.5, and 32 or 64 GiB give no more. Fractions are cut toward zero (3 * 0.75 = 2.25
    // gives 2), and INT64_MAX saturates instead of overflowing.
    const Case cases[] = {
        {262'144'000, 8 * kGiB, 131'072'000},  {262'144'000, 16 * kGiB, 262'144'000},
        {262'144'000, 24 * kGiB, 393'216'000}, {262'144'000, 32 * kGiB, 393'216'000},
        {262'144'000, 64 * kGiB, 393'216'000}, {262'144'000, 4 * kGiB, 131'072'000},
        {3, 12 * kGiB, 2},                     {0, 64 * kGiB, 0},
        {INT64_MAX, 64 * kGiB, INT64_MAX},     {-3, 12 * kGiB, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memoryScaledBudget(c.n, c.memory), c.expected) << c.n << " at " << c.memory / kGiB << " GiB";
    EXPECT_GT(installedPhysicalMemory(), 0u);
    // Without a memory argument the machine's own memory counts, so the test can rely on nothing
    // but the two factor limits.
    const std::int64_t own = memoryScaledBudget(1'000'000);
    EXPECT_GE(own, 500'000);
    EXPECT_LE(own, 1'500'000);
}

TEST(SafeIntegers, RangeChecked) {
    EXPECT_EQ(checkedInt64(2.9), 2);
    EXPECT_EQ(checkedInt64(-2.9), -2);
    EXPECT_EQ(checkedInt64(NAN), std::nullopt);
    // 2^63 is about 9.22e18, so 1e19 does not fit; -2^63 is exactly representable as a double and
    // still belongs to the range.
    EXPECT_EQ(checkedInt64(1e19), std::nullopt);
    EXPECT_EQ(checkedInt64(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(saturatingInt64(1e300), INT64_MAX);
    EXPECT_EQ(saturatingInt64(-INFINITY), INT64_MIN);
    // NaN lies on neither side of the range: saturating gives 0, while the clamp below gives its
    // lower limit, here 1.
    EXPECT_EQ(saturatingInt64(NAN), 0);
    EXPECT_EQ(clampedInt(1e12, 0, 100), 100);
    EXPECT_EQ(clampedInt(NAN, 1, 100), 1);
    EXPECT_EQ(clampedInt(42.7, 0, 100), 42);
}

TEST(FileUrl, EncodeAndDecodeTable) {
    EXPECT_EQ(fileUrlFromPath("/home/ann/My Photos", true), "file:///home/ann/My%20Photos/");
    // A literal % has to be encoded too, or decoding would read it as an escape; # and ? would
    // start a fragment or a query.
    EXPECT_EQ(fileUrlFromPath("/a/b%c#d?e", false), "file:///a/b%25c%23d%3Fe");
    EXPECT_EQ(fileUrlFromPath("/caf\xC3\xA9", true), "file:///caf%C3%A9/");
    EXPECT_EQ(fileUrlFromPath("/", true), "file:///");

    struct Case {
        const char* url;
        std::optional<std::filesystem::path> path;
    };
    // Decoding drops a trailing slash except at the root, ignores the case of the scheme and
    // resolves dot segments: /a/../b/./c/ becomes /b/c. Another host or scheme, a bare path, a
    // broken escape, an encoded NUL, a query or a missing path gives nullopt.
    const Case cases[] = {
        {"file:///home/ann/My%20Photos/", "/home/ann/My Photos"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"FILE:///tmp/x/", "/tmp/x"},
        {"file:///", "/"},
        {"file:///a/b%25c%23d%3Fe", "/a/b%c#d?e"},
        {"file:///a/../b/./c/", "/b/c"},
        {"file://server/share", std::nullopt},
        {"http://example.com/x", std::nullopt},
        {"/tmp/x", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a?q=1", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pathFromFileUrl(c.url), c.path) << c.url;
    const std::filesystem::path odd = "/tmp/a b/ü%/#x";
    // The slash added for a directory is dropped again on decoding, so the paths compare equal.
    EXPECT_EQ(pathFromFileUrl(fileUrlFromPath(odd, true)), odd);
}

TEST(SrgbColorSpace, OneSharedProfileAcrossThreads) {
    std::vector<void*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector whose size no longer changes; i is captured
    // by value because the loop moves on.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = sRGBColorSpace(); });
    for (auto& t : threads) t.join();
    for (void* p : seen) EXPECT_EQ(p, seen[0]);
    // Eight null pointers would also pass the comparison above.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(cmsGetColorSpace(static_cast<cmsHPROFILE>(seen[0])), cmsSigRgbData);
}
