#pragma once
// The Qt-free half of the editor preview: the downscaled copy it renders and
// the render of the light and effects chains on it.
#include <atomic>
#include <memory>
#include <optional>

#include "edit/EffectsState.hpp"
#include "edit/LevelsState.hpp"
#include "editor/RenderContext.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid::preview {

// The preview never renders more than this many pixels on the short side.
inline constexpr int kShortSide = 1500;

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size of the downscaled copy: the source's size when its short side is
// at most 1500; else both sides times 1500 / short side, rounded (halves
// away from zero) and at least 1, so the short side is exactly 1500.
PixelSize downscaledSize(int width, int height);

// A copy of `image` at downscaledSize, resampled with area averaging (high
// quality for a reduction). Nothing when the image needs no downscale (it
// then serves as it is) or when the copy cannot be made; callers then render
// the image itself.
std::optional<Rgba8Image> downscaledForPreview(Rgba8View image);

// Whether the edit changes the picture: light values modified or one of the
// six effect amounts active. Nothing to render otherwise.
bool hasEdits(const LevelsState& levels, const EffectsState& effects);

// Renders `image` (8-bit sRGB) through the light chain and then the effects
// chain into `out` (same size). False when `cancel` was raised between the
// chains or during the render, or the render failed; `out` is then not a
// finished picture. `owner` keeps the pixels of `image` alive.
bool renderPreviewPipeline(Rgba8View image, std::shared_ptr<const void> owner, const LevelsState& levels,
                           const EffectsState& effects, const std::atomic<bool>* cancel, const RenderContext& context,
                           MutableRgba8View out);

} // namespace zarid::preview
