#pragma once
// The image filters of the light and effects chains, one function per named
// filter, each with the formula it computes. Pixels are float RGBA; per-pixel
// filters say which values they read (linear light or sRGB-encoded), the
// whole-image filters (blurs and glows) work in linear light.
//
// Where the filter's math is published (exposure, colour matrix, clamp,
// source-over, overlay, the curve table) it is followed exactly; elsewhere a
// standard formulation is chosen and written down here and in
// docs/render-pipeline.md.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Geometry.hpp"
#include "editor/LinearImage.hpp"
#include "editor/PixelLanes.hpp"
#include "editor/RenderImage.hpp"

namespace zarid {
class BandExecutor;
}

namespace zarid::filters {

// Rec. 709 luma weights (as used by the grain's grey matrix).
inline constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

inline float luma(const float* px) { return kLumaR * px[0] + kLumaG * px[1] + kLumaB * px[2]; }

// --- "CITemperatureAndTint" (linear light) ---------------------------------
// A white-balance shift as a diagonal gain in linear sRGB (von Kries style).
// A (temperature K, tint) pair is placed on the Planckian locus (Kim et al.
// cubic fit, 1667 ... 25000 K) and moved off it along the locus normal in
// CIE 1960 uv by Duv = -tint / 3000 (positive tint towards magenta). The gains
// are white(target) / white(neutral), normalised to unit luminance, so
// content lit at `neutral` is shown as if lit at `target`: a lower target
// temperature warms the picture, a higher one cools it.
std::array<float, 3> temperatureAndTintGains(Point neutral, Point targetNeutral);
// Linear sRGB of the white of a (temperature, tint) pair, luminance 1.
std::array<double, 3> whiteOf(double kelvin, double tint);
inline void temperatureAndTint(const std::array<float, 3>& gains, float* px) {
    px[0] *= gains[0];
    px[1] *= gains[1];
    px[2] *= gains[2];
}

// --- "CIExposureAdjust" (linear light): rgb * 2^EV --------------------------
inline float exposureGain(double ev) { return float(std::exp2(ev)); }
inline void exposureAdjust(float gain, float* px) {
    px[0] *= gain;
    px[1] *= gain;
    px[2] *= gain;
}

// --- "CIColorControls" (sRGB-encoded values) --------------------------------
// Saturation mixes each channel with the pixel's Rec. 709 luma:
// c' = Y + saturation * (c - Y) (0 gives grey, 1 leaves it); then brightness
// is added; then contrast pivots about mid-grey: c'' = (c' - 0.5) * contrast + 0.5.
struct ColorControls {
    float saturation = 1;
    float brightness = 0;
    float contrast = 1;
};
// T is float or lanes::F4 (four pixels at once, same arithmetic).
template <typename T>
inline void colorControls(const ColorControls& c, T& r, T& g, T& b) {
    const T y = kLumaR * r + kLumaG * g + kLumaB * b;
    auto channel = [&](T v) { return (y + c.saturation * (v - y) + c.brightness - 0.5f) * c.contrast + 0.5f; };
    r = channel(r);
    g = channel(g);
    b = channel(b);
}
inline void colorControls(const ColorControls& c, float* px) { colorControls(c, px[0], px[1], px[2]); }

// --- "CIHighlightShadowAdjust" (sRGB-encoded values) ------------------------
// Works on the luma Y (clamped to 0 ... 1) and scales the colour by Y'/Y so
// hue and saturation stay:
//   Y' = Y + 1.2 * shadowAmount * Y * (1 - Y)^2 - 1.2 * (1 - highlightAmount) * Y^2 * (1 - Y).
// Black and white stay fixed; shadow amount 1 lifts the quarter tones by
// about 0.17, highlight amount 0 pulls the three-quarter tones down by about
// 0.17. The defaults (highlight 1, shadow 0) leave the image as it is.
template <typename T>
inline void highlightShadowAdjust(float highlightAmount, float shadowAmount, T& r, T& g, T& b) {
    using lanes::select;
    const T zero = lanes::splat<T>(0.0f), one = lanes::splat<T>(1.0f);
    const T y = kLumaR * r + kLumaG * g + kLumaB * b;
    const T yc = select(y < zero, zero, select(y > one, one, y));
    const T inv = 1.0f - yc;
    const T dy = 1.2f * shadowAmount * yc * inv * inv - 1.2f * (1.0f - highlightAmount) * yc * yc * inv;
    // Both results computed and one chosen.
    const auto scaled = yc > lanes::splat<T>(1e-4f);
    const T scale = (yc + dy) / select(scaled, yc, one);
    r = select(scaled, r * scale, r + dy);
    g = select(scaled, g * scale, g + dy);
    b = select(scaled, b * scale, b + dy);
}
inline void highlightShadowAdjust(float highlightAmount, float shadowAmount, float* px) {
    highlightShadowAdjust(highlightAmount, shadowAmount, px[0], px[1], px[2]);
}

// A curve sampled over 0 ... 1 and looked up with linear interpolation; inputs
// are clamped to 0 ... 1 first (a curve has no values outside its domain).
class CurveTable {
public:
    CurveTable() = default;
    // Samples i / (n - 1) for i = 0 ... n - 1.
    explicit CurveTable(std::vector<float> samples);
    float operator()(float v) const {
        if (!(v > 0.0f)) return samples_.front(); // also NaN
        if (v >= 1.0f) return last_;
        float f = v * scale_;
        int i = int(f);
        float t = f - float(i);
        return samples_[i] + (samples_[i + 1] - samples_[i]) * t;
    }
    // operator() on each of `count` values, in place (same values, in a
    // loop the compiler vectorises).
    void applyRow(float* values, int count) const;

private:
    // The samples and a copy of the last one: a value just below 1 may land
    // on the last sample (v * (n - 1) rounds up to n - 1), whose right
    // neighbour is then read with weight 0.
    std::vector<float> samples_{0.0f, 1.0f, 1.0f};
    float last_ = 1.0f;
    float scale_ = 1.0f;
};

// --- "CIToneCurve" (sRGB-encoded values) ------------------------------------
// The five points joined by the monotone cubic spline of the tone-curve
// editor (Fritsch-Carlson), sampled at 1025 points; each of R, G and B goes
// through the curve. Inputs outside 0 ... 1 take the end values.
CurveTable toneCurveTable(const std::array<Point, 5>& points);
inline void toneCurve(const CurveTable& curve, float* px) {
    px[0] = curve(px[0]);
    px[1] = curve(px[1]);
    px[2] = curve(px[2]);
}

// --- the colour-curves filter (values in its colour space, here sRGB) -------
// Three curves given as a table of 256 RGB triples over the domain (0, 1);
// a value v (clamped to the domain) is looked up at v * 255 with linear
// interpolation between the two nearest samples.
struct ColorCurves {
    CurveTable red, green, blue;
};
ColorCurves colorCurvesFromTable(const std::vector<float>& rgbTable); // 768 floats
// A per-pixel step that puts R, G and B through their curves, in `domain`
// (channelwise, its inputs clamped to 0 ... 1: it may be merged with the
// channelwise steps after it).
std::shared_ptr<const PixelStep> makeCurveStep(PixelDomain domain, ColorCurves curves);
inline void colorCurves(const ColorCurves& c, float* px) {
    px[0] = c.red(px[0]);
    px[1] = c.green(px[1]);
    px[2] = c.blue(px[2]);
}

// --- "CIVibrance" (sRGB-encoded values) -------------------------------------
// Saturation that favours the dull colours: with s = max(rgb) - min(rgb)
// (clamped to 0 ... 1) and luma Y, c' = Y + (c - Y) * (1 + amount * (1 - s)).
// Amount 1 nearly doubles the saturation of greyish colours and leaves fully
// saturated ones alone; amount -1 scales saturation down to s.
template <typename T>
inline void vibrance(float amount, T& r, T& g, T& b) {
    using lanes::select;
    const T zero = lanes::splat<T>(0.0f), one = lanes::splat<T>(1.0f);
    const T mx = lanes::maxOf(r, lanes::maxOf(g, b));
    const T mn = lanes::minOf(r, lanes::minOf(g, b));
    T s = mx - mn;
    s = select(s < zero, zero, select(s > one, one, s));
    const T k = 1.0f + amount * (1.0f - s);
    const T y = kLumaR * r + kLumaG * g + kLumaB * b;
    r = y + (r - y) * k;
    g = y + (g - y) * k;
    b = y + (b - y) * k;
}
inline void vibrance(float amount, float* px) { vibrance(amount, px[0], px[1], px[2]); }

// --- "CIColorMatrix" ---------------------------------------------------------
// out.r = dot(R, px) + bias.r, and so on for G, B and A (published).
struct ColorMatrix {
    std::array<float, 4> r{1, 0, 0, 0}, g{0, 1, 0, 0}, b{0, 0, 1, 0}, a{0, 0, 0, 1}, bias{0, 0, 0, 0};
};
inline void colorMatrix(const ColorMatrix& m, float* px) {
    float in[4] = {px[0], px[1], px[2], px[3]};
    auto dot = [&](const std::array<float, 4>& v) { return v[0] * in[0] + v[1] * in[1] + v[2] * in[2] + v[3] * in[3]; };
    px[0] = dot(m.r) + m.bias[0];
    px[1] = dot(m.g) + m.bias[1];
    px[2] = dot(m.b) + m.bias[2];
    px[3] = dot(m.a) + m.bias[3];
}

// --- "CIColorClamp": each component clamped to [min, max] (published) -------
inline void colorClamp(const std::array<float, 4>& lo, const std::array<float, 4>& hi, float* px) {
    for (int i = 0; i < 4; ++i) px[i] = std::min(std::max(px[i], lo[i]), hi[i]);
}

// --- "CISourceOverCompositing" (published Porter-Duff over) -----------------
// With the source as premultiplied colour: out = S + B * (1 - S.a), for the
// colour and the alpha alike.
inline void sourceOver(const float* s, float* b) {
    float k = 1.0f - s[3];
    b[0] = s[0] + b[0] * k;
    b[1] = s[1] + b[1] * k;
    b[2] = s[2] + b[2] * k;
    b[3] = s[3] + b[3] * k;
}

// --- "CIOverlayBlendMode" (published) ----------------------------------------
// Per channel with backdrop b and source s: b <= 0.5 gives 2 * s * b, else
// 1 - 2 * (1 - s) * (1 - b). A source of 0.5 leaves the backdrop as it is.
// The source layer's alpha mixes the blend over the backdrop.
template <typename T>
inline T overlay(T s, T b) {
    const T dark = 2.0f * s * b, light = 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
    return lanes::select(b <= lanes::splat<T>(0.5f), dark, light); // both computed: a select, no branch
}

// --- "CIRandomGenerator" ------------------------------------------------------
// Noise of unlimited extent: four independent values, uniform in [0, 1) in
// steps of 1/65536, for each integer position: the 16-bit halves of two
// 32-bit hashes of the position (Wellons' lowbias32 finaliser on a key mixed
// from x and y). No state, so every band and every run sees the same noise.
inline std::uint32_t lowbias32(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
inline void randomValues(std::int64_t x, std::int64_t y, float* out) {
    const std::uint32_t key = std::uint32_t(x) * 0x9E3779B1u ^ lowbias32(std::uint32_t(y) + 0x632BE5ABu);
    const std::uint32_t h1 = lowbias32(key), h2 = lowbias32(key ^ 0x85EBCA6Bu);
    constexpr float k = 1.0f / 65536.0f;
    out[0] = float(h1 & 0xFFFFu) * k;
    out[1] = float(h1 >> 16) * k;
    out[2] = float(h2 & 0xFFFFu) * k;
    out[3] = float(h2 >> 16) * k;
}
inline float randomValue(std::int64_t x, std::int64_t y, int channel) {
    float v[4];
    randomValues(x, y, v);
    return v[channel & 3];
}
// The grain's grey matrix on the noise of row y, x = x0 ... x0 + count - 1:
// grey = lr * n0 + lg * n1 + lb * n2 + bias and the noise's alpha n3 (same
// arithmetic as randomValues and colorMatrix, in a loop the compiler can
// vectorise).
void greyNoiseRow(std::int64_t x0, std::int64_t y, int count, float lr, float lg, float lb, float bias, float* grey,
                  float* alpha);

// --- "CIVignette" (sRGB-encoded values) ---------------------------------------
// Darkens towards the corners: with d the distance from the image centre
// divided by half the diagonal (0 at the centre, 1 in the corners) and
// u = d / radius, the colour is scaled by 1 - intensity * smoothstep(0.25, 1.25, u).
// The centre (u < 0.25) is never touched; radius 0.5 darkens the corners by
// the full intensity, radius 2 by about a sixth of it.
struct Vignette {
    float centerX = 0, centerY = 0, invHalfDiagonal = 0, radius = 1, intensity = 0;
    Vignette(int width, int height, float radius, float intensity);
    float factor(int x, int y) const {
        float dx = (float(x) + 0.5f - centerX) * invHalfDiagonal;
        float dy = (float(y) + 0.5f - centerY) * invHalfDiagonal;
        float u = std::sqrt(dx * dx + dy * dy) / radius;
        float t = (u - 0.25f);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return 1.0f - intensity * t * t * (3.0f - 2.0f * t);
    }
    // factor(x, y) for x = x0 ... x0 + width - 1, four at a time (same arithmetic).
    void factors(int x0, int y, int width, float* out) const;
};

// --- "CIGaussianBlur" (linear light) ------------------------------------------
// Separable Gaussian with standard deviation `radius` (taps out to 3 sigma),
// edge pixels replicated past the borders (no dark rims). A radius below
// 0.01 copies the image. `dst` is resized to `src`; the two must differ.
void gaussianBlur(const LinearImage& src, LinearImage& dst, double radius, BandExecutor& executor);
// The normalised half kernel: w[0] the centre, w[k] for offsets +-k.
std::vector<float> gaussianKernel(double sigma);

// The Gaussian blur of `image` handed over one finished row at a time,
// finish(y, blurredRow), from the executor's threads; finish may rewrite
// image row y (the blur of every row is taken from the original image). Lets
// a filter combine the blur with its input in place, with band-sized
// buffers only (no second full-size image).
// `bandBytes` bounds the band buffer (the bands are never shorter than 64
// rows or four blur radii; an image of up to twice that is one band).
inline constexpr std::size_t kBlurBandBytes = std::size_t(32) << 20;
void blurRows(LinearImage& image, double radius, BandExecutor& executor,
              const std::function<void(int y, const float* blurred)>& finish, std::size_t bandBytes = kBlurBandBytes);

// --- "CIUnsharpMask" (linear light) -------------------------------------------
// out = in + intensity * (in - gaussian(in, radius)), in place, with
// band-sized buffers only.
void unsharpMask(LinearImage& image, double radius, double intensity, BandExecutor& executor);

// A blurred copy of an image that is read one row at a time. Small radii are
// blurred at full size into `scratch`; from a radius of 6 pixels the image is
// box-averaged down by k = floor(radius / 3), blurred there, and read back
// with bilinear interpolation (the blur the box and the interpolation add, a
// standard deviation of about k / 2, is taken off the small blur), which
// costs a fraction of a full-size blur and looks the same for a glow. Only
// the blurred low-resolution image is kept (a k-th of the rows and columns);
// a row read blends the two low rows it lies between, each widened to full
// width (each thread keeps the last two it widened, so rows read in order
// widen each low row about once).
class BlurField {
public:
    BlurField(const LinearImage& image, double radius, LinearImage& scratch, BandExecutor& executor);
    // Writes row y of an image (width * 4 floats) into `out`.
    using RowReader = std::function<void(int y, float* out)>;
    // The same field of a width x height image whose rows are made on
    // demand, each read once (from several threads at a time): no image
    // buffer. Only for a box-averaged field (madeFromRows).
    BlurField(int width, int height, double radius, const RowReader& rows, BandExecutor& executor);
    // Whether a field of `radius` can be made from rows read once.
    static bool madeFromRows(double radius) { return radius >= 6.0; }

    // The same field of a width x height image made from its rows given in
    // order from the top (push), on one thread, for a caller that streams
    // the image: its rows can be read as soon as the rows pushed decide them
    // (readableRows), a few times the radius behind the last row pushed.
    // Only for a box-averaged field (madeFromRows).
    static std::shared_ptr<BlurField> streamed(int width, int height, double radius);
    // The next row of the image.
    void push(const PixelPlanes& row);
    // How many rows from the top can be read (row, rowPlanes); all of them
    // once every row was pushed.
    int readableRows() const { return readable_; }
    // How many rows past row y must be pushed, at most, before row y can be read.
    int lag() const;
    // Row y of the blurred image (width * 4 floats).
    void row(int y, float* out) const;
    // The same values as planes.
    void rowPlanes(int y, const PixelPlanes& out) const;

private:
    BlurField() = default;
    // The low-resolution field from its box average.
    void finish(LinearImage& box, double radius, BandExecutor& executor);
    // The read-back columns.
    void placeColumns();
    // The low row the read of row y needs last.
    int lastLowRowFor(int y) const;
    // Low row `ly` widened to full width (bilinear along x).
    void widen(int ly, float* out) const;
    // The two widened low rows row y lies between, and its weight of the lower one.
    void rowsFor(int y, const float*& upper, const float*& lower, float& weight) const;

    std::uint64_t id_ = 0; // tells this field's rows in a thread's cache from another's
    int width_ = 0, height_ = 0, factor_ = 1;
    const LinearImage* full_ = nullptr;
    // The blurred low-resolution image.
    LinearImage low_;
    // For every full-resolution column, its left low column and the weight
    // of the right one.
    std::vector<int> x0_;
    std::vector<float> fx_;
    int readable_ = 0; // rows that can be read
    // A streamed field: the box average's rows the low rows still to blur
    // read (box row b in row b % its height), the Gaussian of the low
    // resolution, how many image rows were pushed and how many box and
    // blurred low rows are done.
    struct Stream {
        LinearImage box;
        int boxHeight = 0; // of the whole box average
        std::vector<float> weights, vertical;
        int pushed = 0, boxRows = 0, lowRows = 0;
    };
    std::unique_ptr<Stream> stream_;
};

// --- "CIBloom" (linear light) ---------------------------------------------------
// A glow that spreads light into darker surroundings: with G the Gaussian blur
// of the input at `radius`, out = in + intensity * max(G - in, 0) per colour
// channel. Flat areas stay as they are; darker pixels beside bright ones take
// up to `intensity` of the difference.
inline void bloomPixel(const float* glow, float intensity, float* px) {
    for (int i = 0; i < 3; ++i) {
        float d = glow[i] - px[i];
        px[i] += intensity * (d > 0.0f ? d : 0.0f);
    }
}
void bloom(LinearImage& image, LinearImage& scratch, double radius, double intensity, BandExecutor& executor);

// One pixel as a four-lane vector (SSE on every x86-64), for the row loops of
// the glows; the lanes do the arithmetic of the scalar functions above.
typedef float Pixel4 __attribute__((vector_size(16), aligned(4)));
inline Pixel4 loadPixel(const float* p) { return *reinterpret_cast<const Pixel4*>(p); }
inline void storePixel(float* p, Pixel4 v) { *reinterpret_cast<Pixel4*>(p) = v; }
// bloomPixel on a whole pixel; `intensity` holds (i, i, i, 0).
inline Pixel4 bloomPixel4(Pixel4 px, Pixel4 glow, Pixel4 intensity) {
    Pixel4 d = glow - px;
    Pixel4 zero = {0, 0, 0, 0};
    return px + intensity * (d > zero ? d : zero);
}
// sourceOver of a premultiplied source over a pixel.
inline Pixel4 sourceOver4(Pixel4 s, Pixel4 b) {
    const float k = 1.0f - s[3];
    return s + b * k;
}

} // namespace zarid::filters
