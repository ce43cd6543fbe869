#pragma once
// The post card "layout6": a tall settings box with every setting in one
// column on the left, the photo top right, and under it a panel with the
// recipe's film-roll strip and its description.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout6 {

// The scale that draws the film-roll strip 196 points wide.
inline constexpr double kFilmRollScale = 0.5714735562274581;

CardScene build(const CardInputs& inputs);

} // namespace zarid::Layout6
