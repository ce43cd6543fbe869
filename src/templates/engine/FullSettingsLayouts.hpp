#pragma once
// The full-settings post cards "layout7" (one photo), "layout8" (two side by
// side) and "layout9" (a large photo and two small ones): the recipe name
// and made-by line beside the wordmark, the photos, a settings panel that
// shows every in-camera setting of the slot-1 photo as the Fujifilm or
// Ricoh grid of icon tiles, and the two watermark lines. Only the photo
// frames, the panel's height and the grid's place differ.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid {

namespace Layout7 {
CardScene build(const CardInputs& inputs);
} // namespace Layout7

namespace Layout8 {
CardScene build(const CardInputs& inputs);
} // namespace Layout8

namespace Layout9 {
CardScene build(const CardInputs& inputs);
} // namespace Layout9

} // namespace zarid
