#pragma once
// The collage cards "layout11" (film roll) and "layout12" (camera body), in
// post and story size: four photos in a seamless 2 × 2 grid over the whole
// canvas, the white watermark line along the bottom and one overlay in the
// middle. They take no theme, no wordmark and no caption.
#include <QRectF>

#include <array>
#include <vector>

#include "templates/TemplateSize.hpp"
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Collage {

// The cell frames, top left to bottom right, on a canvas of `size`: quarters
// of the canvas, the top row 2 higher and the left column 2 wider so each
// reaches under the neighbour drawn after it.
std::array<QRectF, 4> cellFrames(TemplateSize size);

// The grid, the watermark line at H − 43 and then `overlay`, on top.
CardScene build(TemplateSize size, const CardInputs& inputs, std::vector<CardNode> overlay);

// The film-roll card of the recipe match, scaled about its centre and
// centred at (540, 675) in post or (540, 922) in story; nothing without a match.
inline constexpr double kFilmRollPostScale = 1.0734932487396966;
inline constexpr double kFilmRollStoryScale = 1.2629332338114079;
QRectF filmRollFrame(TemplateSize size);
CardScene filmRoll(TemplateSize size, const CardInputs& inputs);

// The frame of the camera-body picture (429.25 × 428.4 at (540, 675) in
// post, 505 × 504 at (540, 984) in story), and where a picture of
// `pixelWidth` × `pixelHeight` sits in it: fitted whole, centred.
QRectF cameraBodyFrame(TemplateSize size);
QRectF cameraBodyRect(TemplateSize size, int pixelWidth, int pixelHeight);
CardScene camera(TemplateSize size, const CardInputs& inputs);

} // namespace zarid::Collage
