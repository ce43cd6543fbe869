/*
 * Lays out a crop, its photo and an optional frame border inside a view, and maps points between
 * photo pixels and the screen. The constructor derives one scale and the screen position of the
 * turned frame's origin, and the other rectangles and centres follow from these two. The mapping
 * methods use the stored results, so a changed crop state or view needs a new object. Zoom and pan
 * of the view are passed in per call and are not part of the layout.
 */
#include "editor/CropDisplay.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

namespace {
constexpr double kHalfPi = 1.5707963267948966;
} // namespace

CropDisplay::CropDisplay(const CropState& st, Size view, double hPad, double vPad, double inset, Frame fr,
                         CropFitMode mode)
    : state(st), viewSize(view), horizontalPadding(hPad), verticalPadding(vPad), panelTrailingInset(inset), frame(fr),
      fitMode(mode) {
    const double w = viewSize.width, h = viewSize.height;
    const double p = horizontalPadding, q = verticalPadding;
    const Rect& crop = state.cropPixels;
    const double cw = crop.size.width, ch = crop.size.height;
    const Point m{crop.origin.x + cw / 2, crop.origin.y + ch / 2};
    const Size turned = state.effectiveFrame();
    const double Wf = std::max(turned.width, 1.0), Hf = std::max(turned.height, 1.0);
    const Size M = state.maxCropSize();

    // The floor of 1 keeps the scale positive when padding and inset use up the view.
    const double aw = std::max(w - 2 * p - panelTrailingInset, 1.0);
    const double ah = std::max(h - 2 * q, 1.0);

    double b = 0, e0 = 0;
    if (!frame.isNone()) {
        // Borders are in crop pixels here: a 1000 x 1500 crop at 10 percent gives b = 100.
        b = std::max(std::min(cw, ch), 1.0) * frame.widthPercent / 100;
        e0 = frame.bottomFactor * b;
    }

    const double Cw = fitMode == CropFitMode::crop ? std::max(cw, 1.0) : Wf;
    const double Ch = fitMode == CropFitMode::crop ? std::max(ch, 1.0) : Hf;

    const double sx = aw / (Cw + 2 * b);
    const double sy = ah / (Ch + 2 * b);
    const double s0 = std::min(sx, sy);
    // The deeper bottom border enters the fit only if it would overflow. With Ch = 1000, b = 100,
    // e0 = 300 and ah = 800, a scale of 0.5 needs 700 and keeps e = b; a scale of 0.667 needs 933,
    // so e becomes e0 and sy2 drops to 0.571.
    const double e = ah < (Ch + b + e0) * s0 ? e0 : b;
    const double sy2 = ah / (Ch + b + e);
    scale = std::min(sx, sy2);

    const double fw = (Cw + 2 * b) * scale;
    const double fh = (Ch + b + e) * scale;
    // When width is the limit, the block starts at the left padding, which leaves the trailing
    // inset free; otherwise it is centred in the whole view.
    const double cx = sx < sy2 ? p + fw / 2 : w / 2;
    const double cy = q + fh / 2;

    Point P;
    if (fitMode == CropFitMode::crop) {
        // The crop's centre lies above the block's centre by half the difference between bottom
        // and top border.
        P = {cx, cy - (e - b) * scale / 2};
    } else {
        // Here the whole turned frame is centred, and P is where the crop's centre falls within
        // it.
        P = Point{cx, cy} + (m - Point{Wf / 2, Hf / 2}) * scale;
    }
    canvasOriginOnScreen = P - m * scale;
    imageScreenCenter = canvasOriginOnScreen + Point{Wf / 2, Hf / 2} * scale;
    sourceImageScreenSize = {state.sourceWidth * scale, state.sourceHeight * scale};
    cropScreenRect = {canvasOriginOnScreen + crop.origin * scale, {cw * scale, ch * scale}};
    inscribedScreenRect = {canvasOriginOnScreen + Point{turned.width - M.width, turned.height - M.height} * (scale / 2),
                           {M.width * scale, M.height * scale}};
    borderWidthScreen =
        frame.isNone() ? 0 : std::min(cropScreenRect.width(), cropScreenRect.height()) * frame.widthPercent / 100;
}

double CropDisplay::theta() const { return static_cast<double>(state.rotation90) * kHalfPi + state.angle; }

// The pan is in turned-frame pixels, hence the scale.
Point CropDisplay::photoScreenCenter() const { return imageScreenCenter + state.imagePanOffset * scale; }

double CropDisplay::bottomBorderWidthScreen() const {
    return frame.isNone() ? 0 : borderWidthScreen * frame.bottomFactor;
}

Rect CropDisplay::frameOuterScreenRect() const {
    const Rect& r = cropScreenRect;
    const double b = borderWidthScreen;
    return {{r.minX() - b, r.minY() - b}, {r.width() + 2 * b, r.height() + b + bottomBorderWidthScreen()}};
}

// Order matters: flip about the photo's centre, turn, scale, then zoom about the view's centre and
// pan. With a view 800 wide, zoom 2 and pan 10, x = 500 lands at 400 + 200 + 10 = 610. Points
// outside the view give nullopt.
std::optional<Point> CropDisplay::imagePixelToScreen(Point s, double zoom, Point pan) const {
    Point d{s.x - state.sourceWidth / 2, s.y - state.sourceHeight / 2};
    if (state.flipH) d.x = -d.x;
    if (state.flipV) d.y = -d.y;
    const double t = theta();
    const double c = std::cos(t), sn = std::sin(t);
    const Point r{d.x * c - d.y * sn, d.x * sn + d.y * c};
    const Point u = photoScreenCenter() + r * scale;
    const Point half{viewSize.width / 2, viewSize.height / 2};
    const Point v = half + (u - half) * zoom + pan;
    if (v.x >= 0 && v.x <= viewSize.width && v.y >= 0 && v.y <= viewSize.height) return v;
    return std::nullopt;
}

std::optional<Point> CropDisplay::screenToImagePixel(Point t, double zoom, Point pan) const {
    // Written so that NaN is refused along with zero and negatives, before the divisions below.
    if (!(zoom > 0) || !(scale > 0)) return std::nullopt;
    const Point half{viewSize.width / 2, viewSize.height / 2};
    const Point u = (t - pan - half) * (1 / zoom) + half;
    const Point d = u - photoScreenCenter();
    const double th = theta();
    const double c = std::cos(th), sn = std::sin(th);
    // The steps of imagePixelToScreen are undone in reverse, so the turn back comes before the
    // flips.
    Point r{d.x * c + d.y * sn, -d.x * sn + d.y * c};
    if (state.flipH) r.x = -r.x;
    if (state.flipV) r.y = -r.y;
    const Point s = r * (1 / scale) + Point{state.sourceWidth / 2, state.sourceHeight / 2};
    // The far edges are excluded, so truncating the result gives a valid pixel index.
    if (s.x >= 0 && s.x < state.sourceWidth && s.y >= 0 && s.y < state.sourceHeight) return s;
    return std::nullopt;
}

} // namespace zarid
