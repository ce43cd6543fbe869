#pragma once
// The post card "layout1": one tall photo, the wordmark turned in the left
// margin, the recipe name and credit running up beside the photo, the two
// watermarks up the right margin and the EXIF line under the photo.
#include <optional>
#include <QString>

#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::Layout1 {

inline constexpr double kNameFrameWidth = 367;

CardScene build(const CardInputs& inputs);

// The recipe name's uncut width in Inter-SemiBold 38 (0 without the font).
double recipeNameWidth(const QString& name);
// The made-by line's centre y for a name of width `nameWidth`: min(1008 − w,
// 712); nothing when the name is cut (wider than 367).
std::optional<double> creditCentreY(double nameWidth);

} // namespace zarid::Layout1
