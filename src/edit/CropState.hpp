#pragma once
// The geometry of an edit: quarter turns, flips, straighten angle, the crop
// rectangle and how far the straightened image is moved under it.
//
// The effective frame is the photo after its flips and quarter turns:
// sourceWidth x sourceHeight when rotation90 is even, swapped when odd.
// cropPixels lives in that frame (origin top-left, y downwards). The
// straightened image is the frame turned by `angle` about its centre and
// moved by imagePanOffset; every clamp keeps it covering the whole crop.
#include <cstdint>

#include "core/Geometry.hpp"
#include "core/Json.hpp"
#include "edit/AspectRatio.hpp"

namespace zarid {

enum class CropCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class CropEdge { top, bottom, left, right };

struct CropState {
    double sourceWidth = 0;
    double sourceHeight = 0;
    std::int64_t rotation90 = 0; // clockwise quarter turns, 0 ... 3
    double angle = 0;            // radians, +-kStraightenLimit; positive turns clockwise on screen
    bool flipH = false;
    bool flipV = false;
    AspectRatio aspect = AspectRatio::makeOriginal();
    bool aspectLocked = true;
    Rect cropPixels;
    Point imagePanOffset; // a vector in frame pixels

    static constexpr double kStraightenLimit = 0.17453292519943295; // 10 degrees
    static constexpr double kMinimumSideFraction = 0.05;
    // Largest photo side a stored crop may claim; no JPEG exceeds 65535.
    static constexpr double kMaxSourceSide = 1'000'000;

    // The untouched crop of a photo of width x height pixels (orientation applied).
    static CropState forPhoto(double width, double height);

    // ---- Geometry ----

    // W' x H'.
    Size effectiveFrame() const;
    // Largest crop of the aspect that fits inside the turned frame.
    Size maxCropSize() const;
    // B: the largest crop centred in the frame.
    Rect cropBound() const;
    // m: 5 % of B's shorter side.
    double minimumCropSide() const;
    // cropPixels equals B within half a pixel.
    bool isFullFrame() const;
    // Brings cropPixels inside B and not below m.
    void clampCropRect(bool recentre);

    struct PanBounds {
        double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
        bool operator==(const PanBounds&) const = default;
    };
    // Range of pan offsets, in the turned image's axes, that keep all four
    // crop corners covered.
    PanBounds rotatedBounds() const;
    // The nearest allowed pan offset (not stored).
    Point clampPanOffset(Point offset) const;

    double straightenDegrees() const;
    void setStraightenDegrees(double degrees);
    void setAngle(double radians);

    bool hasGeometryChanges() const;

    // ---- Handle drags ----
    // `start` is the crop when the drag began, `delta` the pointer distance
    // in frame pixels; every update starts again from `start`.
    void resizeFromCorner(CropCorner corner, const Rect& start, Point delta, bool shift, bool option);
    void resizeFromEdge(CropEdge edge, const Rect& start, Point delta, bool shift, bool option);
    // The aspect step of a corner drag.
    Rect constrainCornerAspect(Rect rect, CropCorner corner, const Rect& start, bool shift) const;

    // ---- JSON ----
    json::Json toJson() const;
    // Tolerant: only the two sizes are required; see CropState.cpp for how
    // out-of-range values are brought into range.
    static CropState fromJson(const json::Json& value);

    bool operator==(const CropState&) const = default;

private:
    // The aspect ratio a locked drag keeps, or 0 when there is none.
    double dragRatio(const Rect& start) const;
};

} // namespace zarid
