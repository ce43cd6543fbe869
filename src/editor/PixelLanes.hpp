#pragma once
// Four values of one channel as one vector (GCC vector extensions: one SSE
// register, which every x86-64 has), for the loops of the per-pixel steps over a row
// kept as planes. A kernel is written once as a template over the value type
// `T`, float or F4, with the helpers below; every lane of F4 then does the
// arithmetic of the float code in the same order (no FMA contraction), so a
// row gives the same values whether its pixels go four at a time or one by
// one. (Wider vectors are no gain here: where AVX is off, GCC splits their
// comparisons and selects into single lanes.)
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace zarid::lanes {

typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));
inline constexpr int kLanes = 4;

// Rows need not be 16-byte aligned: memory is read and written through an
// unaligned type.
typedef float UnalignedF4 __attribute__((vector_size(16), aligned(4)));
inline F4 load(const float* p) { return *reinterpret_cast<const UnalignedF4*>(p); }
inline void store(float* p, F4 v) { *reinterpret_cast<UnalignedF4*>(p) = v; }

// `v` in every lane of T (float, int, F4 or I4).
template <typename T, typename V>
inline T splat(V v) {
    if constexpr (std::is_arithmetic_v<T>) {
        return T(v);
    } else {
        using E = std::remove_cvref_t<decltype(T{}[0])>;
        const E e = E(v);
        return T{e, e, e, e};
    }
}

// m ? a : b, lane by lane for vectors (m from a comparison).
inline float select(bool m, float a, float b) { return m ? a : b; }
inline F4 select(I4 m, F4 a, F4 b) { return m ? a : b; }
inline int select(bool m, int a, int b) { return m ? a : b; }
inline I4 select(I4 m, I4 a, I4 b) { return m ? a : b; }
// std::max and std::min: (a < b) ? b : a and (b < a) ? b : a.
inline float maxOf(float a, float b) { return a < b ? b : a; }
inline F4 maxOf(F4 a, F4 b) { return a < b ? b : a; }
inline float minOf(float a, float b) { return b < a ? b : a; }
inline F4 minOf(F4 a, F4 b) { return b < a ? b : a; }

// Truncation towards zero, and back.
inline int toInt(float v) { return int(v); }
inline I4 toInt(F4 v) { return __builtin_convertvector(v, I4); }
inline float toFloat(int v) { return float(v); }
inline F4 toFloat(I4 v) { return __builtin_convertvector(v, F4); }

// table[index] and table[index + 1], lane by lane: each lane's two
// neighbours are read as one 8-byte value, then split into the two vectors.
inline void gatherPair(const float* table, int index, float& lo, float& hi) {
    lo = table[index];
    hi = table[index + 1];
}
inline void gatherPair(const float* table, I4 i, F4& lo, F4& hi) {
    auto pair = [table](int index) { return reinterpret_cast<const __m64*>(table + index); };
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(i[0])), pair(i[1]));
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(i[2])), pair(i[3]));
    lo = F4(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    hi = F4(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// |v| and copysign(magnitude, sign), by the sign bit.
inline float absOf(float v) { return std::fabs(v); }
inline F4 absOf(F4 v) { return reinterpret_cast<F4>(reinterpret_cast<I4>(v) & 0x7FFFFFFF); }
inline float withSign(float magnitude, float sign) { return std::copysign(magnitude, sign); }
inline F4 withSign(F4 magnitude, F4 sign) {
    return reinterpret_cast<F4>((reinterpret_cast<I4>(magnitude) & 0x7FFFFFFF) |
                                (reinterpret_cast<I4>(sign) & int(0x80000000u)));
}

// Whether any lane of a mask is set.
inline bool any(bool m) { return m; }
inline bool any(I4 m) {
    int bits = 0;
    for (int i = 0; i < kLanes; ++i) bits |= m[i];
    return bits != 0;
}

} // namespace zarid::lanes
