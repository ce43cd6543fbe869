#include "editor/FilterKernels.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "editor/BandExecutor.hpp"
#include "editor/ToneCurve.hpp"

namespace zarid::filters {

// --- white balance -------------------------------------------------------------

namespace {

// Planckian locus in CIE 1931 xy (Kim et al. 2002), 1667 ... 25000 K.
std::array<double, 2> planckianXy(double t) {
    t = std::clamp(t, 1667.0, 25000.0);
    const double t2 = t * t, t3 = t2 * t;
    double x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                         : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (t <= 2222)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    return {x, y};
}

std::array<double, 2> xyToUv(std::array<double, 2> xy) {
    double d = -2 * xy[0] + 12 * xy[1] + 3;
    return {4 * xy[0] / d, 6 * xy[1] / d};
}

} // namespace

std::array<double, 3> whiteOf(double kelvin, double tint) {
    auto uv = xyToUv(planckianXy(kelvin));
    // The locus normal from a small step along it; "up" is towards green.
    auto a = xyToUv(planckianXy(kelvin - 10));
    auto b = xyToUv(planckianXy(kelvin + 10));
    double du = b[0] - a[0], dv = b[1] - a[1];
    double len = std::hypot(du, dv);
    double nu = -dv / len, nv = du / len;
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
    double duv = -tint / 3000.0;
    double u = uv[0] + duv * nu, v = uv[1] + duv * nv;
    double d = 2 * u - 8 * v + 4;
    double x = 3 * u / d, y = 2 * v / d;
    // xyY with Y = 1 to XYZ to linear sRGB (D65).
    double X = x / y, Y = 1.0, Z = (1 - x - y) / y;
    std::array<double, 3> rgb = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                                 -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                                 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    return rgb;
}

std::array<float, 3> temperatureAndTintGains(Point neutral, Point target) {
    auto from = whiteOf(neutral.x, neutral.y);
    auto to = whiteOf(target.x, target.y);
    std::array<double, 3> g = {to[0] / from[0], to[1] / from[1], to[2] / from[2]};
    double lum = 0.2126 * g[0] + 0.7152 * g[1] + 0.0722 * g[2];
    return {float(g[0] / lum), float(g[1] / lum), float(g[2] / lum)};
}

// --- curves --------------------------------------------------------------------

CurveTable::CurveTable(std::vector<float> samples) : samples_(std::move(samples)) {
    if (samples_.size() < 2) samples_.resize(2, samples_.empty() ? 0.0f : samples_.front());
    scale_ = float(samples_.size() - 1);
    last_ = samples_.back();
    samples_.push_back(last_);
}

__attribute__((target_clones("avx2", "default"))) void CurveTable::applyRow(float* values, int count) const {
    const float* s = samples_.data();
    const float scale = scale_;
    // operator(), branch-free: values outside (0, 1) look up sample 0 and
    // are then replaced by the end they take.
    auto map = [&](auto v) __attribute__((always_inline)) {
        using T = decltype(v);
        const T zero = lanes::splat<T>(0.0f), one = lanes::splat<T>(1.0f);
        const auto inside = (v > zero) & (v < one); // false for NaN
        const T f = lanes::select(inside, v, zero) * scale;
        const auto i = lanes::toInt(f);
        const T t = f - lanes::toFloat(i);
        T lo, hi;
        lanes::gatherPair(s, i, lo, hi);
        const T y = lo + (hi - lo) * t;
        return lanes::select(inside, y, lanes::select(v >= one, lanes::splat<T>(last_), lanes::splat<T>(s[0])));
    };
    int x = 0;
    for (; x + lanes::kLanes <= count; x += lanes::kLanes) lanes::store(values + x, map(lanes::load(values + x)));
    for (; x < count; ++x) values[x] = map(values[x]);
}

namespace {

class CurveStep final : public PixelStep {
public:
    CurveStep(PixelDomain domain, ColorCurves curves) : domain_(domain), curves_(std::move(curves)) {}
    PixelDomain domain() const override { return domain_; }
    void applyRow(float* rgba, int width, int, int) const override {
        for (int x = 0; x < width; ++x, rgba += 4) colorCurves(curves_, rgba);
    }
    void applyPlanes(const PixelPlanes& p, int width, int, int) const override {
        curves_.red.applyRow(p.r, width);
        curves_.green.applyRow(p.g, width);
        curves_.blue.applyRow(p.b, width);
    }
    bool isChannelwise() const override { return true; }
    float mapChannel(int channel, float value) const override {
        return channel == 0 ? curves_.red(value) : channel == 1 ? curves_.green(value) : curves_.blue(value);
    }
    bool isClampedCurve() const override { return true; }

private:
    PixelDomain domain_;
    ColorCurves curves_;
};

} // namespace

std::shared_ptr<const PixelStep> makeCurveStep(PixelDomain domain, ColorCurves curves) {
    return std::make_shared<CurveStep>(domain, std::move(curves));
}

CurveTable toneCurveTable(const std::array<Point, 5>& points) {
    CurveSpline spline = splitCurvePoints(std::vector<Point>(points.begin(), points.end()));
    constexpr int n = 1025;
    std::vector<float> samples(n);
    for (int i = 0; i < n; ++i) {
        double v = interpolateCurve(spline, double(i) / double(n - 1));
        samples[i] = std::isfinite(v) ? float(v) : 0.0f;
    }
    return CurveTable(std::move(samples));
}

ColorCurves colorCurvesFromTable(const std::vector<float>& rgb) {
    std::vector<float> r, g, b;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        r.push_back(rgb[i]);
        g.push_back(rgb[i + 1]);
        b.push_back(rgb[i + 2]);
    }
    return {CurveTable(std::move(r)), CurveTable(std::move(g)), CurveTable(std::move(b))};
}

// --- vignette --------------------------------------------------------------------

Vignette::Vignette(int width, int height, float r, float i)
    : centerX(float(width) / 2), centerY(float(height) / 2),
      invHalfDiagonal(width > 0 && height > 0 ? 2.0f / std::hypot(float(width), float(height)) : 0.0f),
      radius(r > 1e-3f ? r : 1e-3f), intensity(i) {}

void Vignette::factors(int x0, int y, int width, float* out) const {
    const float dy = (float(y) + 0.5f - centerY) * invHalfDiagonal;
    const __m128 dy2 = _mm_set1_ps(dy * dy);
    const __m128 cx = _mm_set1_ps(centerX), inv = _mm_set1_ps(invHalfDiagonal), half = _mm_set1_ps(0.5f);
    const __m128 rad = _mm_set1_ps(radius), quarter = _mm_set1_ps(0.25f), zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f), two = _mm_set1_ps(2.0f);
    const __m128 k = _mm_set1_ps(intensity);
    int x = x0;
    const int end = x0 + width;
    for (; x + 4 <= end; x += 4) {
        __m128 xs = _mm_set_ps(float(x + 3), float(x + 2), float(x + 1), float(x));
        __m128 dx = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(xs, half), cx), inv);
        __m128 u = _mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2)), rad);
        __m128 t = _mm_min_ps(_mm_max_ps(_mm_sub_ps(u, quarter), zero), one);
        __m128 s = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        _mm_storeu_ps(out + (x - x0), _mm_sub_ps(one, _mm_mul_ps(k, s)));
    }
    for (; x < end; ++x) out[x - x0] = factor(x, y);
}

__attribute__((target_clones("avx2", "default"))) void greyNoiseRow(std::int64_t x0, std::int64_t y, int count,
                                                                        float lr, float lg, float lb, float bias,
                                                                        float* grey, float* alpha) {
    const std::uint32_t rowKey = lowbias32(std::uint32_t(y) + 0x632BE5ABu);
    constexpr float k = 1.0f / 65536.0f;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t key = std::uint32_t(x0 + i) * 0x9E3779B1u ^ rowKey;
        const std::uint32_t h1 = lowbias32(key), h2 = lowbias32(key ^ 0x85EBCA6Bu);
        const float n0 = float(h1 & 0xFFFFu) * k, n1 = float(h1 >> 16) * k, n2 = float(h2 & 0xFFFFu) * k;
        grey[i] = lr * n0 + lg * n1 + lb * n2 + bias;
        alpha[i] = float(h2 >> 16) * k;
    }
}

// --- Gaussian blur ----------------------------------------------------------------

std::vector<float> gaussianKernel(double sigma) {
    if (!(sigma >= 0.01)) return {1.0f};
    int r = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> w(std::size_t(r) + 1);
    double sum = 0;
    for (int k = 0; k <= r; ++k) {
        w[k] = std::exp(-double(k) * double(k) / (2 * sigma * sigma));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    std::vector<float> out(w.size());
    for (std::size_t k = 0; k < w.size(); ++k) out[k] = float(w[k] / sum);
    return out;
}

namespace {

// Floats per column chunk of the vertical pass: the rows a kernel spans of
// one chunk stay in the first-level cache.
constexpr int kChunk = 256;

// Eight floats as one value; the compiler maps it to one AVX register or two
// SSE registers. Every lane does the same arithmetic in the same order as the
// scalar tail loops, so the result never depends on the instruction set.
typedef float v8 __attribute__((vector_size(32), aligned(4)));
#define ZARID_LOAD8(p) (*reinterpret_cast<const v8*>(p))
#define ZARID_STORE8(p, v) (*reinterpret_cast<v8*>(p) = (v))

// out[i] for i in [begin, end) = w[0] * centre[i] + the sum over k of
// w[k] * (*up(k, i) + *down(k, i)): the symmetric taps of both blur passes.
// Four vectors at a time, so each weight and tap pointer is fetched once for
// 32 floats; every lane still adds its taps in the order of the scalar tail.
// Inlined into each pass's instruction-set clones.
template <typename Up, typename Down>
[[gnu::always_inline]] inline void symmetricTaps(const float* centre, Up up, Down down, const float* wk, int r,
                                                 float* out, int begin, int end) {
    int i = begin;
    for (; i + 32 <= end; i += 32) {
        const float w0 = wk[0];
        v8 a0 = w0 * ZARID_LOAD8(centre + i), a1 = w0 * ZARID_LOAD8(centre + i + 8),
           a2 = w0 * ZARID_LOAD8(centre + i + 16), a3 = w0 * ZARID_LOAD8(centre + i + 24);
        for (int k = 1; k <= r; ++k) {
            const float c = wk[k];
            const float* u = up(k, i);
            const float* d = down(k, i);
            a0 += c * (ZARID_LOAD8(u) + ZARID_LOAD8(d));
            a1 += c * (ZARID_LOAD8(u + 8) + ZARID_LOAD8(d + 8));
            a2 += c * (ZARID_LOAD8(u + 16) + ZARID_LOAD8(d + 16));
            a3 += c * (ZARID_LOAD8(u + 24) + ZARID_LOAD8(d + 24));
        }
        ZARID_STORE8(out + i, a0);
        ZARID_STORE8(out + i + 8, a1);
        ZARID_STORE8(out + i + 16, a2);
        ZARID_STORE8(out + i + 24, a3);
    }
    for (; i + 8 <= end; i += 8) {
        v8 acc = wk[0] * ZARID_LOAD8(centre + i);
        for (int k = 1; k <= r; ++k) acc += wk[k] * (ZARID_LOAD8(up(k, i)) + ZARID_LOAD8(down(k, i)));
        ZARID_STORE8(out + i, acc);
    }
    for (; i < end; ++i) {
        float acc = wk[0] * centre[i];
        for (int k = 1; k <= r; ++k) acc += wk[k] * (*up(k, i) + *down(k, i));
        out[i] = acc;
    }
}

// One column chunk of the vertical pass: up[k] and down[k] are the rows k
// above and below, each already offset to the chunk.
__attribute__((target_clones("avx2", "default"))) void verticalChunk(const float* centre, const float* const* up,
                                                                         const float* const* down,
                                                                         const std::vector<float>& w, float* out,
                                                                         int len) {
    symmetricTaps(
        centre, [up](int k, int i) { return up[k] + i; }, [down](int k, int i) { return down[k] + i; }, w.data(),
        int(w.size()) - 1, out, 0, len);
}

// Rows [begin, end) of the vertical blur into out(y); rowOf(yy) gives input
// row yy for yy in [0, h) (edge rows replicated past the borders).
template <typename RowOf, typename OutOf>
void verticalRows(int h, int floatsPerRow, const std::vector<float>& w, int begin, int end, RowOf rowOf, OutOf outOf) {
    const int r = int(w.size()) - 1;
    std::vector<const float*> up(std::size_t(r) + 1), down(std::size_t(r) + 1);
    for (int c0 = 0; c0 < floatsPerRow; c0 += kChunk) {
        const int len = std::min(kChunk, floatsPerRow - c0);
        for (int y = begin; y < end; ++y) {
            for (int k = 1; k <= r; ++k) {
                up[k] = rowOf(std::max(y - k, 0)) + c0;
                down[k] = rowOf(std::min(y + k, h - 1)) + c0;
            }
            verticalChunk(rowOf(y) + c0, up.data(), down.data(), w, outOf(y) + c0, len);
        }
    }
}

// out = horizontal blur of one row (edge pixels replicated). The taps of the
// first and last r pixels reach past the row and read its end pixels; the
// rest read the row itself.
__attribute__((target_clones("avx2", "default"))) void horizontalRow(const float* in, float* out, int width,
                                                                         const std::vector<float>& w) {
    const int r = int(w.size()) - 1;
    const int n = width * 4;
    const float* wk = w.data();
    // The first and last 4r floats, from a copy of the pixels their taps
    // reach with the end pixels repeated past the row.
    thread_local std::vector<float> pad;
    auto edge = [&](int i0, int i1) {
        if (i0 >= i1) return;
        const int p0 = i0 / 4 - r, p1 = (i1 - 1) / 4 + r + 1;
        pad.resize(std::size_t(p1 - p0) * 4);
        for (int p = p0; p < p1; ++p)
            std::memcpy(pad.data() + 4 * (p - p0), in + 4 * std::clamp(p, 0, width - 1), 4 * sizeof(float));
        const float* c = pad.data();
        for (int i = i0; i < i1; ++i) {
            const int j = i - 4 * p0;
            float acc = wk[0] * c[j];
            for (int k = 1; k <= r; ++k) acc += wk[k] * (c[j - 4 * k] + c[j + 4 * k]);
            out[i] = acc;
        }
    };
    const int lo = std::min(4 * r, n), hi = std::max(n - 4 * r, lo);
    edge(0, lo);
    edge(hi, n);
    symmetricTaps(
        in, [in](int k, int i) { return in + (i - 4 * k); }, [in](int k, int i) { return in + (i + 4 * k); }, wk, r, out,
        lo, hi);
}

// Blurs `src` into `dst` (vertical pass) and hands each row, finished by the
// horizontal pass, to finish(y, row); the row is not written back to `dst`.
template <typename Finish>
void separableBlur(const LinearImage& src, LinearImage& dst, const std::vector<float>& w, BandExecutor& executor,
                   Finish finish) {
    dst.resizeLike(src);
    const int h = src.height();
    executor.forBands(h, executor.grainFor(h, 8), [&](int b, int e) {
        verticalRows(h, int(src.floatsPerRow()), w, b, e, [&](int y) { return src.row(y); },
                     [&](int y) { return dst.row(y); });
    });
    executor.forBands(h, executor.grainFor(h, 8), [&](int b, int e) {
        std::vector<float> row(src.floatsPerRow());
        for (int y = b; y < e; ++y) {
            horizontalRow(dst.row(y), row.data(), src.width(), w);
            finish(y, row.data());
        }
    });
}

// The in-place blur below for an image of several bands: each band is
// blurred vertically into a band-sized buffer, then horizontally row by row.
// The vertical pass of a band reads rows at or below the band straight from
// the image (they are not rewritten yet) and the r rows above it from a
// carry of their original values, saved before the band above was
// rewritten.
template <typename Finish>
void blurBands(LinearImage& image, const std::vector<float>& w, BandExecutor& executor, Finish finish, int bandRows) {
    const int h = image.height(), r = int(w.size()) - 1;
    const int n = int(image.floatsPerRow());
    const std::size_t rowBytes = std::size_t(n) * sizeof(float);
    LinearImage vertical = LinearImage::uninitialized(image.width(), std::min(bandRows, h));
    LinearImage carry = LinearImage::uninitialized(image.width(), std::max(r, 1));
    int carryStart = 0; // image row of carry row 0
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int y1 = std::min(h, y0 + bandRows);
        auto rowOf = [&](int yy) -> const float* { return yy < y0 ? carry.row(yy - carryStart) : image.row(yy); };
        const int rows = y1 - y0;
        executor.forBands(rows, executor.grainFor(rows, 16), [&](int b, int e) {
            verticalRows(h, n, w, y0 + b, y0 + e, rowOf, [&](int y) { return vertical.row(y - y0); });
        });
        // The originals of the last r rows of the band, for the next band.
        carryStart = std::max(0, y1 - r);
        for (int y = carryStart; y < y1; ++y) std::memcpy(carry.row(y - carryStart), image.row(y), rowBytes);
        executor.forBands(rows, executor.grainFor(rows, 8), [&](int b, int e) {
            thread_local std::vector<float> row;
            row.resize(std::size_t(n));
            for (int y = y0 + b; y < y0 + e; ++y) {
                horizontalRow(vertical.row(y - y0), row.data(), image.width(), w);
                finish(y, row.data());
            }
        });
    }
}

// The blur of `image` handed row by row to finish(y, blurredRow), which may
// rewrite image row y, with no second full-size image. Same arithmetic, so
// the same result, as separableBlur. An image of more than twice `bandBytes`
// (a 26-megapixel one) goes down in bands of `bandBytes` (blurBands).
//
// A smaller one (a preview) is one band: each thread takes pieces of at
// least 2r rows and blurs a few rows at a time, both passes while the rows
// are in its caches (no image-sized buffer between the passes). A piece
// reads the r rows on either side of it, which belong to its neighbours:
// the first and last r rows of every piece are therefore held back and
// finished only when every piece is done. The rows a piece finishes as it
// goes are kept as they were in a ring of r rows for its own next rows.
template <typename Finish>
void blurInPlace(LinearImage& image, const std::vector<float>& w, BandExecutor& executor, Finish finish,
                 std::size_t bandBytes = kBlurBandBytes) {
    const int h = image.height(), r = int(w.size()) - 1;
    const int n = int(image.floatsPerRow());
    const std::size_t rowBytes = std::size_t(n) * sizeof(float);
    if (rowBytes * std::size_t(h) > 2 * bandBytes) {
        // Bands as tall as `bandBytes` of rows allow (a 26-megapixel image
        // takes thirteen), and tall pieces of them per thread: few
        // synchronisation points, and each input row is read for many
        // output rows while it is still in the cache.
        const int budgetRows = int(std::min<std::size_t>(bandBytes / rowBytes, 1 << 30));
        const int bandRows = std::max({64, 4 * r, budgetRows});
        if (bandRows < h) {
            blurBands(image, w, executor, finish, bandRows);
            return;
        }
    }
    constexpr int kGroup = 8; // rows blurred together in a piece
    // forBands hands out the pieces [k * grain, (k + 1) * grain). Pieces of
    // at least 2r rows hold back no more rows than the image has.
    const int grain = std::max(executor.grainFor(h, 16), 2 * r);
    const int pieces = (h + grain - 1) / grain;
    LinearImage held = LinearImage::uninitialized(image.width(), pieces * 2 * r);
    // Whether row y of the piece [pb, pe) is held back, and where.
    auto isHeld = [r](int y, int pb, int pe) { return y - pb < r || pe - y <= r; };
    auto heldRow = [&, r](int y, int pb, int pe) {
        const int slot = y - pb < r ? y - pb : r + y - (pe - r);
        return held.row(pb / grain * 2 * r + slot);
    };
    executor.forBands(h, grain, [&](int pb, int pe) {
        thread_local std::vector<float> group, ring, row;
        thread_local std::vector<const float*> sources;
        group.resize(std::size_t(kGroup) * std::size_t(n));
        ring.resize(std::size_t(r) * std::size_t(n));
        row.resize(std::size_t(n));
        sources.resize(std::size_t(kGroup + 2 * r));
        for (int gy = pb; gy < pe; gy += kGroup) {
            const int ge = std::min(pe, gy + kGroup);
            // Input rows gy - r ... ge + r - 1 as they were before this blur.
            for (int yy = std::max(0, gy - r); yy < std::min(h, ge + r); ++yy) {
                const bool rewritten = yy >= pb && yy < gy && !isHeld(yy, pb, pe);
                sources[std::size_t(yy - (gy - r))] =
                    rewritten ? ring.data() + std::size_t((yy - pb) % r) * std::size_t(n) : image.row(yy);
            }
            verticalRows(h, n, w, gy, ge, [&](int yy) { return sources[std::size_t(yy - (gy - r))]; },
                         [&](int y) { return group.data() + std::size_t(y - gy) * std::size_t(n); });
            for (int y = gy; y < ge; ++y) {
                const float* vertical = group.data() + std::size_t(y - gy) * std::size_t(n);
                if (isHeld(y, pb, pe)) {
                    horizontalRow(vertical, heldRow(y, pb, pe), image.width(), w);
                    continue;
                }
                horizontalRow(vertical, row.data(), image.width(), w);
                std::memcpy(ring.data() + std::size_t((y - pb) % r) * std::size_t(n), image.row(y), rowBytes);
                finish(y, row.data());
            }
        }
    });
    executor.forBands(h, grain, [&](int pb, int pe) {
        for (int y = pb; y < pe; ++y)
            if (isHeld(y, pb, pe)) finish(y, heldRow(y, pb, pe));
    });
}

} // namespace

void gaussianBlur(const LinearImage& src, LinearImage& dst, double radius, BandExecutor& executor) {
    dst.resizeLike(src);
    if (src.isEmpty()) return;
    std::vector<float> w = gaussianKernel(radius);
    if (w.size() == 1) {
        std::memcpy(dst.data(), src.data(), src.floatCount() * sizeof(float));
        return;
    }
    const std::size_t rowBytes = src.floatsPerRow() * sizeof(float);
    separableBlur(src, dst, w, executor, [&](int y, const float* row) { std::memcpy(dst.row(y), row, rowBytes); });
}

void blurRows(LinearImage& image, double radius, BandExecutor& executor,
              const std::function<void(int, const float*)>& finish, std::size_t bandBytes) {
    if (image.isEmpty()) return;
    std::vector<float> w = gaussianKernel(radius);
    if (w.size() == 1) {
        executor.forBands(image.height(), executor.grainFor(image.height(), 8), [&](int b, int e) {
            std::vector<float> row(image.floatsPerRow());
            for (int y = b; y < e; ++y) {
                std::memcpy(row.data(), image.row(y), row.size() * sizeof(float));
                finish(y, row.data());
            }
        });
        return;
    }
    blurInPlace(image, w, executor, finish, bandBytes);
}

void unsharpMask(LinearImage& image, double radius, double intensity, BandExecutor& executor) {
    if (image.isEmpty()) return;
    std::vector<float> w = gaussianKernel(radius);
    if (w.size() == 1 || intensity == 0) return; // in - blur(in) is 0
    const float amount = float(intensity);
    const int n = image.width() * 4;
    // One pixel per vector; the alpha lane keeps its value.
    const Pixel4 k = {amount, amount, amount, amount};
    typedef int Mask4 __attribute__((vector_size(16)));
    const Mask4 colour = {-1, -1, -1, 0};
    blurInPlace(image, w, executor, [&](int y, const float* blurred) {
        float* px = image.row(y);
        for (int i = 0; i < n; i += 4) {
            const Pixel4 p = loadPixel(px + i);
            const Pixel4 sharpened = p + k * (p - loadPixel(blurred + i));
            storePixel(px + i, colour ? sharpened : p);
        }
    });
}

// --- blur field --------------------------------------------------------------------

namespace {

// The average of every k x k block of a width x height image (edge blocks
// over the pixels they have); rowOf(y, work) gives image row y, written into
// `work` (width * 4 floats) or held elsewhere.
template <typename RowOf>
LinearImage boxAverage(int width, int height, int k, BandExecutor& executor, const RowOf& rowOf) {
    const int lw = (width + k - 1) / k, lh = (height + k - 1) / k;
    LinearImage box = LinearImage::uninitialized(lw, lh);
    executor.forBands(lh, executor.grainFor(lh, 2), [&](int b, int e) {
        std::vector<float> work(std::size_t(width) * 4);
        for (int ly = b; ly < e; ++ly) {
            float* out = box.row(ly);
            std::fill(out, out + box.floatsPerRow(), 0.0f);
            const int y0 = ly * k, y1 = std::min(height, y0 + k);
            for (int y = y0; y < y1; ++y) {
                const float* src = rowOf(y, work.data());
                // One pixel per vector, each channel summed along x.
                for (int lx = 0; lx < lw; ++lx) {
                    const int x1 = std::min(width, (lx + 1) * k);
                    Pixel4 sum = {0, 0, 0, 0};
                    for (int x = lx * k; x < x1; ++x) sum += loadPixel(src + 4 * x);
                    storePixel(out + 4 * lx, loadPixel(out + 4 * lx) + sum);
                }
            }
            for (int lx = 0; lx < lw; ++lx) {
                const int cols = std::min(width, (lx + 1) * k) - lx * k;
                const float inv = 1.0f / float(cols * (y1 - y0));
                storePixel(out + 4 * lx, loadPixel(out + 4 * lx) * inv);
            }
        }
    });
    return box;
}

std::uint64_t nextFieldId() {
    static std::atomic<std::uint64_t> fields{0};
    return ++fields;
}

} // namespace

BlurField::BlurField(const LinearImage& image, double radius, LinearImage& scratch, BandExecutor& executor)
    : id_(nextFieldId()), width_(image.width()), height_(image.height()) {
    factor_ = radius >= 6.0 ? int(std::floor(radius / 3.0)) : 1;
    if (factor_ <= 1) {
        factor_ = 1;
        gaussianBlur(image, scratch, radius, executor);
        full_ = &scratch;
        readable_ = height_;
        return;
    }
    LinearImage box = boxAverage(width_, height_, factor_, executor, [&](int y, float*) { return image.row(y); });
    finish(box, radius, executor);
}

BlurField::BlurField(int width, int height, double radius, const RowReader& rows, BandExecutor& executor)
    : id_(nextFieldId()), width_(std::max(width, 0)), height_(std::max(height, 0)) {
    factor_ = std::max(2, int(std::floor(std::max(radius, 6.0) / 3.0)));
    LinearImage box = boxAverage(width_, height_, factor_, executor, [&](int y, float* work) {
        rows(y, work);
        return static_cast<const float*>(work);
    });
    finish(box, radius, executor);
}

namespace {

// The spread of the Gaussian done at low resolution for a field of `radius`
// reduced by k: the box average and the bilinear read-back each add blur;
// their spread (about k / 2 in all) is taken off.
double lowSigmaFor(double radius, int k) {
    const double extra = double(k) / 2.0;
    return std::sqrt(std::max(radius * radius - extra * extra, 0.25)) / double(k);
}

} // namespace

void BlurField::finish(LinearImage& box, double radius, BandExecutor& executor) {
    gaussianBlur(box, low_, lowSigmaFor(radius, factor_), executor);
    box.release();
    placeColumns();
    readable_ = height_;
}

std::shared_ptr<BlurField> BlurField::streamed(int width, int height, double radius) {
    std::shared_ptr<BlurField> f(new BlurField);
    f->id_ = nextFieldId();
    f->width_ = std::max(width, 0);
    f->height_ = std::max(height, 0);
    const int k = f->factor_ = std::max(2, int(std::floor(std::max(radius, 6.0) / 3.0)));
    const int lw = (f->width_ + k - 1) / k, lh = (f->height_ + k - 1) / k;
    f->stream_ = std::make_unique<Stream>();
    Stream& s = *f->stream_;
    s.weights = gaussianKernel(lowSigmaFor(radius, k));
    // A low row is blurred as soon as the box rows its taps read are done:
    // those and the box row being summed lie within 2r + 2 rows.
    s.boxHeight = lh;
    s.box = LinearImage::uninitialized(lw, std::min(lh, 2 * (int(s.weights.size()) - 1) + 2));
    s.vertical.resize(s.box.floatsPerRow());
    f->low_ = LinearImage::uninitialized(lw, lh);
    f->placeColumns();
    return f;
}

void BlurField::push(const PixelPlanes& src) {
    Stream& s = *stream_;
    const int k = factor_, y = s.pushed++;
    const int lw = s.box.width(), lh = s.boxHeight;
    const auto boxRow = [&](int b) { return s.box.row(b % s.box.height()); };
    const int ly = y / k;
    // The box row's sums, as boxAverage makes them: each block's pixels
    // summed one after the other from zero, a pixel per vector, and the sum
    // added to the row. Four pixels at a time are turned from planes into
    // pixels in registers.
    float* out = boxRow(ly);
    if (y % k == 0) std::fill(out, out + s.box.floatsPerRow(), 0.0f);
    Pixel4 sum = {0, 0, 0, 0};
    int block = 0, blockEnd = std::min(width_, k);
    const auto add = [&](int x, Pixel4 px) __attribute__((always_inline)) {
        if (x == blockEnd) {
            storePixel(out + 4 * block, loadPixel(out + 4 * block) + sum);
            sum = Pixel4{0, 0, 0, 0};
            ++block;
            blockEnd = std::min(width_, blockEnd + k);
        }
        sum += px;
    };
    int x = 0;
    for (; x + 4 <= width_; x += 4) {
        __m128 v[4] = {_mm_loadu_ps(src.r + x), _mm_loadu_ps(src.g + x), _mm_loadu_ps(src.b + x),
                       _mm_loadu_ps(src.a + x)};
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        for (int j = 0; j < 4; ++j) add(x + j, Pixel4(v[j]));
    }
    for (; x < width_; ++x) add(x, Pixel4{src.r[x], src.g[x], src.b[x], src.a[x]});
    storePixel(out + 4 * block, loadPixel(out + 4 * block) + sum);
    const int y0 = ly * k, y1 = std::min(height_, y0 + k);
    if (y + 1 < y1) return;
    for (int lx = 0; lx < lw; ++lx) {
        const int cols = std::min(width_, (lx + 1) * k) - lx * k;
        const float inv = 1.0f / float(cols * (y1 - y0));
        storePixel(out + 4 * lx, loadPixel(out + 4 * lx) * inv);
    }
    s.boxRows = ly + 1;
    // The low rows whose taps are all there, blurred as gaussianBlur blurs
    // them (vertical pass, then horizontal).
    const int r = int(s.weights.size()) - 1;
    while (s.lowRows < lh && (std::min(s.lowRows + r, lh - 1) < s.boxRows)) {
        const int l = s.lowRows++;
        if (r == 0) {
            std::memcpy(low_.row(l), boxRow(l), s.box.floatsPerRow() * sizeof(float));
            continue;
        }
        verticalRows(lh, int(s.box.floatsPerRow()), s.weights, l, l + 1, [&](int yy) { return boxRow(yy); },
                     [&](int) { return s.vertical.data(); });
        horizontalRow(s.vertical.data(), low_.row(l), lw, s.weights);
    }
    while (readable_ < height_ && lastLowRowFor(readable_) < s.lowRows) ++readable_;
}

int BlurField::lag() const {
    // Row y reads low rows up to about y / k + 1, whose taps reach r box rows
    // further, each k image rows tall.
    const int r = stream_ ? int(stream_->weights.size()) - 1 : 0;
    return (r + 3) * factor_;
}

int BlurField::lastLowRowFor(int y) const {
    const int k = factor_;
    const int lh = low_.height();
    const float sy = std::clamp((float(y) + 0.5f) / float(k) - 0.5f, 0.0f, float(lh - 1));
    const int y0 = std::min(int(sy), std::max(lh - 2, 0));
    return std::min(y0 + 1, lh - 1);
}

void BlurField::placeColumns() {
    const int k = factor_;
    const int lw = low_.width();
    // The bilinear read-back along x, once for every column.
    x0_.resize(static_cast<std::size_t>(width_));
    fx_.resize(static_cast<std::size_t>(width_));
    for (int x = 0; x < width_; ++x) {
        float sx = std::clamp((float(x) + 0.5f) / float(k) - 0.5f, 0.0f, float(lw - 1));
        int i = std::min(int(sx), std::max(lw - 2, 0));
        x0_[std::size_t(x)] = i;
        fx_[std::size_t(x)] = lw > 1 ? sx - float(i) : 0.0f;
    }
}

void BlurField::widen(int ly, float* out) const {
    const float* in = low_.row(ly);
    const int step = low_.width() > 1 ? 4 : 0;
    const int* columns = x0_.data();
    const float* weights = fx_.data();
    for (int x = 0; x < width_; ++x) {
        const float* a = in + 4 * std::size_t(columns[x]);
        const Pixel4 left = loadPixel(a);
        storePixel(out + 4 * x, left + (loadPixel(a + step) - left) * weights[x]);
    }
}

void BlurField::rowsFor(int y, const float*& upper, const float*& lower, float& weight) const {
    const int k = factor_;
    const int lh = low_.height();
    float sy = std::clamp((float(y) + 0.5f) / float(k) - 0.5f, 0.0f, float(lh - 1));
    int y0 = std::min(int(sy), std::max(lh - 2, 0));
    weight = lh > 1 ? sy - float(y0) : 0.0f;
    const int y1 = std::min(y0 + 1, lh - 1);
    // The two widened low rows, from this thread's last ones where they are
    // the same.
    struct Widened {
        std::uint64_t field = 0;
        int upper = -1, lower = -1;
        std::vector<float> r0, r1;
    };
    thread_local Widened w;
    const std::size_t n = std::size_t(width_) * 4;
    if (w.field != id_) {
        w.field = id_;
        w.upper = w.lower = -1;
        w.r0.resize(n);
        w.r1.resize(n);
    }
    if (w.upper != y0) {
        if (w.lower == y0) {
            std::swap(w.r0, w.r1);
            w.lower = -1;
        } else {
            widen(y0, w.r0.data());
        }
        w.upper = y0;
    }
    if (w.lower != y1) {
        widen(y1, w.r1.data());
        w.lower = y1;
    }
    upper = w.r0.data();
    lower = w.r1.data();
}

void BlurField::row(int y, float* out) const {
    if (full_) {
        std::memcpy(out, full_->row(y), std::size_t(width_) * 4 * sizeof(float));
        return;
    }
    const float *r0 = nullptr, *r1 = nullptr;
    float fy = 0;
    rowsFor(y, r0, r1, fy);
    const int n = width_ * 4;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const v8 upper = ZARID_LOAD8(r0 + i);
        ZARID_STORE8(out + i, upper + (ZARID_LOAD8(r1 + i) - upper) * fy);
    }
    for (; i < n; ++i) out[i] = r0[i] + (r1[i] - r0[i]) * fy;
}

void BlurField::rowPlanes(int y, const PixelPlanes& out) const {
    if (full_) {
        splitPixels(full_->row(y), out, width_);
        return;
    }
    const float *r0 = nullptr, *r1 = nullptr;
    float fy = 0;
    rowsFor(y, r0, r1, fy);
    // Four pixels at a time, turned from pixels into planes in registers.
    int x = 0;
    for (; x + 4 <= width_; x += 4) {
        __m128 v[4];
        for (int j = 0; j < 4; ++j) {
            const Pixel4 upper = loadPixel(r0 + 4 * (x + j));
            const Pixel4 blended = upper + (loadPixel(r1 + 4 * (x + j)) - upper) * fy;
            v[j] = __m128(blended);
        }
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
        _mm_storeu_ps(out.r + x, v[0]);
        _mm_storeu_ps(out.g + x, v[1]);
        _mm_storeu_ps(out.b + x, v[2]);
        _mm_storeu_ps(out.a + x, v[3]);
    }
    float* planes[4] = {out.r, out.g, out.b, out.a};
    for (; x < width_; ++x)
        for (int c = 0; c < 4; ++c) {
            const std::size_t i = 4 * std::size_t(x) + std::size_t(c);
            planes[c][x] = r0[i] + (r1[i] - r0[i]) * fy;
        }
}

void bloom(LinearImage& image, LinearImage& scratch, double radius, double intensity, BandExecutor& executor) {
    if (image.isEmpty()) return;
    BlurField glow(image, radius, scratch, executor);
    const float amount = float(intensity);
    executor.forBands(image.height(), executor.grainFor(image.height(), 8), [&](int b, int e) {
        std::vector<float> g(image.floatsPerRow());
        for (int y = b; y < e; ++y) {
            glow.row(y, g.data());
            float* px = image.row(y);
            const Pixel4 k = {amount, amount, amount, 0.0f};
            for (int x = 0; x < image.width(); ++x)
                storePixel(px + 4 * x, bloomPixel4(loadPixel(px + 4 * x), loadPixel(&g[4 * std::size_t(x)]), k));
        }
    });
}

} // namespace zarid::filters
