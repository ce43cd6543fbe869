#pragma once
// The light chain: turns the light values of an edit into filter steps on a
// lazy image (white balance, exposure, contrast and saturation, highlights
// and shadows, whites and blacks, the manual tone curve, vibrance). Stateless;
// any thread. The same chain serves the preview, the written file and exports.
#include <array>
#include <vector>

#include "core/Geometry.hpp"
#include "edit/LevelsState.hpp"
#include "editor/RenderImage.hpp"

namespace zarid::ImageLevelsEngine {

// The input node itself when `levels` is not modified; otherwise a node with
// one step per active value, in the chain's order. Never fails: a missing
// filter passes its input through.
RenderImage::Ptr apply(const RenderImage::Ptr& image, const LevelsState& levels);

// "inputTargetNeutral" of the white-balance step: (1e6 / (1e6 / 6500 + 0.7 T), 0.5 N)
// with temperature T and tint N clamped to -100 ... 100.
Point whiteBalanceTarget(const LevelsState& levels);
// "inputContrast" and "inputSaturation" of the colour-controls step.
double colorControlsContrast(const LevelsState& levels);
double colorControlsSaturation(const LevelsState& levels);
// The tone curve that brightens highlights and deepens shadows.
std::array<Point, 5> highlightsShadowsCurvePoints(const LevelsState& levels);
// The whites and blacks tone curve, each y clamped to 0 ... 1.
std::array<Point, 5> whitesBlacksCurvePoints(const LevelsState& levels);
// The manual curve sampled at j / 255 for j = 0 ... 255, each sample clamped
// to 0 ... 1 (not-a-number becomes 0) and written three times (R, G, B).
std::vector<float> manualCurveTable(const std::vector<Point>& curve);

} // namespace zarid::ImageLevelsEngine
