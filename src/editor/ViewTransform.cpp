/*
 * Keeps the canvas zoom and pan within their limits and turns wheel input into a zoom or pan
 * amount. The zoom setters end in setZoom, which clamps and clears the pan at 1 or less, while
 * panning is limited against the zoomed photo's size.
 */
#include "editor/ViewTransform.hpp"

#include <algorithm>
#include <cmath>

namespace zarid {

void ViewTransform::setZoom(double z) {
    if (std::isnan(z)) return;
    zoom = std::max(std::min(z, kMaxZoom), kMinZoom);
    if (zoom <= 1) pan = {0, 0};
}

void ViewTransform::applyZoomDelta(double delta) {
    if (!std::isfinite(delta)) return;
    setZoom(zoom + delta * kZoomPerDelta);
}

void ViewTransform::setZoomPercent(double percent) {
    if (!std::isfinite(percent)) return;
    setZoom(percent / 100);
}

void ViewTransform::applyPanDelta(Point delta, Size container, Size displayed, long long rotation90) {
    if (!isFinite(delta)) return;
    pan = pan + delta;
    // Testing for non-zero also catches negative odd turns, as -1 % 2 is -1.
    if (rotation90 % 2 != 0) std::swap(displayed.width, displayed.height);
    const double sw = displayed.width * zoom;
    const double sh = displayed.height * zoom;
    // The absolute value gives a photo smaller than the container room too: widths of 1200 and 400
    // in a container of 800 both allow 200 either way.
    const double mx = std::abs(container.width - sw) / 2;
    const double my = std::abs(container.height - sh) / 2;
    pan.x = std::min(std::max(pan.x, -mx), mx);
    pan.y = std::min(std::max(pan.y, -my), my);
}

ViewTransform interpolateView(const ViewTransform& from, const ViewTransform& to, double progress) {
    if (!std::isfinite(progress)) return to;
    ViewTransform v;
    v.zoom = from.zoom + (to.zoom - from.zoom) * progress;
    v.pan = from.pan + (to.pan - from.pan) * progress;
    return v;
}

WheelAction classifyWheel(const WheelInput& in) {
    const bool precise = in.hasScrollPhase || in.fromTouchpad || in.pixelDelta != Point{};
    // Scroll distance in points for precise devices.
    const Point points = in.pixelDelta != Point{} ? in.pixelDelta : in.angleDelta * (1.0 / 8);
    if (!precise) return {WheelAction::Kind::zoom, in.angleDelta.y / 120, {}};
    if (in.zoomModifier) return {WheelAction::Kind::zoom, points.y, {}};
    return {WheelAction::Kind::pan, 0, points};
}

double pinchZoomDelta(double value) { return value * 50; }

} // namespace zarid
