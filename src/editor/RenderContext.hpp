#pragma once
// Renders a lazy RenderImage into pixels. Consecutive per-pixel steps are
// fused into one pass over the rows, so a chain of them reads and writes each
// pixel once; whole-image steps (blurs, glows) work on one full-size float
// buffer plus, for some, a second one. A render therefore holds at most the
// 8-bit source, two float buffers and the 8-bit result, and a chain of
// per-pixel steps alone none of the float buffers. Rows are spread over the
// executor's threads in bands; a row's bytes never depend on the banding.
#include <atomic>
#include <optional>

#include "editor/BandExecutor.hpp"
#include "editor/IccColorTransform.hpp"
#include "editor/LinearImage.hpp"
#include "editor/Rgba8Image.hpp"
#include "editor/RenderImage.hpp"

namespace zarid {

class RenderContext {
public:
    explicit RenderContext(BandExecutor& executor = BandExecutor::shared()) : executor_(&executor) {}

    // 8-bit RGBA of the whole image, sRGB-encoded, or encoded for `output`
    // when given. Nothing when `cancel` was raised before the render ended
    // (it is checked between passes).
    std::optional<Rgba8Image> render(const RenderImage::Ptr& image, const std::atomic<bool>* cancel = nullptr,
                                     const IccColorTransform* output = nullptr) const;
    // The same into caller-owned pixels of the image's size; false when
    // cancelled or the sizes differ.
    bool renderInto(const RenderImage::Ptr& image, MutableRgba8View out, const std::atomic<bool>* cancel = nullptr,
                    const IccColorTransform* output = nullptr) const;
    // Linear-light floats (for tests and further processing).
    LinearImage renderLinear(const RenderImage::Ptr& image) const;

    BandExecutor& executor() const { return *executor_; }

private:
    BandExecutor* executor_;
};

} // namespace zarid
