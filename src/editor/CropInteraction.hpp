#pragma once
// The pointer side of the crop tool, without any UI toolkit: which zone of
// the crop a point is in, what a drag started there does to the crop state
// at every pointer event, and which cursor a zone shows. The geometry rules
// themselves (clamps, minimum size, aspect) stay in CropState.
#include <functional>

#include "core/Geometry.hpp"
#include "edit/CropState.hpp"
#include "editor/CropDisplay.hpp"

namespace zarid {

enum class CropDragMode {
    none,
    move,
    resizeTopLeft,
    resizeTopRight,
    resizeBottomLeft,
    resizeBottomRight,
    resizeLeft,
    resizeRight,
    resizeTop,
    resizeBottom,
    straighten,
};

enum class CropCursor {
    arrow,
    openHand,
    closedHand,
    resizeDiagonal,        // "zicon-resize" as drawn: top-left to bottom-right
    resizeDiagonalRotated, // the same turned a quarter
    resizeHorizontal,
    resizeVertical,
    rotate,                // "zicon-rotate"
};

// Zone of point `p` for the crop rectangle `crop` on screen: corners (12 pt
// either side of the corner) win, then the 10-pt edge bands inside the crop
// (left, right, top, bottom in that order), then the inside (move), then a
// 30-pt band around the crop (straighten).
CropDragMode cropHitZone(const Rect& crop, Point p);

class CropInteraction {
public:
    static constexpr double kCornerReach = 12;
    static constexpr double kEdgeBand = 10;
    static constexpr double kStraightenBand = 30;
    static constexpr double kDegreesPerPoint = 0.1;

    struct Modifiers {
        bool shift = false;
        bool option = false; // Alt, or Ctrl where the window manager takes Alt-drags
    };

    // One pointer event of a drag, in the canvas's own points (zoom and pan
    // undone): where the drag started and how far it has travelled. The
    // first event of a drag picks the zone and the start values and calls
    // `onDragStart` (once, whatever the zone); every event then writes the
    // crop state from the start values. Returns whether `crop` was written.
    bool dragChanged(const CropDisplay& layout, CropState& crop, bool& isStraightenDragging, Point start,
                     Point translation, Modifiers modifiers, const std::function<void()>& onDragStart);
    // Ends the drag: clears the straighten flag and the mode.
    void dragEnded(bool& isStraightenDragging);

    bool isDragging() const { return active_; }
    CropDragMode dragMode() const { return dragMode_; }

    // The cursor for a pointer at `p` over `layout`.
    CropCursor cursorAt(const CropDisplay& layout, Point p) const;

private:
    bool active_ = false;
    CropDragMode dragMode_ = CropDragMode::none;
    Rect dragStartCropPixels;
    double dragStartAngle = 0;
    Point dragStartImagePan;
    double dragStartScale = 1;
};

} // namespace zarid
