#pragma once
// The story card "layout3": a tall photo on the left with a side panel
// behind its right edge carrying the recipe's description and a small
// film-roll strip, the settings in two columns on a panel below the photo
// (the photo gives way to it), the recipe name and made-by line above.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Story3 {

inline constexpr double kFilmRollScale = 0.7397200362710767; // 253.704 wide

CardScene build(const CardInputs& inputs);

} // namespace zarid::Story3
