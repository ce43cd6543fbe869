#pragma once
// Draws a CardScene with QPainter at any scale: one design point is `scale`
// device pixels. Photos come from the shared CardPhotoCache at the exact
// device size of their frame and are copied pixel for pixel into it (edges
// rounded to whole pixels, no antialiased clip); texts are drawn from their
// laid-out glyph runs under the scale; icons are rendered at device size.
// Any thread (the export paints on a worker).
#include <QImage>
#include <QPainter>

#include "templates/engine/CardPhotoCache.hpp"
#include "templates/engine/CardScene.hpp"

namespace zarid::CardPainter {

// Paints the scene onto `painter`, whose current transform maps device
// pixels; the scene's origin lands at the painter's origin.
void paint(QPainter& painter, const CardScene& scene, double scale, CardPhotoCache& cache = CardPhotoCache::shared());

// The whole card as an opaque 96-dpi image of round(canvas × scale) pixels.
QImage render(const CardScene& scene, double scale, CardPhotoCache& cache = CardPhotoCache::shared());

} // namespace zarid::CardPainter
