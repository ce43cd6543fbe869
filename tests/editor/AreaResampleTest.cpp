#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "editor/AreaResample.hpp"

namespace zarid {
namespace {

// Noise over a gradient, every channel different, so any difference of
// weights, order of sums or rounding shows up somewhere.
cv::Mat noisy(int w, int h, unsigned seed) {
    cv::Mat m(h, w, CV_8UC4);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = m.ptr<std::uint8_t>(y) + x * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = std::uint8_t(std::clamp(int((x * 255) / w + c * 40 - 60) + int(rng() % 61) - 30, 0, 255));
        }
    return m;
}

// The shrink gives exactly cv::resize's INTER_AREA pixels: fractional and
// whole factors, one axis unscaled, odd sizes, a single row or column, and a
// crop of a larger picture read through its stride.
TEST(AreaResample, MatchesOpenCvAreaResizeBitForBit) {
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{6240 / 8, 4160 / 8, 198, 296}, {1000, 700, 333, 233}, {640, 480, 320, 240},
                          {640, 480, 213, 160},           {97, 61, 96, 60},     {97, 61, 97, 30},
                          {500, 3, 7, 1},                 {1, 300, 1, 17},      {300, 200, 299, 1},
                          {1234, 977, 1233, 976},         {1500, 1000, 377, 1000}, {4, 4, 3, 3}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const cv::Mat src = noisy(c.sw, c.sh, seed++);
        cv::Mat expected;
        cv::resize(src, expected, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_AREA);
        cv::Mat got(c.dh, c.dw, CV_8UC4, cv::Scalar::all(7));
        AreaResample::shrink(src.ptr<std::uint8_t>(0), c.sw, c.sh, src.step, got.ptr<std::uint8_t>(0), c.dw, c.dh,
                             got.step);
        EXPECT_EQ(cv::norm(expected, got, cv::NORM_INF), 0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
    // A crop: rows further apart than the width, destination rows padded.
    const cv::Mat whole = noisy(1300, 900, 99);
    const cv::Mat part = whole(cv::Rect(211, 37, 1001, 801));
    cv::Mat expected;
    cv::resize(part, expected, cv::Size(450, 361), 0, 0, cv::INTER_AREA);
    cv::Mat padded(361, 460, CV_8UC4, cv::Scalar::all(7));
    cv::Mat got = padded(cv::Rect(0, 0, 450, 361));
    AreaResample::shrink(part.ptr<std::uint8_t>(0), part.cols, part.rows, part.step, got.ptr<std::uint8_t>(0), 450,
                         361, got.step);
    EXPECT_EQ(cv::norm(expected, got, cv::NORM_INF), 0);
    EXPECT_EQ(padded.at<cv::Vec4b>(0, 455), cv::Vec4b(7, 7, 7, 7)); // nothing written past the width
}

} // namespace
} // namespace zarid
