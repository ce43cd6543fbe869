/*
 * Turns pointer positions over the crop rectangle into a zone, a cursor and changes to a
 * CropState. dragChanged asks cropHitZone for the zone at the first event of a drag and keeps it
 * with the start values, so later events work from those and not from a state already changed.
 * Corner and edge drags go on to CropState; a move pans the photo under a fixed crop. dragEnded
 * has to run before the next drag, or that one would carry on with the old zone and start values.
 */
#include "editor/CropInteraction.hpp"

#include <cmath>
#include <optional>

namespace zarid {

namespace {

// Empty for a mode that is no corner, so dragChanged can try corners and then edges in one chain.
std::optional<CropCorner> cornerOf(CropDragMode mode) {
    switch (mode) {
    case CropDragMode::resizeTopLeft: return CropCorner::topLeft;
    case CropDragMode::resizeTopRight: return CropCorner::topRight;
    case CropDragMode::resizeBottomLeft: return CropCorner::bottomLeft;
    case CropDragMode::resizeBottomRight: return CropCorner::bottomRight;
    default: return std::nullopt;
    }
}

std::optional<CropEdge> edgeOf(CropDragMode mode) {
    switch (mode) {
    case CropDragMode::resizeTop: return CropEdge::top;
    case CropDragMode::resizeBottom: return CropEdge::bottom;
    case CropDragMode::resizeLeft: return CropEdge::left;
    case CropDragMode::resizeRight: return CropEdge::right;
    default: return std::nullopt;
    }
}

} // namespace

// The corner squares reach outside the crop. For a crop from (100, 100) to (300, 200), the point
// (108, 95) is 8 and 5 away from the top-left corner and resizes it, though it lies above the
// crop.
CropDragMode cropHitZone(const Rect& r, Point p) {
    const double reach = CropInteraction::kCornerReach;
    const struct {
        Point corner;
        CropDragMode mode;
    } corners[] = {
        {{r.minX(), r.minY()}, CropDragMode::resizeTopLeft},
        {{r.maxX(), r.minY()}, CropDragMode::resizeTopRight},
        {{r.minX(), r.maxY()}, CropDragMode::resizeBottomLeft},
        {{r.maxX(), r.maxY()}, CropDragMode::resizeBottomRight},
    };
    // Where the squares of a small crop overlap, the first corner in the list wins. A distance of
    // exactly 12 is already a miss.
    for (const auto& c : corners)
        if (std::abs(p.x - c.corner.x) < reach && std::abs(p.y - c.corner.y) < reach) return c.mode;

    if (r.contains(p)) {
        const double band = CropInteraction::kEdgeBand;
        if (p.x - r.minX() < band) return CropDragMode::resizeLeft;
        if (r.maxX() - p.x < band) return CropDragMode::resizeRight;
        if (p.y - r.minY() < band) return CropDragMode::resizeTop;
        if (r.maxY() - p.y < band) return CropDragMode::resizeBottom;
        return CropDragMode::move;
    }
    // Points inside the crop have returned by now, so only the ring around it is left to match.
    const double g = CropInteraction::kStraightenBand;
    const Rect grown{{r.minX() - g, r.minY() - g}, {r.width() + 2 * g, r.height() + 2 * g}};
    if (grown.contains(p)) return CropDragMode::straighten;
    return CropDragMode::none;
}

bool CropInteraction::dragChanged(const CropDisplay& layout, CropState& crop, bool& isStraightenDragging, Point start,
                                  Point translation, Modifiers mods, const std::function<void()>& onDragStart) {
    if (!active_) {
        active_ = true;
        dragMode_ = cropHitZone(layout.cropScreenRect, start);
        dragStartCropPixels = crop.cropPixels;
        dragStartAngle = crop.angle;
        dragStartImagePan = crop.imagePanOffset;
        // Kept for the whole drag: a layout rebuilt at another scale meanwhile does not change how
        // far the crop follows the pointer.
        dragStartScale = layout.scale;
        // Called before anything is written to `crop`, so the callback still finds the state from
        // before the drag.
        if (onDragStart) onDragStart();
    }

    switch (dragMode_) {
    case CropDragMode::none:
        return false;
    case CropDragMode::straighten: {
        isStraightenDragging = true;
        // Only sideways travel counts: 50 points to the right add 5 degrees, converted to radians
        // below.
        const double degrees = translation.x * kDegreesPerPoint;
        crop.setAngle(dragStartAngle + degrees * 3.141592653589793 / 180);
        return true;
    }
    default:
        break;
    }

    // A layout that was never computed has scale 0 and cannot be divided by. Straightening needs
    // no scale and is handled before this check.
    if (!(dragStartScale > 0)) return false;
    // From view points to photo pixels: at 0.25 points per pixel, 40 points of travel are 160
    // pixels.
    const Point d = translation * (1 / dragStartScale);
    if (dragMode_ == CropDragMode::move) {
        // The whole travel is added to the starting pan, so clamping at one event does not build
        // up error in the next.
        crop.imagePanOffset = crop.clampPanOffset(dragStartImagePan + d);
    } else if (const auto corner = cornerOf(dragMode_)) {
        crop.resizeFromCorner(*corner, dragStartCropPixels, d, mods.shift, mods.option);
    } else if (const auto edge = edgeOf(dragMode_)) {
        crop.resizeFromEdge(*edge, dragStartCropPixels, d, mods.shift, mods.option);
    } else {
        return false;
    }
    return true;
}

// The start values stay behind, but the next first event overwrites them because `active_` is
// false.
void CropInteraction::dragEnded(bool& isStraightenDragging) {
    isStraightenDragging = false;
    dragMode_ = CropDragMode::none;
    active_ = false;
}

CropCursor CropInteraction::cursorAt(const CropDisplay& layout, Point p) const {
    switch (cropHitZone(layout.cropScreenRect, p)) {
    case CropDragMode::none:
        return CropCursor::arrow;
    case CropDragMode::move: {
        const CropState::PanBounds b = layout.state.rotatedBounds();
        // A hand appears only when the pan range exceeds 1 in at least one direction; otherwise
        // there is nothing to move and the arrow stays.
        if (b.uMax - b.uMin > 1 || b.vMax - b.vMin > 1)
            return dragMode_ == CropDragMode::move ? CropCursor::closedHand : CropCursor::openHand;
        return CropCursor::arrow;
    }
    case CropDragMode::resizeTopLeft:
    case CropDragMode::resizeBottomRight:
        return CropCursor::resizeDiagonal;
    case CropDragMode::resizeTopRight:
    case CropDragMode::resizeBottomLeft:
        return CropCursor::resizeDiagonalRotated;
    case CropDragMode::resizeLeft:
    case CropDragMode::resizeRight:
        return CropCursor::resizeHorizontal;
    case CropDragMode::resizeTop:
    case CropDragMode::resizeBottom:
        return CropCursor::resizeVertical;
    case CropDragMode::straighten:
        return CropCursor::rotate;
    }
    return CropCursor::arrow;
}

} // namespace zarid
