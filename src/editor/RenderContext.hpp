#pragma once
// Renders a lazy RenderImage into pixels. Consecutive per-pixel steps are
// fused into one pass over the rows, so a chain of them reads and writes each
// pixel once; whole-image steps (blurs, glows) work on one full-size float
// buffer plus, for some, a second one. A render therefore holds at most the
// 8-bit source, two float buffers and the 8-bit result, and a chain of
// per-pixel steps alone none of the float buffers. Rows are spread over the
// executor's threads in bands; a row's bytes never depend on the banding.
#include <atomic>
#include <memory>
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

    // Whether a chain whose one whole-image step reads each row of its input
    // once (a glow made from a reduced copy) is rendered without a float
    // buffer of the frame: the steps before it are then worked out again for
    // the rows of the final pass (more arithmetic). For a render made once of
    // a big photo, as a written file, whose buffer's memory and fresh pages
    // cost more; off by default, for renders made again and again (a
    // preview), which take the buffer from the pool.
    void setSavesMemory(bool saves) { savesMemory_ = saves; }

    // 8-bit RGBA of the whole image, sRGB-encoded, or encoded for `output`
    // when given. Nothing when `cancel` was raised before the render ended
    // (it is checked between passes).
    std::optional<Rgba8Image> render(const RenderImage::Ptr& image, const std::atomic<bool>* cancel = nullptr,
                                     const IccColorTransform* output = nullptr) const;
    // The same into caller-owned pixels of the image's size; false when
    // cancelled or the sizes differ.
    bool renderInto(const RenderImage::Ptr& image, MutableRgba8View out, const std::atomic<bool>* cancel = nullptr,
                    const IccColorTransform* output = nullptr) const;
    // A rectangle of the image, in its pixels.
    struct PixelRegion {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The render of `region` alone into caller-owned pixels of its size. Its
    // pixels that lie at least reach(image) pixels inside the region's edges
    // (or at the image's own edges) are exactly those of the whole render;
    // the others are what the steps make of the region alone. When a step
    // reaches the whole image (reach() is -1), every step up to the last
    // such one covers the whole image and all of the region's pixels are
    // the whole render's. False when cancelled, when the region is not
    // inside the image or when the sizes differ.
    bool renderRegion(const RenderImage::Ptr& image, const PixelRegion& region, MutableRgba8View out,
                      const std::atomic<bool>* cancel = nullptr, const IccColorTransform* output = nullptr) const;
    // The render of `region` of a chain of per-pixel steps alone, from the
    // caller's copy of the 8-bit source's pixels of that region (`pixels`,
    // the region's size): for a caller that holds only those rows of the
    // photo. `out` may be `pixels` itself. The pixels are those of the whole
    // render. False when a step needs more than its own pixel or the sizes
    // differ.
    bool renderRegionFrom(const RenderImage::Ptr& image, const PixelRegion& region, Rgba8View pixels,
                          MutableRgba8View out, const IccColorTransform* output = nullptr) const;
    // How many pixels the image's steps reach in all (the margin a region
    // render needs), or -1 when one of them needs the whole image.
    static int reach(const RenderImage::Ptr& image);

    // Linear-light floats (for tests and further processing).
    LinearImage renderLinear(const RenderImage::Ptr& image) const;

    BandExecutor& executor() const { return *executor_; }

private:
    BandExecutor* executor_;
    bool savesMemory_ = false;
};

// A render of a region of a chain of per-pixel steps around one whole-image
// step that can be fed its rows in order (a glow made from a reduced copy),
// from the rows of the 8-bit source given in order from the top, on the
// calling thread alone: for a caller that streams a photo it never holds
// whole. The region's rows can be rendered, in order, as soon as the rows
// given decide them (a few times the glow's radius behind the last row
// given); their pixels are those of the whole render. It holds the glow's
// reduced copy and the region's rows between the last one rendered and the
// last one given, as floats.
class RenderStream {
public:
    // Nothing when the chain is not of that kind, its source is not 8-bit or
    // the region is not inside the image. `output` as for RenderContext.
    static std::unique_ptr<RenderStream> open(const RenderImage::Ptr& image, const RenderContext::PixelRegion& region,
                                              std::shared_ptr<const IccColorTransform> output = nullptr);
    ~RenderStream();
    RenderStream(const RenderStream&) = delete;
    RenderStream& operator=(const RenderStream&) = delete;
    // The next rows of the source (as wide as the image); false, and
    // nothing taken, when they are not as wide or run past its bottom.
    bool push(Rgba8View rows);
    // How many rows of the source were given.
    int pushedRows() const;
    // How many rows of the region, from its top, can be rendered so far.
    int readyRows() const;
    // The region's next out.height rows into `out` (as wide as the region);
    // false when they are not all ready.
    bool render(MutableRgba8View out);

    struct State;

private:
    explicit RenderStream(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace zarid
