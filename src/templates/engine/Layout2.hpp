#pragma once
// The post card "layout2": two photos side by side under the recipe name,
// the wordmark top right, camera and exposure blocks under the photos, the
// two-line credit below them and the watermarks along the bottom edge.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout2 {

CardScene build(const CardInputs& inputs);

} // namespace zarid::Layout2
