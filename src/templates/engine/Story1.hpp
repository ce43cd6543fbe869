#pragma once
// The story cards "layout1" and "layout2": one photo on the theme
// background with the wordmark above it, the recipe name and made-by line,
// the camera caption, the web address bottom left and the two-line "MADE
// WITH / ZARID APP" bottom right. Story 2 is Story 1 with a landscape photo
// box across the middle and the texts moved next to it.
#include <QPointF>
#include <QRectF>

#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid {

// Where the elements that differ between the two cards sit (frame centres).
struct StoryPhotoCardPlacement {
    QRectF photo;
    QPointF exifLine;
    QPointF recipeName;
    QPointF madeByLine;
};

namespace Story1 {
extern const StoryPhotoCardPlacement kPlacement;
CardScene build(const CardInputs& inputs);
// The card for any placement (Story 2 uses its own).
CardScene build(const CardInputs& inputs, const StoryPhotoCardPlacement& placement);
} // namespace Story1

namespace Story2 {
extern const StoryPhotoCardPlacement kPlacement;
CardScene build(const CardInputs& inputs);
} // namespace Story2

} // namespace zarid
