#pragma once
// The post card "layout4": four photos in a seamless 2 × 2 grid, the
// recipe's film-roll strip over the grid's middle, the wordmark up the left
// edge and the two watermarks up the right edge.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout4 {

// The cell frames, top left to bottom right; neighbours overlap by 2.
inline constexpr double kCells[4][4] = {
    {141, 50, 419, 627}, {558, 50, 417, 627}, {141, 675, 419, 625}, {558, 675, 417, 625}};

CardScene build(const CardInputs& inputs);

} // namespace zarid::Layout4
