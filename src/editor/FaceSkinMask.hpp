#pragma once
// An 8-bit grey mask of a photo's full pixel size: 255 on the skin of the
// detected faces, 0 elsewhere, anti-aliased values on the edges of the drawn
// shapes. Row 0 is the photo's top row; pixel (x, y) is pixels[y * width + x].
// The heal engine's source search accepts a candidate only where it is at
// least 128. How faces are found is written down in docs/face-skin-mask.md.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Geometry.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid {

struct FaceSkinMask {
    using Polygon = std::vector<Point>;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // exactly width * height values

    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    // Draws a mask of width x height from polygons in image pixels (top-left
    // origin): black everywhere, then every include polygon of more than two
    // points filled white, then every exclude polygon of more than two points
    // filled black, each with the non-zero winding rule and anti-aliased
    // edges. Nothing when a side is not positive or the memory cannot be had.
    static std::optional<FaceSkinMask> fromPolygons(const std::vector<Polygon>& include,
                                                    const std::vector<Polygon>& exclude, int width, int height);

    // The regions of the faces found in `image` (top-left origin, image
    // pixels): one skin polygon per face and the polygons of the parts that
    // are not skin (eyes, brows, nose, mouth).
    struct FaceRegions {
        std::vector<Polygon> include;
        std::vector<Polygon> exclude;
    };
    static FaceRegions detectFaceRegions(Rgba8View image);

    // Runs the detection on the calling thread (callers move it off the GUI
    // thread) and draws the mask of the image's size; nothing when no face
    // was found or the detector could not run.
    static std::optional<FaceSkinMask> detect(Rgba8View image);
};

} // namespace zarid
