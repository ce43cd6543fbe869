#pragma once
// The screen layout of the editor's photo canvas for one view size and one
// crop state: how large the photo is drawn and where, where the crop
// rectangle and the photo frame lie in view points, and the mapping between
// a point of the view and a pixel of the photo. The canvas and the heal
// overlay both build it from the same inputs, so what they draw lines up.
//
// Frames of reference:
//  - source pixels: the decoded photo, sourceWidth x sourceHeight, unturned
//    and unflipped, origin top-left;
//  - the canvas frame: the photo turned by its quarter turns (W' x H'), the
//    frame cropPixels lives in; angle and pan move the photo inside it;
//  - view points, origin top-left of the view, before the canvas zoom and
//    pan (those two only enter the mappings).
#include <optional>

#include "core/Geometry.hpp"
#include "edit/CropState.hpp"

namespace zarid {

enum class CropFitMode {
    canvas, // the whole turned photo
    crop,   // only the crop rectangle
};

struct CropDisplay {
    // The photo frame to preview, as the layout needs it: its width in per
    // cent of the crop's shorter side and the depth of its bottom edge in
    // side widths (1 for an even frame, 5 for an instant-film frame). A
    // bottom factor of 0 or less means no frame.
    struct Frame {
        double widthPercent = 5;
        double bottomFactor = 0;
        bool isNone() const { return !(bottomFactor > 0); }
        bool operator==(const Frame&) const = default;
    };

    // Inputs.
    CropState state;
    Size viewSize;
    double horizontalPadding = 20;
    double verticalPadding = 0;
    double panelTrailingInset = 0;
    Frame frame;
    CropFitMode fitMode = CropFitMode::canvas;

    // Layout.
    double scale = 0;               // view points per pixel
    Point imageScreenCenter;        // centre of the canvas frame; the photo's centre before its pan
    Size sourceImageScreenSize;     // the unturned photo in points
    Point canvasOriginOnScreen;     // where canvas-frame pixel (0, 0) lies
    Rect cropScreenRect;
    Rect inscribedScreenRect;       // the largest crop of the aspect, centred
    double borderWidthScreen = 0;   // frame width of the top and side edges; 0 without a frame

    CropDisplay() = default;
    CropDisplay(const CropState& state, Size viewSize, double horizontalPadding, double verticalPadding,
                double panelTrailingInset, Frame frame, CropFitMode fitMode);

    // Rotation of the drawn photo: quarter turns plus the straighten angle,
    // radians, positive clockwise on screen.
    double theta() const;
    // Where the photo's centre is drawn (imageScreenCenter moved by the pan).
    Point photoScreenCenter() const;
    // Depth of the frame's bottom edge in points (0 without a frame).
    double bottomBorderWidthScreen() const;
    // The outer rectangle of the frame around cropScreenRect.
    Rect frameOuterScreenRect() const;

    // The source pixel under view point `t` for canvas zoom `zoom` (> 0) and
    // canvas pan `pan`; nothing outside the photo (right and bottom edges
    // excluded).
    std::optional<Point> screenToImagePixel(Point t, double zoom, Point pan) const;
    // The view point where source pixel `s` is shown; nothing outside the
    // view (right and bottom edges included).
    std::optional<Point> imagePixelToScreen(Point s, double zoom, Point pan) const;
};

} // namespace zarid
