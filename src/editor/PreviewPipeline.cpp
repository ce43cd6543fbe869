/*
 * Prepares a reduced copy of a photo and renders light and effect edits over 8-bit pixels. The
 * copy is optional: an empty result sends callers back to the source image. Rendering chains the
 * two engines onto one node and leaves the pixel work to the render context.
 */
#include "editor/PreviewPipeline.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "core/Log.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/ImageLevelsEngine.hpp"

namespace zarid::preview {

// For 6000 x 4000 the factor is 0.375, giving 2250 x 1500.
PixelSize downscaledSize(int width, int height) {
    const int s = std::min(width, height);
    if (s <= kShortSide) return {width, height};
    const double f = double(kShortSide) / double(s);
    return {std::max(1, int(std::round(width * f))), std::max(1, int(std::round(height * f)))};
}

std::optional<Rgba8Image> downscaledForPreview(Rgba8View image) {
    if (image.isEmpty()) return std::nullopt;
    const PixelSize size = downscaledSize(image.width, image.height);
    if (size.width == image.width && size.height == image.height) return std::nullopt;
    try {
        Rgba8Image out(size.width, size.height);
        cv::Mat src(image.height, image.width, CV_8UC4, const_cast<std::uint8_t*>(image.data), std::size_t(image.stride));
        // Both Mats wrap existing memory. Since `dst` already has the size and type resize needs,
        // the result lands directly in `out` without another allocation.
        cv::Mat dst(out.height(), out.width(), CV_8UC4, out.row(0), std::size_t(out.stride()));
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
        return out;
    } catch (const std::exception& e) {
        log::error("PreviewRenderer", std::string("downscaledForPreview failed: ") + e.what());
        return std::nullopt;
    }
}

bool hasEdits(const LevelsState& levels, const EffectsState& effects) {
    return levels.isModified() || effects.hasActiveAmount();
}

bool renderPreviewPipeline(Rgba8View image, std::shared_ptr<const void> owner, const LevelsState& levels,
                           const EffectsState& effects, const std::atomic<bool>* cancel, const RenderContext& context,
                           MutableRgba8View out) {
    // A null `cancel` means the render cannot be cancelled.
    auto cancelled = [&] { return cancel && cancel->load(); };
    RenderImage::Ptr node = RenderImage::fromRgba8(image, std::move(owner));
    node = ImageLevelsEngine::apply(node, levels);
    if (cancelled()) return false;
    node = ImageEffectsEngine::apply(node, effects);
    if (cancelled()) return false;
    // `out` is first handed over here, so a cancel noticed earlier leaves it untouched. renderInto
    // also refuses an `out` whose size differs from the node's.
    return context.renderInto(node, out, cancel);
}

} // namespace zarid::preview
