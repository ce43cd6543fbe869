#pragma once
// The effects chain: sharpening, black mist, halation, fade, grain and
// vignette, in that order, on an image that has been through the light chain.
// Stateless; any thread. Every effect keeps the image's size.
#include <array>

#include "core/Geometry.hpp"
#include "edit/EffectsState.hpp"
#include "editor/FilterKernels.hpp"
#include "editor/RenderImage.hpp"

namespace zarid::ImageEffectsEngine {

// The input node itself when no amount is active; otherwise one step per
// active effect. Never fails: a missing filter drops its effect (or part of
// it) and logs one error line.
RenderImage::Ptr apply(const RenderImage::Ptr& image, const EffectsState& effects);

// One "CIBloom" pass (shared by black mist and halation).
RenderImage::Ptr bloom(const RenderImage::Ptr& image, double radius, double intensity);

// The parameters the effects derive from their values and the image's short
// side S (each value clamped to 0 ... 100 and divided by 100 first).
struct SharpeningParams {
    double radius, intensity;
};
SharpeningParams sharpeningParams(const EffectsState& effects, int shortSide);
struct BlackMistParams {
    double bloomRadius, bloomIntensity, diffusionRadius, mix;
};
BlackMistParams blackMistParams(const EffectsState& effects, int shortSide);
struct HalationParams {
    double bloomRadius, bloomIntensity;
    filters::ColorMatrix tint;
};
HalationParams halationParams(const EffectsState& effects, int shortSide);
std::array<Point, 5> fadeCurvePoints(const EffectsState& effects);
struct GrainParams {
    double amount, scale, contrast;
};
GrainParams grainParams(const EffectsState& effects);
struct VignetteParams {
    double intensity, radius;
};
VignetteParams vignetteParams(const EffectsState& effects);

} // namespace zarid::ImageEffectsEngine
