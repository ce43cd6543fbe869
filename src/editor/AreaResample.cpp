#include "editor/AreaResample.hpp"

#include <emmintrin.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/BandExecutor.hpp"

namespace zarid::AreaResample {

namespace {

// One source pixel's share of one destination pixel.
struct Tap {
    int src;
    float weight;
};

// Each destination pixel's taps along one axis, in source order: a partly
// covered pixel before the run of whole ones, then a partly covered one after
// it. The weights are the covered share of the cell, in single precision, as
// the float arithmetic below needs them to reproduce cv::resize exactly.
struct Taps {
    std::vector<Tap> taps;
    std::vector<int> first; // destination i's taps are [first[i], first[i + 1])
};

Taps areaTaps(int srcSize, int dstSize, double scale) {
    Taps t;
    t.taps.reserve(std::size_t(srcSize) + std::size_t(dstSize) * 2);
    t.first.reserve(std::size_t(dstSize) + 1);
    for (int d = 0; d < dstSize; ++d) {
        t.first.push_back(int(t.taps.size()));
        const double from = d * scale;
        const double to = from + scale;
        const double cell = std::min(scale, srcSize - from);
        int s1 = int(std::ceil(from)), s2 = int(std::floor(to));
        s2 = std::min(s2, srcSize - 1);
        s1 = std::min(s1, s2);
        if (s1 - from > 1e-3) t.taps.push_back({s1 - 1, float((s1 - from) / cell)});
        for (int s = s1; s < s2; ++s) t.taps.push_back({s, float(1.0 / cell)});
        if (to - s2 > 1e-3) t.taps.push_back({s2, float(std::min(std::min(to - s2, 1.0), cell) / cell)});
    }
    t.first.push_back(int(t.taps.size()));
    return t;
}

inline __m128 pixel(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

// One source row summed across into `out` (four floats per destination
// pixel). Each channel's sum is built in the same order of single-precision
// multiplies and adds as cv::resize's, so it rounds the same way.
void sumAcross(const std::uint8_t* row, const Taps& x, float* out) {
    const Tap* taps = x.taps.data();
    const int width = int(x.first.size()) - 1;
    for (int d = 0; d < width; ++d) {
        __m128 sum = _mm_setzero_ps();
        for (int k = x.first[std::size_t(d)], end = x.first[std::size_t(d) + 1]; k < end; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(pixel(row + std::size_t(taps[k].src) * 4), _mm_set1_ps(taps[k].weight)));
        _mm_storeu_ps(out + std::size_t(d) * 4, sum);
    }
}

bool wholeScale(double scale) {
    const double rounded = std::nearbyint(scale);
    return std::abs(scale - rounded) < DBL_EPSILON;
}

} // namespace

void shrink(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride, std::uint8_t* dst,
            int dstWidth, int dstHeight, std::size_t dstStride) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    // The same scales cv::resize works with.
    const double scaleX = 1.0 / (double(dstWidth) / srcWidth);
    const double scaleY = 1.0 / (double(dstHeight) / srcHeight);
    if ((dstWidth == srcWidth && dstHeight == srcHeight) || (wholeScale(scaleX) && wholeScale(scaleY))) {
        // Whole-number factors take OpenCV's own integer averaging (already fast).
        const cv::Mat from(srcHeight, srcWidth, CV_8UC4, const_cast<std::uint8_t*>(src), srcStride);
        cv::Mat to(dstHeight, dstWidth, CV_8UC4, dst, dstStride);
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
        return;
    }
    const Taps x = areaTaps(srcWidth, dstWidth, scaleX);
    const Taps y = areaTaps(srcHeight, dstHeight, scaleY);
    const std::size_t lanes = std::size_t(dstWidth) * 4;
    BandExecutor& executor = BandExecutor::shared();
    executor.forBands(dstHeight, executor.grainFor(dstHeight, 8), [&](int y0, int y1) {
        std::vector<float> across(lanes), down(lanes);
        int summed = -1; // the source row `across` holds
        for (int d = y0; d < y1; ++d) {
            for (int k = y.first[std::size_t(d)], end = y.first[std::size_t(d) + 1]; k < end; ++k) {
                const Tap& tap = y.taps[std::size_t(k)];
                if (tap.src != summed) {
                    sumAcross(src + srcStride * std::size_t(tap.src), x, across.data());
                    summed = tap.src;
                }
                const __m128 weight = _mm_set1_ps(tap.weight);
                const bool firstRow = k == y.first[std::size_t(d)];
                for (std::size_t i = 0; i < lanes; i += 4) {
                    const __m128 part = _mm_mul_ps(weight, _mm_loadu_ps(across.data() + i));
                    _mm_storeu_ps(down.data() + i, firstRow ? part : _mm_add_ps(_mm_loadu_ps(down.data() + i), part));
                }
            }
            // Rounded to nearest (ties to even) and saturated, as OpenCV's saturate_cast.
            std::uint8_t* out = dst + dstStride * std::size_t(d);
            for (std::size_t i = 0; i < lanes; i += 4) {
                const __m128i v = _mm_cvtps_epi32(_mm_loadu_ps(down.data() + i));
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
                const std::int32_t packed = _mm_cvtsi128_si32(bytes);
                std::memcpy(out + i, &packed, 4);
            }
        }
    });
}

} // namespace zarid::AreaResample
