/*
 * Keeps a crop rectangle and the pan of a straightened photo consistent with each other. The
 * geometry starts from effectiveFrame: maxCropSize finds the largest crop that fits the frame
 * turned by angle, cropBound centres it, clampCropRect holds cropPixels inside it, and
 * clampPanOffset holds the image under that crop. The order matters, because the bound depends on
 * photo size, quarter turns, angle and aspect, and the pan limits depend on the crop. setAngle and
 * fromJson therefore both settle the crop first and the pan last.
 */
#include "edit/CropState.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

namespace {

constexpr double kDegenerate = 1e-10;
constexpr double kSmallestAngleChange = 1e-6;
constexpr double kFullFrameTolerance = 0.5;
constexpr double kGeometryAngleTolerance = 1e-4;
constexpr double kPanTolerance = 0.5;

// min(v, hi) then max(that, lo): an empty range or a NaN gives `lo`.
double clampLowWins(double v, double lo, double hi) {
    // The upper limit is applied first so that the lower one wins when rounding leaves the range
    // empty: 5 in 0 to -1 becomes -1, then 0. std::clamp is undefined for such a range.
    v = v < hi ? v : hi;
    return v > lo ? v : lo;
}

} // namespace

CropState CropState::forPhoto(double width, double height) {
    CropState c;
    c.sourceWidth = width;
    c.sourceHeight = height;
    c.cropPixels = Rect{{0, 0}, {width, height}};
    return c;
}

Size CropState::effectiveFrame() const {
    if ((rotation90 & 1) != 0) return {sourceHeight, sourceWidth};
    return {sourceWidth, sourceHeight};
}

Size CropState::maxCropSize() const {
    const Size frame = effectiveFrame();
    const double W = frame.width, H = frame.height;
    if (!(W > 0) || !(H > 0)) return {0, 0};

    // A fixed aspect without two positive sides has no ratio of its own; it
    // is treated as free so that the geometry stays finite.
    if (aspect.isOriginal() || aspect.isUsableFixed()) {
        // The original ratio comes from the turned frame, so a 6000 x 4000 photo gives 1.5, or
        // about 0.667 after one quarter turn.
        const double r = aspect.isOriginal() ? W / H
                                             : static_cast<double>(aspect.width) / static_cast<double>(aspect.height);
        const double c = std::cos(angle);
        const double s = std::sin(std::abs(angle));
        // A crop r*h wide and h high spans h * (r*c + s) by h * (r*s + c) along the turned image's
        // axes, and both must fit the frame; the tighter limit sets h. For 6000 x 4000 at 10
        // degrees with r = 1.5 the limits are about 3634 and 3212, which gives a crop of about
        // 4818 x 3212.
        const double h = std::min(W / (r * c + s), H / (r * s + c));
        return {r * h, h};
    }

    if (std::abs(angle) < kDegenerate) return {W, H};
    const double c = std::cos(angle);
    const double s = std::sin(std::abs(angle));
    const double d = c * c - s * s;
    const double q = std::min(W, H) / (c + s);
    if (std::abs(d) < kDegenerate) return {q, q};
    // With no ratio to keep, both limits can be met exactly: this solves w*c + h*s = W and w*s +
    // h*c = H.
    const double w = (c * W - s * H) / d;
    const double h = (c * H - s * W) / d;
    // A long, narrow frame has no positive solution: 10000 x 1000 at 10 degrees gives a negative
    // h, so the square of side q, about 863, is used instead.
    if (w > 0 && h > 0) return {w, h};
    return {q, q};
}

Rect CropState::cropBound() const {
    const Size frame = effectiveFrame();
    const Size max = maxCropSize();
    return Rect{{(frame.width - max.width) / 2, (frame.height - max.height) / 2}, max};
}

double CropState::minimumCropSide() const {
    const Rect b = cropBound();
    return kMinimumSideFraction * std::min(b.size.width, b.size.height);
}

bool CropState::isFullFrame() const {
    const Rect b = cropBound();
    return std::abs(cropPixels.origin.x - b.origin.x) < kFullFrameTolerance &&
           std::abs(cropPixels.origin.y - b.origin.y) < kFullFrameTolerance &&
           std::abs(cropPixels.width() - b.size.width) < kFullFrameTolerance &&
           std::abs(cropPixels.height() - b.size.height) < kFullFrameTolerance;
}

void CropState::clampCropRect(bool recentre) {
    const Rect b = cropBound();
    const double m = kMinimumSideFraction * std::min(b.size.width, b.size.height);
    const double centreX = cropPixels.midX();
    const double centreY = cropPixels.midY();

    double width = cropPixels.width();
    double height = cropPixels.height();
    if (width > b.size.width) width = b.size.width;
    if (height > b.size.height) height = b.size.height;
    // m is a twentieth of the bound's shorter side, so raising a side to it cannot push it back
    // over the bound. NaN is tested separately because std::max(NaN, m) returns NaN.
    width = std::isnan(width) ? m : std::max(width, m);
    height = std::isnan(height) ? m : std::max(height, m);

    double x = cropPixels.origin.x;
    double y = cropPixels.origin.y;
    if (recentre) {
        x = centreX - width / 2;
        y = centreY - height / 2;
    }
    x = clampLowWins(x, b.minX(), b.origin.x + b.size.width - width);
    y = clampLowWins(y, b.minY(), b.origin.y + b.size.height - height);
    cropPixels = Rect{{x, y}, {width, height}};
}

CropState::PanBounds CropState::rotatedBounds() const {
    const Size frame = effectiveFrame();
    const double c = std::cos(angle), s = std::sin(angle);
    const Point centre{frame.width / 2, frame.height / 2};
    const Point corners[] = {{cropPixels.minX(), cropPixels.minY()},
                             {cropPixels.maxX(), cropPixels.minY()},
                             {cropPixels.minX(), cropPixels.maxY()},
                             {cropPixels.maxX(), cropPixels.maxY()}};
    double maxU = -INFINITY, minU = INFINITY, maxV = -INFINITY, minV = INFINITY;
    for (const Point& corner : corners) {
        // Turns the corner, measured from the frame centre, into the image's own axes, where the
        // image is an upright rectangle and each axis can be limited separately.
        const Point d = corner - centre;
        const double u = d.x * c + d.y * s;
        const double v = -d.x * s + d.y * c;
        maxU = std::max(maxU, u);
        minU = std::min(minU, u);
        maxV = std::max(maxV, v);
        minV = std::min(minV, v);
    }
    // The image must reach past the outermost corners on both sides. At angle 0 in a frame 6000
    // wide, a crop from 1000 to 3000 has u from -2000 to 0, so the pan may run from 0 - 3000 =
    // -3000 to -2000 + 3000 = 1000.
    return {maxU - frame.width / 2, minU + frame.width / 2, maxV - frame.height / 2, minV + frame.height / 2};
}

Point CropState::clampPanOffset(Point offset) const {
    const PanBounds bounds = rotatedBounds();
    const double c = std::cos(angle), s = std::sin(angle);
    double u = offset.x * c + offset.y * s;
    double v = -offset.x * s + offset.y * c;
    // An offset already inside is returned as it is: rotating there and back
    // would move its last digits on every load and save of a sidecar.
    if (u >= bounds.uMin && u <= bounds.uMax && v >= bounds.vMin && v <= bounds.vMax) return offset;
    u = clampLowWins(u, bounds.uMin, bounds.uMax);
    v = clampLowWins(v, bounds.vMin, bounds.vMax);
    return {u * c - v * s, u * s + v * c};
}

double CropState::straightenDegrees() const { return angle * 180 / 3.141592653589793; }

void CropState::setStraightenDegrees(double degrees) { setAngle(degrees * 3.141592653589793 / 180); }

void CropState::setAngle(double radians) {
    // NaN would pass through both limits below and be stored.
    if (std::isnan(radians)) return;
    double a = std::min(radians, kStraightenLimit);
    a = std::max(a, -kStraightenLimit);
    if (std::abs(a - angle) <= kSmallestAngleChange) return;
    // Asked before the angle changes, because the bound moves with it. A full crop then follows
    // the bound and grows back when the angle returns to 0, while a smaller crop is only clamped
    // around its centre.
    const bool wasFullFrame = isFullFrame();
    angle = a;
    if (wasFullFrame) cropPixels = cropBound();
    else clampCropRect(true);
    imagePanOffset = clampPanOffset(imagePanOffset);
}

bool CropState::hasGeometryChanges() const {
    // A free or fixed aspect counts as a change even while the crop covers the whole bound;
    // aspectLocked alone does not.
    return std::abs(angle) > kGeometryAngleTolerance || rotation90 != 0 || flipH || flipV || !aspect.isOriginal() ||
           std::abs(imagePanOffset.x) > kPanTolerance || std::abs(imagePanOffset.y) > kPanTolerance ||
           !isFullFrame();
}

// ---- JSON ----

json::Json CropState::toJson() const {
    return json::Json{{"sourceWidth", json::number(sourceWidth)},
                      {"sourceHeight", json::number(sourceHeight)},
                      {"rotation90", rotation90},
                      {"angle", json::number(angle)},
                      {"flipH", flipH},
                      {"flipV", flipV},
                      {"aspect", aspect.toJson()},
                      {"aspectLocked", aspectLocked},
                      {"cropPixels", json::encodeRect(cropPixels)},
                      {"imagePanOffset", json::encodePoint(imagePanOffset)}};
}

// Stored crops come from files other runs (or other people) wrote. One rule
// per field keeps the geometry finite:
// - a non-finite number anywhere fails the decoding (the JSON layer refuses it);
// - sourceWidth/sourceHeight below 0 or above kMaxSourceSide fail the decoding;
// - rotation90 keeps its two low bits; angle is clamped to the straighten limit;
// - a fixed aspect with a zero or negative side reads as free;
// - cropPixels and imagePanOffset are clamped by the normalisation at the end.
CropState CropState::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for CropState");
    CropState c;
    c.sourceWidth = json::requireDouble(value, "sourceWidth");
    c.sourceHeight = json::requireDouble(value, "sourceHeight");
    for (double side : {c.sourceWidth, c.sourceHeight})
        if (side < 0 || side > kMaxSourceSide) throw json::DecodeError("Crop source size out of range");

    // 5 reads as 1 and -1 as 3.
    if (auto r = json::optionalInt(value, "rotation90")) c.rotation90 = *r & 3;
    // Assigned directly, since setAngle would refit a crop that has not been read yet.
    if (auto a = json::optionalDouble(value, "angle")) c.angle = std::clamp(*a, -kStraightenLimit, kStraightenLimit);
    c.flipH = json::optionalBool(value, "flipH").value_or(false);
    c.flipV = json::optionalBool(value, "flipV").value_or(false);
    if (const json::Json* a = json::optionalMember(value, "aspect")) {
        c.aspect = AspectRatio::fromJson(*a);
        if (c.aspect.isFixed() && !c.aspect.isUsableFixed()) c.aspect = AspectRatio::makeFree();
    }
    c.aspectLocked = json::optionalBool(value, "aspectLocked").value_or(true);
    if (const json::Json* r = json::optionalMember(value, "cropPixels")) c.cropPixels = json::decodeRect(*r);
    else c.cropPixels = Rect{{0, 0}, {c.sourceWidth, c.sourceHeight}};
    if (const json::Json* p = json::optionalMember(value, "imagePanOffset")) c.imagePanOffset = json::decodePoint(*p);

    c.clampCropRect(false);
    c.imagePanOffset = c.clampPanOffset(c.imagePanOffset);
    return c;
}

} // namespace zarid
