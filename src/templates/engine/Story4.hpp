#pragma once
// The story card "layout4": a wide photo across the upper part, a band
// under it with the film-roll strip turned upright on the left and the
// recipe's description on the right, the settings in two columns on a panel
// below the band and the watermarks at least 40 under that panel.
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Story4 {

inline constexpr double kFilmRollScale = 0.7397200362710767;

CardScene build(const CardInputs& inputs);

} // namespace zarid::Story4
