#include "editor/SrgbTransfer.hpp"

#include "editor/PixelLanes.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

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

// A fine and a wide table side by side in one array (loops over planes pick
// the table of each pixel by an offset).
template <int N>
struct TablePair {
    float fineScale = N, wideScale = N, wideTop = 1;
    std::array<float, 2 * (N + 2)> v{};
    void fill(float (*f)(float), float upper) {
        Table<N> fine, wide;
        fine.fill(f, 1.0f);
        wide.fill(f, upper);
        fineScale = fine.scale;
        wideScale = wide.scale;
        wideTop = wide.top;
        std::copy(fine.v.begin(), fine.v.end(), v.begin());
        std::copy(wide.v.begin(), wide.v.end(), v.begin() + (N + 2));
    }
    const float* fine() const { return v.data(); }
    const float* wide() const { return v.data() + (N + 2); }
};

struct Tables {
    std::array<float, 256> from8{};
    // Fine tables on [0, 1]; wide ones for pixels with a channel past 1
    // (exposure pushes linear values up to 8, whose encoded value is about
    // 2.37).
    TablePair<kIntervals> enc, dec;
    Tables() {
        for (int i = 0; i < 256; ++i) from8[i] = decode(float(i) / 255.0f);
        enc.fill(encode, 8.0f);
        dec.fill(decode, 2.5f);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Colour channels of `count` RGBA pixels through a table, four lanes at a
// time (the alpha lane is carried through untouched).
template <int N>
void mapRow(float* p, int count, const TablePair<N>& pair, float (*exact)(float)) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 top = _mm_set1_ps(pair.wideTop);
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
        const float* t = inFine ? pair.fine() : pair.wide();
        __m128 f = _mm_mul_ps(ax, _mm_set1_ps(inFine ? pair.fineScale : pair.wideScale));
        __m128i fi = _mm_cvttps_epi32(f);
        __m128 frac = _mm_sub_ps(f, _mm_cvtepi32_ps(fi));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), fi);
        __m128 lo = _mm_set_ps(0, t[idx[2]], t[idx[1]], t[idx[0]]);
        __m128 hi = _mm_set_ps(0, t[idx[2] + 1], t[idx[1] + 1], t[idx[0] + 1]);
        __m128 y = _mm_or_ps(_mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), frac)), sign);
        y = _mm_or_ps(_mm_andnot_ps(alphaMask, y), _mm_and_ps(alphaMask, x));
        _mm_storeu_ps(p, y);
    }
}

// mapRow on planes: the same choice of table for each pixel (the fine one
// when its three channels lie in [0, 1], else the wide one when they lie in
// [0, top], else the exact curve) and the same arithmetic, four pixels at a
// time; the rare pixels for the exact curve are done one by one.
template <int N>
__attribute__((always_inline)) inline void mapPlanes(float* r, float* g, float* b, int count, const TablePair<N>& t,
                                                     float (*exact)(float)) {
    const float* v = t.v.data();
    auto map = [&](auto& cr, auto& cg, auto& cb, auto& inTable) __attribute__((always_inline)) {
        using T = std::remove_reference_t<decltype(cr)>;
        const T zero = lanes::splat<T>(0.0f), one = lanes::splat<T>(1.0f), top = lanes::splat<T>(t.wideTop);
        const T ar = lanes::absOf(cr), ag = lanes::absOf(cg), ab = lanes::absOf(cb);
        // (NaN fails every comparison.)
        const auto fine = (ar >= zero) & (ar <= one) & (ag >= zero) & (ag <= one) & (ab >= zero) & (ab <= one);
        const auto wide = (ar >= zero) & (ar <= top) & (ag >= zero) & (ag <= top) & (ab >= zero) & (ab <= top);
        const T scale = lanes::select(fine, lanes::splat<T>(t.fineScale), lanes::splat<T>(t.wideScale));
        using Int = decltype(lanes::toInt(cr));
        const Int offset = lanes::select(fine, lanes::splat<Int>(0), lanes::splat<Int>(N + 2));
        const T limit = lanes::splat<T>(float(N) + 0.5f);
        auto channel = [&](T& x, const T& a) __attribute__((always_inline)) {
            T f = a * scale;
            f = lanes::select((f >= zero) & (f <= limit), f, zero); // changes only pixels for the exact curve
            const auto k = lanes::toInt(f);
            const T frac = f - lanes::toFloat(k);
            T lo, hi;
            lanes::gatherPair(v, k + offset, lo, hi);
            x = lanes::select(wide, lanes::withSign(lo + (hi - lo) * frac, x), x);
        };
        channel(cr, ar);
        channel(cg, ag);
        channel(cb, ab);
        inTable = wide;
    };
    int i = 0;
    for (; i + lanes::kLanes <= count; i += lanes::kLanes) {
        lanes::F4 cr = lanes::load(r + i), cg = lanes::load(g + i), cb = lanes::load(b + i);
        lanes::I4 wide;
        map(cr, cg, cb, wide);
        lanes::store(r + i, cr);
        lanes::store(g + i, cg);
        lanes::store(b + i, cb);
        if (lanes::any(wide == 0))
            for (int j = 0; j < lanes::kLanes; ++j)
                if (!wide[j]) {
                    r[i + j] = exact(r[i + j]);
                    g[i + j] = exact(g[i + j]);
                    b[i + j] = exact(b[i + j]);
                }
    }
    for (; i < count; ++i) {
        int wide = 0;
        map(r[i], g[i], b[i], wide);
        if (!wide) {
            r[i] = exact(r[i]);
            g[i] = exact(g[i]);
            b[i] = exact(b[i]);
        }
    }
}

} // namespace

__attribute__((target_clones("avx2", "default"))) void encodePlanes(float* r, float* g, float* b, int count) {
    mapPlanes(r, g, b, count, tables().enc, encode);
}

__attribute__((target_clones("avx2", "default"))) void decodePlanes(float* r, float* g, float* b, int count) {
    mapPlanes(r, g, b, count, tables().dec, decode);
}

void quantizePlanes(const float* r, const float* g, const float* b, const float* a, std::uint8_t* out, int count) {
    // As quantize8: NaN and values up to 0 give 0, values past 1 give 255.
    auto q = [](auto v) __attribute__((always_inline)) {
        using T = decltype(v);
        v = lanes::select(v > lanes::splat<T>(0.0f), v, lanes::splat<T>(0.0f));
        v = lanes::select(v < lanes::splat<T>(1.0f), v, lanes::splat<T>(1.0f));
        return lanes::toInt(v * 255.0f + 0.5f);
    };
    int i = 0;
    for (; i + lanes::kLanes <= count; i += lanes::kLanes) {
        // Four pixels' bytes, R lowest (little-endian).
        const lanes::I4 px = q(lanes::load(r + i)) | (q(lanes::load(g + i)) << 8) | (q(lanes::load(b + i)) << 16) |
                             (q(lanes::load(a + i)) << 24);
        std::memcpy(out + 4 * i, &px, sizeof px);
    }
    for (; i < count; ++i) {
        out[4 * i] = std::uint8_t(q(r[i]));
        out[4 * i + 1] = std::uint8_t(q(g[i]));
        out[4 * i + 2] = std::uint8_t(q(b[i]));
        out[4 * i + 3] = std::uint8_t(q(a[i]));
    }
}

float decode8(std::uint8_t value) { return tables().from8[value]; }

void encodeRow(float* p, int count) { mapRow(p, count, tables().enc, encode); }

void decodeRow(float* p, int count) { mapRow(p, count, tables().dec, decode); }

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
