/*
 * Turns the light and colour sliders into a chain of render steps, added in a fixed order so that
 * each adjustment sees the result of the previous ones. White balance and exposure multiply linear
 * light; the later adjustments work on encoded values. Gains and curve tables are computed once in
 * apply and its helpers, then passed to the steps by value. An adjustment whose filter is not
 * available is left out, and the chain goes on from the node before it.
 */
#include "editor/ImageLevelsEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Log.hpp"
#include "editor/FilterCatalog.hpp"
#include "editor/FilterKernels.hpp"
#include "editor/ToneCurve.hpp"

namespace zarid::ImageLevelsEngine {

namespace {

constexpr double kThreshold = LevelsState::kActivityThreshold;

bool active(double v) { return std::abs(v) > kThreshold; }
// Bounds a signed slider; the formulas that use it rely on this to keep their results in range.
double clamp100(double v) { return std::clamp(v, -100.0, 100.0); }

// Lists the points as x, y, x, y and so on, ten numbers in curve order, for use as step
// parameters.
std::vector<double> flatten(const std::array<Point, 5>& points) {
    std::vector<double> out;
    for (const Point& p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

// Each pixel of a row through one per-pixel filter: fn(r, g, b).
template <typename PixelFn>
RenderImage::Ptr pixelStep(const RenderImage::Ptr& input, PixelDomain domain, const char* name,
                           std::vector<double> params, PixelFn fn) {
    // A missing filter returns the input node without a log line, so the caller can assign the
    // result to its chain in either case.
    if (!FilterCatalog::isAvailable(name)) return input;
    return RenderImage::withStep(input, makeColorStep(domain, std::move(fn)), name, std::move(params));
}

// A filter that maps each colour channel on its own: fn(channel, value).
template <typename ChannelFn>
RenderImage::Ptr channelStep(const RenderImage::Ptr& input, PixelDomain domain, const char* name,
                             std::vector<double> params, ChannelFn fn) {
    // The function sees one channel at a time, so filters that mix channels, such as saturation,
    // have to go through pixelStep instead.
    if (!FilterCatalog::isAvailable(name)) return input;
    return RenderImage::withStep(input, makeChannelwiseStep(domain, std::move(fn)), name, std::move(params));
}

// Shared by two adjustments that use the same step name, so the points passed as parameters are
// what tells their steps apart.
RenderImage::Ptr toneCurveStep(const RenderImage::Ptr& input, const std::array<Point, 5>& points) {
    if (!FilterCatalog::isAvailable("CIToneCurve")) return input;
    auto curve = filters::toneCurveTable(points);
    return RenderImage::withStep(input, filters::makeCurveStep(PixelDomain::Encoded, {curve, curve, curve}),
                                 "CIToneCurve", flatten(points));
}

} // namespace

// The slider moves in reciprocal temperature, where equal steps look more alike than equal steps
// in kelvin. 6500 K is 153.85 on that scale; a slider of 100 adds 70 and gives about 4467 K, and
// -100 gives about 11927 K. The clamp keeps the divisor positive. Tint ends up within -50 ... 50.
Point whiteBalanceTarget(const LevelsState& levels) {
    const double t = clamp100(levels.temperature), n = clamp100(levels.tint);
    return {1'000'000.0 / (1'000'000.0 / 6500.0 + 0.7 * t), 0.5 * n};
}

// Runs from 0.5 to 1.5, with 1 leaving the contrast as it is.
double colorControlsContrast(const LevelsState& levels) { return 1 + 0.5 * clamp100(levels.contrast) / 100; }
// Runs from 0, which is grey, through 1 for no change up to 2.
double colorControlsSaturation(const LevelsState& levels) {
    return std::max(0.0, 1 + clamp100(levels.saturation) / 100);
}

// Covers positive highlights and negative shadows; the opposite signs count as 0 here because
// apply handles them with another filter. Highlights 50 and shadows -50 move the quarter points to
// 0.8 and 0.2, while the ends and the middle stay fixed.
std::array<Point, 5> highlightsShadowsCurvePoints(const LevelsState& levels) {
    const double h = std::max(levels.highlights, 0.0) / 100, s = std::min(levels.shadows, 0.0) / 100;
    return {Point{0, 0}, Point{0.25, std::max(0.0, 0.25 + 0.1 * s)}, Point{0.5, 0.5},
            Point{0.75, std::min(1.0, 0.75 + 0.1 * h)}, Point{1, 1}};
}

// The limits make the two directions differ. Whites at -100 give 0.65 and 0.85 for the upper
// points, but at 100 the end point would be 1.15 and stays at 1, so just the 0.75 point rises, to
// 0.85. Blacks behave the same way at the lower end.
std::array<Point, 5> whitesBlacksCurvePoints(const LevelsState& levels) {
    const double w = levels.whites / 100, k = levels.blacks / 100;
    auto c = [](double y) { return std::clamp(y, 0.0, 1.0); };
    return {Point{0, c(0.15 * k)}, Point{0.25, c(0.25 + 0.1 * k)}, Point{0.5, 0.5}, Point{0.75, c(0.75 + 0.1 * w)},
            Point{1, c(1 + 0.15 * w)}};
}

// Samples the curve at 256 even positions from 0 to 1 and writes each value three times, once per
// channel, giving 768 floats.
std::vector<float> manualCurveTable(const std::vector<Point>& curve) {
    CurveSpline spline = splitCurvePoints(curve);
    std::vector<float> table;
    table.reserve(768);
    for (int j = 0; j < 256; ++j) {
        double v = interpolateCurve(spline, double(j) / 255.0);
        // The NaN test has to come first, because std::clamp passes NaN through.
        v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) table.push_back(float(v));
    }
    return table;
}

RenderImage::Ptr apply(const RenderImage::Ptr& image, const LevelsState& levels) {
    if (!image || !levels.isModified()) return image;
    RenderImage::Ptr out = image;

    // 1. White balance: the picture is taken as lit at 6500 K, tint 0.
    if (active(levels.temperature) || active(levels.tint)) {
        const Point neutral{6500, 0};
        const Point target = whiteBalanceTarget(levels);
        auto gains = filters::temperatureAndTintGains(neutral, target);
        // Gains that are not finite would spoil every pixel, so white balance alone is skipped and
        // the remaining adjustments still run.
        if (!std::isfinite(gains[0]) || !std::isfinite(gains[1]) || !std::isfinite(gains[2])) {
            char text[160];
            std::snprintf(text, sizeof text, "CITemperatureAndTint outputImage nil at target=(%f, %f)", target.x,
                          target.y);
            log::error("ImageLevelsEngine.WB", text);
        } else {
            // A gain per channel (filters::temperatureAndTint).
            out = channelStep(out, PixelDomain::Linear, "CITemperatureAndTint",
                              {neutral.x, neutral.y, target.x, target.y},
                              [gains](int c, float v) { return v * gains[std::size_t(c)]; });
        }
    }
    // 2a. Exposure, in stops, neither scaled nor clamped.
    if (active(levels.exposure)) {
        // The gain doubles per stop: 1 gives 2, and -1 gives 0.5.
        const float gain = filters::exposureGain(levels.exposure);
        // rgb * 2^EV (filters::exposureAdjust).
        out = channelStep(out, PixelDomain::Linear, "CIExposureAdjust", {levels.exposure},
                          [gain](int, float v) { return v * gain; });
    }
    // 2b. Contrast and saturation; brightness stays at 0.
    if (active(levels.contrast) || active(levels.saturation)) {
        // One step carries both values, so if just one slider is active the other contributes its
        // neutral 1, or very nearly so.
        filters::ColorControls cc;
        cc.contrast = float(colorControlsContrast(levels));
        cc.saturation = float(colorControlsSaturation(levels));
        out = pixelStep(out, PixelDomain::Encoded, "CIColorControls", {cc.saturation, cc.brightness, cc.contrast},
                        [cc](auto& r, auto& g, auto& b) { filters::colorControls(cc, r, g, b); });
    }
    // 3a. Darken highlights.
    if (levels.highlights < -kThreshold) {
        // A slider of -40 gives 0.6, where 1 would mean no change; the shadow argument stays at
        // its neutral 0.
        const float h = float(1 + levels.highlights / 100);
        out = pixelStep(out, PixelDomain::Encoded, "CIHighlightShadowAdjust", {h, 0.0},
                        [h](auto& r, auto& g, auto& b) { filters::highlightShadowAdjust(h, 0.0f, r, g, b); });
    }
    // 3b. Lift shadows.
    if (levels.shadows > kThreshold) {
        // This is a second step of the same filter, with highlights held at 1. When both sliders
        // are active, shadows are lifted on the picture whose highlights are already darkened.
        const float s = float(levels.shadows / 100);
        out = pixelStep(out, PixelDomain::Encoded, "CIHighlightShadowAdjust", {1.0, s},
                        [s](auto& r, auto& g, auto& b) { filters::highlightShadowAdjust(1.0f, s, r, g, b); });
    }
    // 3c. Brighten highlights, deepen shadows.
    if (levels.highlights > kThreshold || levels.shadows < -kThreshold)
        out = toneCurveStep(out, highlightsShadowsCurvePoints(levels));
    // 4. Whites and blacks.
    if (active(levels.whites) || active(levels.blacks)) out = toneCurveStep(out, whitesBlacksCurvePoints(levels));
    // 5. The manual curve, applied to sRGB-encoded values (the working
    //    colour space of the curve is sRGB).
    if (levels.isCurveModified()) {
        // The table feeds both the curves and the step's parameters, so the parameters describe
        // the sampled curve and not the control points.
        std::vector<float> table = manualCurveTable(levels.manualCurve);
        auto curves = filters::colorCurvesFromTable(table);
        std::vector<double> params(table.begin(), table.end());
        if (FilterCatalog::isAvailable("CIColorCurves"))
            out = RenderImage::withStep(out, filters::makeCurveStep(PixelDomain::Encoded, std::move(curves)),
                                        "CIColorCurves", std::move(params));
    }
    // 6. Vibrance.
    if (active(levels.vibrance)) {
        // Maps the slider to -1 ... 1, so negative values pass through to the filter.
        const float amount = float(clamp100(levels.vibrance) / 100);
        out = pixelStep(out, PixelDomain::Encoded, "CIVibrance", {amount},
                        [amount](auto& r, auto& g, auto& b) { filters::vibrance(amount, r, g, b); });
    }
    return out;
}

} // namespace zarid::ImageLevelsEngine
