#include "editor/SrgbTransfer.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zarid::srgb {

float encode(float l) {
    if (l < 0.0f) return -encode(-l);
    if (l <= 0.0031308f) return 12.92f * l;
    return float(1.055 * std::pow(double(l), 1.0 / 2.4) - 0.055);
}

float decode(float e) {
    if (e < 0.0f) return -decode(-e);
    if (e <= 0.04045f) return e / 12.92f;
    return float(std::pow((double(e) + 0.055) / 1.055, 2.4));
}

namespace {

// A curve tabulated on [0, top] with `n` equal intervals, read with linear
// interpolation. Inputs outside the table use the exact curve.
template <int N>
struct Table {
    float top = 1, scale = N;
    std::array<float, N + 2> v{};
    void fill(float (*f)(float), float upper) {
        top = upper;
        scale = float(N) / upper;
        for (int i = 0; i <= N + 1; ++i) v[i] = f(std::min(float(i), float(N)) / scale);
    }
};

constexpr int kIntervals = 8192;

struct Tables {
    std::array<float, 256> from8{};
    // Fine tables on [0, 1]; wide ones for pixels with a channel past 1
    // (exposure pushes linear values up to 8, whose encoded value is about
    // 2.37).
    Table<kIntervals> enc, dec, encWide, decWide;
    Tables() {
        for (int i = 0; i < 256; ++i) from8[i] = decode(float(i) / 255.0f);
        enc.fill(encode, 1.0f);
        dec.fill(decode, 1.0f);
        encWide.fill(encode, 8.0f);
        decWide.fill(decode, 2.5f);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Colour channels of `count` RGBA pixels through a table, four lanes at a
// time (the alpha lane is carried through untouched).
template <int N>
void mapRow(float* p, int count, const Table<N>& fine, const Table<N>& wide, float (*exact)(float)) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 top = _mm_set1_ps(wide.top);
    const __m128 alphaMask = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 signMask = _mm_set1_ps(-0.0f);
    alignas(16) int idx[4];
    for (int i = 0; i < count; ++i, p += 4) {
        __m128 x = _mm_loadu_ps(p);
        // The curve is odd: work on |x| and put the sign back.
        __m128 sign = _mm_and_ps(x, signMask);
        __m128 ax = _mm_andnot_ps(signMask, x);
        // Colour lanes inside [0, 1], or at least [0, top]? (NaN fails.)
        __m128 nonNegative = _mm_cmpge_ps(ax, zero);
        const bool inFine = (_mm_movemask_ps(_mm_and_ps(nonNegative, _mm_cmple_ps(ax, one))) & 7) == 7;
        if (!inFine && (_mm_movemask_ps(_mm_and_ps(nonNegative, _mm_cmple_ps(ax, top))) & 7) != 7) {
            for (int c = 0; c < 3; ++c) p[c] = exact(p[c]);
            continue;
        }
        const Table<N>& t = inFine ? fine : wide;
        __m128 f = _mm_mul_ps(ax, _mm_set1_ps(t.scale));
        __m128i fi = _mm_cvttps_epi32(f);
        __m128 frac = _mm_sub_ps(f, _mm_cvtepi32_ps(fi));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), fi);
        __m128 lo = _mm_set_ps(0, t.v[idx[2]], t.v[idx[1]], t.v[idx[0]]);
        __m128 hi = _mm_set_ps(0, t.v[idx[2] + 1], t.v[idx[1] + 1], t.v[idx[0] + 1]);
        __m128 y = _mm_or_ps(_mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), frac)), sign);
        y = _mm_or_ps(_mm_andnot_ps(alphaMask, y), _mm_and_ps(alphaMask, x));
        _mm_storeu_ps(p, y);
    }
}

} // namespace

float decode8(std::uint8_t value) { return tables().from8[value]; }

void encodeRow(float* p, int count) { mapRow(p, count, tables().enc, tables().encWide, encode); }

void decodeRow(float* p, int count) { mapRow(p, count, tables().dec, tables().decWide, decode); }

void decodeRow8(const std::uint8_t* in, float* out, int count) {
    const auto& t = tables().from8;
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        out[0] = t[in[0]];
        out[1] = t[in[1]];
        out[2] = t[in[2]];
        out[3] = float(in[3]) * (1.0f / 255.0f);
    }
}

void quantizeRow8(const float* in, std::uint8_t* out, int count) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 k255 = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i q[4];
        for (int j = 0; j < 4; ++j) {
            // max/min give the clamp; NaN becomes 0 as in quantize8.
            __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + 4 * (i + j)), zero), one);
            q[j] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, k255), half));
        }
        __m128i a = _mm_packs_epi32(q[0], q[1]);
        __m128i b = _mm_packs_epi32(q[2], q[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(a, b));
    }
    for (int k = 4 * i; k < 4 * count; ++k) out[k] = quantize8(in[k]);
}

} // namespace zarid::srgb
