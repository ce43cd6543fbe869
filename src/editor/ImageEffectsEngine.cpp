/*
 * Turns the effect sliders into a chain of render steps: apply walks the effects in a fixed order
 * and passes the node returned by one as the input of the next. An effect derives its parameters
 * from the sliders, and for the blurs also from the image's short side, then wraps them in a step
 * that RenderImage::withStep attaches to the input node. Sharpening, black mist and halation work
 * on linear light, while fade, grain and vignette work on encoded values. The steps hold copies of
 * their parameters and do not reach back to the EffectsState. Row buffers are thread-local and are
 * refilled before they are read.
 */
#include "editor/ImageEffectsEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>

#include "core/Log.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/FilterCatalog.hpp"

namespace zarid::ImageEffectsEngine {

namespace {

constexpr const char* kImageEffectsEngineCategory = "ImageEffectsEngine";

// The comparison is strict, so a value exactly at the threshold counts as off; the sign does not
// matter.
bool active(double v) { return std::abs(v) > EffectsState::kActivityThreshold; }
// Maps a slider to 0 ... 1 and pins values outside its range, so the parameter formulas need no
// range checks of their own: 50 gives 0.5, 130 gives 1.
double unit(double v) { return std::clamp(v, 0.0, 100.0) / 100.0; }
bool available(const char* name) { return FilterCatalog::isAvailable(name); }

// The arguments are doubles, so a pattern may use floating-point conversions only, five at most;
// unused arguments are ignored. Text beyond 255 characters is cut off.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0, double e = 0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e);
    return text;
}

RenderImage::Ptr sharpen(const RenderImage::Ptr& in, const EffectsState& fx) {
    if (!available("CIUnsharpMask")) {
        log::error(kImageEffectsEngineCategory, "CIUnsharpMask unavailable — returning unfiltered image");
        return in;
    }
    auto p = sharpeningParams(fx, in->shortSide());
    // A result pixel reads the blur's kernel around it.
    const int reach = int(filters::gaussianKernel(p.radius).size()) - 1;
    // The kernel grows with the radius, so the reach passed along with the step must come from the
    // same p.radius that the filter uses.
    auto step = makeImageStep([p](LinearImage& image, LinearImage&, BandExecutor& ex) {
        filters::unsharpMask(image, p.radius, p.intensity, ex);
    }, reach);
    return RenderImage::withStep(in, step, "CIUnsharpMask", {p.radius, p.intensity});
}

RenderImage::Ptr blackMist(const RenderImage::Ptr& in, const EffectsState& fx) {
    const double s = unit(fx.blackMist);
    auto p = blackMistParams(fx, in->shortSide());
    char text[160];
    std::snprintf(text, sizeof text, "blackMist build s=%f extent=%ldx%ld", s, long(in->width()), long(in->height()));
    log::info(kImageEffectsEngineCategory, text);
    log::info(kImageEffectsEngineCategory, format("blackMist params bloomR=%f bloomI=%f diffuseR=%f mix=%f", p.bloomRadius,
                                p.bloomIntensity, p.diffusionRadius, p.mix));
    // The bloom is a step of its own, so the fallbacks below return b and keep the glow. If the
    // bloom filter is missing, b is the input node itself and the diffusion works on the unbloomed
    // image.
    RenderImage::Ptr b = bloom(in, p.bloomRadius, p.bloomIntensity);
    if (!available("CIGaussianBlur")) {
        log::error(kImageEffectsEngineCategory, "CIGaussianBlur unavailable — returning bloomed image only");
        return b;
    }
    if (!available("CIColorMatrix")) {
        log::error(kImageEffectsEngineCategory, "CIColorMatrix unavailable — returning bloomed image only");
        return b;
    }
    if (!available("CISourceOverCompositing")) {
        log::error(kImageEffectsEngineCategory, "CISourceOverCompositing unavailable — returning bloomed image only");
        return b;
    }
    // D = blur(B, d); S = D with all four channels scaled by m; S over B,
    // which is B + m * (D - B) for an opaque image.
    const float m = float(p.mix);
    const double d = p.diffusionRadius;
    // Example at full strength, m = 0.18, for an opaque pixel with B = 0.5 and D = 0.7: 0.18 * 0.7
    // + 0.5 * (1 - 0.18) = 0.536, which equals 0.5 + 0.18 * 0.2.
    auto step = makeImageStep([d, m](LinearImage& image, LinearImage&, BandExecutor& ex) {
        const std::array<float, 4> scale{m, m, m, m}; // the colour matrix scaling all four channels by m
        // Each blurred row comes from the original image, so the image row
        // can be replaced as soon as its blur is done.
        filters::blurRows(image, d, ex, [&](int y, const float* dp) {
            float* px = image.row(y);
            // Alpha is scaled together with the colours because sourceOver4 takes the source's
            // alpha as its coverage. Scaling the colours alone would add the blurred light without
            // holding back the image beneath it.
            const filters::Pixel4 k = {scale[0], scale[1], scale[2], scale[3]};
            for (int x = 0; x < image.width(); ++x)
                filters::storePixel(px + 4 * x,
                                    filters::sourceOver4(filters::loadPixel(dp + 4 * x) * k, filters::loadPixel(px + 4 * x)));
        });
    });
    return RenderImage::withStep(b, step, "blackMistDiffusion", {d, p.mix});
}

RenderImage::Ptr halation(const RenderImage::Ptr& in, const EffectsState& fx) {
    auto p = halationParams(fx, in->shortSide());
    // Bloom is tested apart from the other two filters because the composite can run without it:
    // the tinted layer is then made from the image itself.
    const bool hasBloom = available("CIBloom");
    if (!hasBloom) log::error(kImageEffectsEngineCategory, "CIBloom unavailable — returning unfiltered image");
    if (!available("CIColorMatrix")) {
        log::error(kImageEffectsEngineCategory, "CIColorMatrix unavailable for halation — returning bloomed only");
        return hasBloom ? bloom(in, p.bloomRadius, p.bloomIntensity) : in;
    }
    if (!available("CISourceOverCompositing")) {
        log::error(kImageEffectsEngineCategory, "CISourceOverCompositing unavailable for halation — returning bloomed");
        return hasBloom ? bloom(in, p.bloomRadius, p.bloomIntensity) : in;
    }
    // B = bloom(F); S = tint matrix of B; out = S over F. The glow is made
    // from the whole image first; the composite is per pixel and runs in the
    // renderer's next pass.
    struct HalationStep final : ImageStep {
        // The parameters are held by value, as the step can be run after halation has returned.
        HalationParams p;
        bool hasBloom;
        HalationStep(HalationParams params, bool bloom) : p(params), hasBloom(bloom) {}

        // Builds the glow from the finished input image and leaves the composite to the returned
        // step. The glow must be complete before any row is composited, since the composite
        // overwrites the pixels the blur reads.
        std::shared_ptr<const PixelStep> applyDeferred(LinearImage& image, LinearImage& scratch,
                                                       BandExecutor& ex) const override {
            std::shared_ptr<filters::BlurField> glow;
            if (hasBloom) glow = std::make_shared<filters::BlurField>(image, p.bloomRadius, scratch, ex);
            return composite(std::move(glow), image.width());
        }
        // Tells whether the glow can be made while the source rows are read a single time. Without
        // bloom there is nothing to blur, so the answer is yes; otherwise it depends on how
        // BlurField handles this radius.
        bool readsRowsOnce() const override { return !hasBloom || filters::BlurField::madeFromRows(p.bloomRadius); }
        std::shared_ptr<const PixelStep> applyFromRows(int width, int height, const RowReader& rows,
                                                       BandExecutor& ex) const override {
            // A null result means that this radius cannot be made from rows, so the caller has to
            // go through applyDeferred or apply with a whole image.
            if (!readsRowsOnce()) return nullptr;
            std::shared_ptr<filters::BlurField> glow;
            if (hasBloom) glow = std::make_shared<filters::BlurField>(width, height, p.bloomRadius, rows, ex);
            return composite(std::move(glow), width);
        }
        // Streaming variant: rows are pushed into the glow as they arrive, and the composite may
        // run on a row once the feed reports it as readable. It is refused under the same
        // condition as applyFromRows.
        std::optional<RowFeed> feedRows(int width, int height) const override {
            if (!readsRowsOnce()) return std::nullopt;
            // Without bloom the composite needs no neighbouring rows, so pushing does nothing, the
            // full height is readable from the start and the lag is 0.
            if (!hasBloom)
                return RowFeed{[](const PixelPlanes&) {}, [height] { return height; }, composite(nullptr, width), 0};
            std::shared_ptr<filters::BlurField> glow = filters::BlurField::streamed(width, height, p.bloomRadius);
            // The three callbacks share one BlurField: the first writes to it, the second reports
            // its progress and the composite reads it. Their shared pointers keep it alive until
            // the last of them is gone.
            return RowFeed{[glow](const PixelPlanes& row) { glow->push(row); }, [glow] { return glow->readableRows(); },
                           composite(glow, width), glow->lag()};
        }
        // The glow's composite over each row of an image `fullWidth` wide.
        std::shared_ptr<const PixelStep> composite(std::shared_ptr<filters::BlurField> glow, int fullWidth) const {
            // The fourth bloom weight below is 0, so the glow brightens the colours but leaves
            // alpha as it was. The layer's alpha is therefore the pixel's alpha times the tint's.
            const float i = float(p.bloomIntensity);
            // bloomPixel, the tint matrix (only its diagonal is set) and
            // sourceOver, one pixel per vector.
            const filters::Pixel4 k = {i, i, i, 0.0f};
            // Just the diagonal of the tint matrix is read. Terms that halationParams put
            // elsewhere in the matrix would have no effect here.
            const filters::Pixel4 t = {p.tint.r[0], p.tint.g[1], p.tint.b[2], p.tint.a[3]};
            // On planes, lane by lane the arithmetic of bloomPixel4, the
            // tint and sourceOver4.
            return makePlanarStep(PixelDomain::Linear, [glow, k, t, fullWidth](const PixelPlanes& px, int width, int x0,
                                                                               int y) {
                // One buffer per thread holds the glow row as four planes laid end to end, which
                // spares an allocation for each row.
                thread_local std::vector<float> g;
                PixelPlanes light;
                if (glow) {
                    const std::size_t n = std::size_t(fullWidth);
                    g.resize(4 * n);
                    // The glow row is fetched at full image width, while px starts at column x0.
                    // Shifting the planes by x0 lets index x mean the same column in both. The
                    // pointers are taken after the resize, which may move the buffer.
                    light = {g.data() + x0, g.data() + n + x0, g.data() + 2 * n + x0, g.data() + 3 * n + x0};
                    PixelPlanes whole{g.data(), g.data() + n, g.data() + 2 * n, g.data() + 3 * n};
                    glow->rowPlanes(y, whole);
                }
                // Written once for vectors and for single floats, so that the vector loop and its
                // remainder use the same formulas. A null l means there is no glow.
                auto pixel = [&](auto& r, auto& gr, auto& b, auto& a, const auto* l) __attribute__((always_inline)) {
                    using T = std::remove_reference_t<decltype(r)>;
                    // Adds light only where the glow is brighter than the pixel. With amount 0.7,
                    // a pixel of 0.2 under a glow of 0.6 becomes 0.48, while a pixel of 0.8 stays
                    // at 0.8.
                    auto bloomed = [](T in, T lightValue, float amount) {
                        const T d = lightValue - in, zero = lanes::splat<T>(0.0f);
                        return in + amount * lanes::select(d > zero, d, zero);
                    };
                    T sr = l ? bloomed(r, l[0], k[0]) : r, sg = l ? bloomed(gr, l[1], k[1]) : gr,
                      sb = l ? bloomed(b, l[2], k[2]) : b, sa = l ? bloomed(a, l[3], k[3]) : a;
                    sr *= t[0];
                    sg *= t[1];
                    sb *= t[2];
                    sa *= t[3];
                    // Source over with premultiplied colours. At amount 100 and warmth 0 the tint
                    // is (0.5, 0.3, 0.15, 0.5), so an opaque grey of 0.4 with no brighter glow
                    // becomes 0.2 + 0.2 = 0.4 in red, 0.12 + 0.2 = 0.32 in green and 0.06 + 0.2 =
                    // 0.26 in blue.
                    const T keep = 1.0f - sa;
                    r = sr + r * keep;
                    gr = sg + gr * keep;
                    b = sb + b * keep;
                    a = sa + a * keep;
                };
                int x = 0;
                for (; x + lanes::kLanes <= width; x += lanes::kLanes) {
                    lanes::F4 r = lanes::load(px.r + x), gr = lanes::load(px.g + x), b = lanes::load(px.b + x),
                              a = lanes::load(px.a + x);
                    if (glow) {
                        const lanes::F4 l[4] = {lanes::load(light.r + x), lanes::load(light.g + x),
                                                lanes::load(light.b + x), lanes::load(light.a + x)};
                        pixel(r, gr, b, a, l);
                    } else {
                        pixel(r, gr, b, a, static_cast<const lanes::F4*>(nullptr));
                    }
                    lanes::store(px.r + x, r);
                    lanes::store(px.g + x, gr);
                    lanes::store(px.b + x, b);
                    lanes::store(px.a + x, a);
                }
                // The pixels left over when the width is no multiple of kLanes go one at a time,
                // so nothing is read or written past the end of the row.
                for (; x < width; ++x) {
                    if (glow) {
                        const float l[4] = {light.r[x], light.g[x], light.b[x], light.a[x]};
                        pixel(px.r[x], px.g[x], px.b[x], px.a[x], l);
                    } else {
                        pixel(px.r[x], px.g[x], px.b[x], px.a[x], static_cast<const float*>(nullptr));
                    }
                }
            });
        }
        // Runs both halves at once for callers that want a finished image. Bands can be composited
        // in parallel because a row depends on its own pixels and on the glow, not on neighbouring
        // rows of the image.
        void apply(LinearImage& image, LinearImage& scratch, BandExecutor& ex) const override {
            auto rest = applyDeferred(image, scratch, ex);
            ex.forBands(image.height(), ex.grainFor(image.height(), 8), [&](int b0, int e0) {
                for (int y = b0; y < e0; ++y) rest->applyRow(image.row(y), image.width(), 0, y);
            });
        }
    };
    auto step = std::make_shared<HalationStep>(p, hasBloom);
    return RenderImage::withStep(in, step, "halation",
                                 {p.bloomRadius, p.bloomIntensity, p.tint.r[0], p.tint.g[1], p.tint.b[2], p.tint.a[3]});
}

RenderImage::Ptr fade(const RenderImage::Ptr& in, const EffectsState& fx) {
    if (!available("CIToneCurve")) {
        log::error(kImageEffectsEngineCategory, "CIToneCurve unavailable for fade — returning unfiltered image");
        return in;
    }
    auto points = fadeCurvePoints(fx);
    auto curve = filters::toneCurveTable(points);
    // The same table serves the three channels, so a neutral grey stays neutral while the blacks
    // are lifted.
    auto step = filters::makeCurveStep(PixelDomain::Encoded, {curve, curve, curve});
    std::vector<double> params;
    for (const Point& pt : points) {
        params.push_back(pt.x);
        params.push_back(pt.y);
    }
    return RenderImage::withStep(in, step, "CIToneCurve", std::move(params));
}

RenderImage::Ptr grain(const RenderImage::Ptr& in, const EffectsState& fx) {
    // Size and roughness have neutral values of 1 for scale and contrast; only the amount decides
    // how strongly the layer shows.
    auto p = grainParams(fx);
    log::info(kImageEffectsEngineCategory, format("grain a=%f s=%f r=%f totalScale=%f contrast=%f", fx.grainAmount, fx.grainSize,
                                fx.grainRoughness, p.scale, p.contrast));
    if (!available("CIRandomGenerator")) {
        log::error(kImageEffectsEngineCategory, "CIRandomGenerator unavailable — skipping grain");
        return in;
    }
    if (!available("CIColorMatrix")) {
        log::error(kImageEffectsEngineCategory, "CIColorMatrix unavailable for grain desat — skipping grain");
        return in;
    }
    if (!available("CIOverlayBlendMode")) {
        log::error(kImageEffectsEngineCategory, "CIOverlayBlendMode unavailable — skipping grain");
        return in;
    }
    // The clamp is optional: without its filter the grain is still drawn, just with layer values
    // that may leave 0 ... 1.
    const bool clamp = available("CIColorClamp");
    const float k = float(p.contrast), a = float(p.amount);
    // At scale 1 the sampling position (y + 0.5) / 1 - 0.5 is y itself, so interpolation would
    // return the lattice values and is skipped.
    const bool scaled = std::abs(p.scale - 1) > 0.001;
    const double t = p.scale;
    // The two colour matrices of the grain: grey = luma of the noise with
    // contrast k about 0.5 (rows (0.2126k, 0.7152k, 0.0722k, 0), bias
    // (1 - k) / 2, alpha row (0, 0, 0, 1)); strength = a * grey + (1 - a) / 2
    // (alpha row (0, 0, 0, 1)).
    // The grey matrix gives the same value in R, G and B, so the layer is
    // kept as one grey value and its alpha (the noise's own alpha, which the
    // matrices pass through). Interpolating after the affine matrix equals
    // interpolating the noise before it.
    const float lr = filters::kLumaR * k, lg = filters::kLumaG * k, lb = filters::kLumaB * k, bias = (1 - k) / 2;
    // Noise is addressed by image coordinates, x0 + x and y, and not by the position within the
    // piece being processed, so that pieces of a row join up.
    auto step = makePlanarStep(PixelDomain::Encoded, [=](const PixelPlanes& px, int width, int x0, int y) {
        // Work rows of this thread, kept from row to row.
        thread_local std::vector<float> grey, alpha, topG, topA, bottomG, bottomA;
        grey.resize(std::size_t(width));
        alpha.resize(std::size_t(width));
        if (!scaled) {
            filters::greyNoiseRow(x0, y, width, lr, lg, lb, bias, grey.data(), alpha.data());
        } else {
            // Noise scaled by t about the origin, read with bilinear
            // interpolation between lattice points.
            const double sy = (double(y) + 0.5) / t - 0.5;
            // Floor is needed instead of a cast because positions can be negative: at t = 2, row 0
            // reads at -0.25, which lies between lattice rows -1 and 0 with fy = 0.75. A cast
            // would round towards zero.
            const auto y0 = std::int64_t(std::floor(sy));
            const float fy = float(sy - double(y0));
            const auto xFirst = std::int64_t(std::floor((double(x0) + 0.5) / t - 0.5));
            // The extra 1 provides the right-hand neighbour of the last pixel. For x0 = 0, width 4
            // and t = 2 the positions run from -0.25 to 1.25, so lattice columns -1 to 2 are
            // fetched and n is 4.
            const auto xLast = std::int64_t(std::floor((double(x0 + width - 1) + 0.5) / t - 0.5)) + 1;
            const int n = int(xLast - xFirst + 1);
            for (auto* v : {&topG, &topA, &bottomG, &bottomA}) v->resize(std::size_t(n));
            filters::greyNoiseRow(xFirst, y0, n, lr, lg, lb, bias, topG.data(), topA.data());
            filters::greyNoiseRow(xFirst, y0 + 1, n, lr, lg, lb, bias, bottomG.data(), bottomA.data());
            auto lerp2 = [&](const std::vector<float>& upper, const std::vector<float>& lower, std::size_t i, float fx) {
                float u = upper[i] + (upper[i + 1] - upper[i]) * fx;
                float l = lower[i] + (lower[i + 1] - lower[i]) * fx;
                return u + (l - u) * fy;
            };
            for (int x = 0; x < width; ++x) {
                const double sx = (double(x0 + x) + 0.5) / t - 0.5;
                // From here to the end of the loop body x0 is the lattice column and hides the
                // first column of the piece, which the line above still uses. Subtracting xFirst
                // turns it into an index into the fetched rows.
                const auto x0 = std::int64_t(std::floor(sx));
                const float fx = float(sx - double(x0));
                const std::size_t i = std::size_t(x0 - xFirst);
                grey[std::size_t(x)] = lerp2(topG, bottomG, i, fx);
                alpha[std::size_t(x)] = lerp2(topA, bottomA, i, fx);
            }
        }
        float* __restrict gv = grey.data();
        float* __restrict av = alpha.data();
        // Contrast above 1 pushes the grey out of range: with k = 1.5 the bias is -0.25, so noise
        // luma 0 gives -0.25 and luma 1 gives 1.25. The limit has to come before the strength
        // matrix, which narrows the range around 0.5.
        if (clamp) { // CIColorClamp to 0 ... 1
            for (int x = 0; x < width; ++x) {
                gv[x] = std::min(std::max(gv[x], 0.0f), 1.0f);
                av[x] = std::min(std::max(av[x], 0.0f), 1.0f);
            }
        }
        // Centres the layer on 0.5, the value at which overlay leaves the image unchanged. With a
        // = 0.2 a grey of 0.9 becomes 0.18 + 0.4 = 0.58, a slight brightening; with a = 0 every
        // grey becomes 0.5.
        const float pull = (1 - a) / 2;
        auto blend = [&](auto grey, auto al, auto& r, auto& g, auto& b) __attribute__((always_inline)) {
            const auto v = a * grey + pull; // the strength matrix
            // CIOverlayBlendMode of the layer over the image, mixed by its alpha.
            r += al * (filters::overlay(v, r) - r);
            g += al * (filters::overlay(v, g) - g);
            b += al * (filters::overlay(v, b) - b);
        };
        int x = 0;
        for (; x + lanes::kLanes <= width; x += lanes::kLanes) {
            lanes::F4 r = lanes::load(px.r + x), g = lanes::load(px.g + x), b = lanes::load(px.b + x);
            blend(lanes::load(gv + x), lanes::load(av + x), r, g, b);
            lanes::store(px.r + x, r);
            lanes::store(px.g + x, g);
            lanes::store(px.b + x, b);
        }
        for (; x < width; ++x) blend(gv[x], av[x], px.r[x], px.g[x], px.b[x]);
    });
    return RenderImage::withStep(in, step, "grain", {p.amount, p.scale, p.contrast});
}

RenderImage::Ptr vignette(const RenderImage::Ptr& in, const EffectsState& fx) {
    if (!available("CIVignette")) {
        log::error(kImageEffectsEngineCategory, "CIVignette unavailable — returning unfiltered image");
        return in;
    }
    auto p = vignetteParams(fx);
    // The falloff is laid out from the full image size, so the step asks for factors by image
    // position x0, y. The constructor takes radius before intensity, the reverse of
    // VignetteParams.
    filters::Vignette v(in->width(), in->height(), float(p.radius), float(p.intensity));
    auto step = makePlanarStep(PixelDomain::Encoded, [v](const PixelPlanes& px, int width, int x0, int y) {
        thread_local std::vector<float> factors;
        factors.resize(static_cast<std::size_t>(width));
        v.factors(x0, y, width, factors.data());
        const float* __restrict f = factors.data();
        float* __restrict r = px.r;
        float* __restrict g = px.g;
        float* __restrict b = px.b;
        // One factor scales the three colours, which keeps their ratios; alpha is not touched.
        for (int x = 0; x < width; ++x) {
            r[x] *= f[x];
            g[x] *= f[x];
            b[x] *= f[x];
        }
    });
    return RenderImage::withStep(in, step, "CIVignette", {p.intensity, p.radius});
}

} // namespace

// The radius grows with the short side so that sharpening looks alike at different sizes, and it
// never falls below 0.5. For a short side of 2000 and a slider of 50 it is 6 * 0.5 + 0.5 = 3.5;
// below about 334 pixels the size factor stays at 1.
SharpeningParams sharpeningParams(const EffectsState& fx, int shortSide) {
    const double r = std::clamp(fx.sharpnessRadius, 0.0, 100.0);
    return {std::max(0.003 * shortSide, 1.0) * r / 100 + 0.5, unit(fx.sharpnessAmount)};
}

BlackMistParams blackMistParams(const EffectsState& fx, int shortSide) {
    const double s = unit(fx.blackMist);
    return {std::max(2.0, 0.012 * shortSide * s), 0.6 * s, 1.4 * s + 0.6, 0.18 * s};
}

// The amount drives the radius, the intensity and the layer's opacity together. Warmth lowers
// green and blue against red: at full amount green goes from 0.3 to 0.15 and blue from 0.15 to
// 0.1, while red stays at 0.5.
HalationParams halationParams(const EffectsState& fx, int shortSide) {
    const double s = unit(fx.halationAmount), u = unit(fx.halationWarmth);
    const float a = float(0.5 * s);
    HalationParams p{std::max(2.0, 0.015 * shortSide * s), 0.7 * s, {}};
    p.tint.r = {a, 0, 0, 0};
    p.tint.g = {0, float((0.6 - 0.3 * u) * a), 0, 0};
    p.tint.b = {0, 0, float((0.3 - 0.1 * u) * a), 0};
    p.tint.a = {0, 0, 0, a};
    return p;
}

// The lift halves from point to point and ends at 0.75, so the highlights hold. An amount of 50
// gives l = 0.1 and the heights 0.1, 0.3, 0.525, 0.75 and 1.
std::array<Point, 5> fadeCurvePoints(const EffectsState& fx) {
    const double l = 0.2 * unit(fx.fadeAmount);
    return {Point{0, l}, Point{0.25, 0.25 + 0.5 * l}, Point{0.5, 0.5 + 0.25 * l}, Point{0.75, 0.75}, Point{1, 1}};
}

// The scale runs from 1 to 2.5 and the contrast from 1 to 1.5. The scale is used as a divisor in
// grain, so it must stay above 0.
GrainParams grainParams(const EffectsState& fx) {
    return {unit(fx.grainAmount), 1 + 1.5 * unit(fx.grainSize), 1 + 0.5 * unit(fx.grainRoughness)};
}

VignetteParams vignetteParams(const EffectsState& fx) {
    return {unit(fx.vignetteAmount), 0.5 + 1.5 * unit(fx.vignetteFeather)};
}

// Black mist uses this as its first step. Halation calls it just for its fallbacks, as its own
// step blurs and composites the glow by itself.
RenderImage::Ptr bloom(const RenderImage::Ptr& image, double radius, double intensity) {
    if (!available("CIBloom")) {
        log::error(kImageEffectsEngineCategory, "CIBloom unavailable — returning unfiltered image");
        return image;
    }
    auto step = makeImageStep([radius, intensity](LinearImage& img, LinearImage& scratch, BandExecutor& ex) {
        filters::bloom(img, scratch, radius, intensity, ex);
    });
    return RenderImage::withStep(image, step, "CIBloom", {radius, intensity});
}

// The order matters, since an effect works on the result of those before it: grain is laid over
// the faded tones, and the vignette then darkens the grain along with the picture. A null image is
// handed back as null.
RenderImage::Ptr apply(const RenderImage::Ptr& image, const EffectsState& fx) {
    if (!image || !fx.hasActiveAmount()) return image;
    RenderImage::Ptr out = image;
    if (active(fx.sharpnessAmount)) out = sharpen(out, fx);
    if (active(fx.blackMist)) out = blackMist(out, fx);
    if (active(fx.halationAmount)) out = halation(out, fx);
    if (active(fx.fadeAmount)) out = fade(out, fx);
    if (active(fx.grainAmount)) out = grain(out, fx);
    if (active(fx.vignetteAmount)) out = vignette(out, fx);
    return out;
}

} // namespace zarid::ImageEffectsEngine
