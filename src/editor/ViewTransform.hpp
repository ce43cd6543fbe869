#pragma once
// The editor canvas's zoom and pan: the zoom factor (1 shows the photo at its
// fitted size, kept within 0.1 ... 10) and the pan offset in points. Every
// writer goes through here, so a zoom of 1 or less always clears the pan.
// Also the classification of wheel and touchpad scrolling into zoom or pan.
#include "core/Geometry.hpp"

namespace zarid {

struct ViewTransform {
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 10;
    static constexpr double kZoomPerDelta = 0.03;
    // The toolbar's zoom buttons: x 1.5 and / 1.5, enabled only inside these
    // limits (a zoom of 0.1005 already disables Zoom out).
    static constexpr double kToolbarZoomFactor = 1.5;
    static constexpr double kZoomOutEnabledAbove = 0.101;
    static constexpr double kZoomInEnabledBelow = 9.999;

    double zoom = 1;
    Point pan; // points

    // Sets the zoom, clamped; at 1 or less the pan goes back to (0, 0).
    void setZoom(double z);
    // One zoom step: zoom + delta x 0.03 (additive, the same delta always
    // changes the zoom by the same amount).
    void applyZoomDelta(double delta);
    // The toolbar: one step in or out, and a typed percentage (100 is 1).
    // All clamped like setZoom; a value that is not finite changes nothing.
    void zoomIn() { setZoom(zoom * kToolbarZoomFactor); }
    void zoomOut() { setZoom(zoom / kToolbarZoomFactor); }
    void setZoomPercent(double percent);
    bool canZoomIn() const { return zoom < kZoomInEnabledBelow; }
    bool canZoomOut() const { return zoom > kZoomOutEnabledAbove; }
    // Adds (dx, dy) to the pan and limits it to half the difference between
    // the container and the zoomed photo on each axis. `displayedImageSize`
    // is the unturned photo at zoom 1; with an odd number of quarter turns
    // the photo shows with its sides exchanged, and the limit follows that.
    void applyPanDelta(Point delta, Size container, Size displayedImageSize, long long rotation90);

    bool operator==(const ViewTransform&) const = default;
};

// The view shown `progress` of the way from `from` to `to` (0 is `from`, 1 is
// `to`; an eased progress may leave 0 ... 1): zoom and pan each move in a
// straight line. Not clamped, so it is no write path of its own.
ViewTransform interpolateView(const ViewTransform& from, const ViewTransform& to, double progress);

// What one wheel event does to the canvas.
struct WheelInput {
    Point angleDelta;         // eighths of a degree; a classic notch is 120
    Point pixelDelta;         // points, from precise devices; (0, 0) when absent
    bool hasScrollPhase = false; // the event is part of a phased (touchpad) scroll or its momentum
    bool fromTouchpad = false;
    bool zoomModifier = false;   // Ctrl held
};

struct WheelAction {
    enum class Kind { zoom, pan };
    Kind kind = Kind::zoom;
    double zoomDelta = 0; // for zoom
    Point panDelta;       // for pan, points
    bool operator==(const WheelAction&) const = default;
};

// A classic mouse wheel (no phase, not a touchpad, no pixel delta) zooms by
// one per notch; touchpad scrolling pans by its pixel delta (or angle delta
// / 8 without one); with Ctrl held every scroll zooms by its vertical delta.
WheelAction classifyWheel(const WheelInput& input);

// A touchpad pinch of `value` (Qt's zoom gesture value) as a zoom delta.
double pinchZoomDelta(double value);

} // namespace zarid
