#pragma once
// The post card "layout3": two photos stacked, each with its camera caption
// running up beside it, the recipe name and a two-line credit under them,
// the wordmark up the left edge and the watermarks along the bottom.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout3 {

CardScene build(const CardInputs& inputs);

} // namespace zarid::Layout3
