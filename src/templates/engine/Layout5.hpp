#pragma once
// The post card "layout5": the photo across the card's width under the
// recipe name and made-by line, and below it a settings box of two details
// columns that grows upwards with its rows while the photo gives way.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout5 {

CardScene build(const CardInputs& inputs);

} // namespace zarid::Layout5
