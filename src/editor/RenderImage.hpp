#pragma once
// A lazy image of the render pipeline: a source and the filter steps to run on
// it, like a filter graph that produces no pixels until RenderContext renders
// it. Nodes are immutable and shared; applying a chain that changes nothing
// hands back the very same node.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/LinearImage.hpp"
#include "editor/PixelLanes.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid {

class BandExecutor;
class IccColorTransform;

// The values a per-pixel step works on: linear light, or sRGB-encoded
// (display-referred) values. The renderer converts a row only when the
// domain changes from one step to the next.
enum class PixelDomain { Linear, Encoded };

// A row of pixels kept as planes, one array of `width` floats per channel:
// the form the renderer's fused passes work on, so that a step's loop over
// the row handles several pixels per instruction.
struct PixelPlanes {
    float* r = nullptr;
    float* g = nullptr;
    float* b = nullptr;
    float* a = nullptr;
};

// Interleaved RGBA to planes and back.
void splitPixels(const float* rgba, const PixelPlanes& planes, int width);
void joinPixels(const PixelPlanes& planes, float* rgba, int width);

// A step that maps each pixel on its own (it may read the pixel's position).
// A step implements at least one of applyRow and applyPlanes; each of them
// defaults to the other through a copy of the row, with the same arithmetic.
class PixelStep {
public:
    virtual ~PixelStep() = default;
    virtual PixelDomain domain() const = 0;
    // `rgba` holds `width` pixels of image row `y`, from column `x0` on (the
    // whole row, or the part of it a region render needs).
    virtual void applyRow(float* rgba, int width, int x0, int y) const;
    // The same on the row as planes.
    virtual void applyPlanes(const PixelPlanes& planes, int width, int x0, int y) const;
    // A step that maps each colour channel through its own curve, whatever
    // the other channels and the position, may be folded into a table of the
    // 8-bit source values.
    virtual bool isChannelwise() const { return false; }
    virtual float mapChannel(int /*channel*/, float value) const { return value; }
    // A channelwise curve that clamps its input to 0 ... 1 first: it and the
    // channelwise steps right after it can be merged into one table.
    virtual bool isClampedCurve() const { return false; }
};

// A step that needs its whole input (blurs, glows). It works on linear
// light, in place; `scratch` is a second buffer it may size to the image.
class ImageStep {
public:
    virtual ~ImageStep() = default;
    // How many pixels away an input pixel may change a result pixel, when
    // that is bounded (a blur's kernel); -1 when a result may depend on the
    // whole image (a glow). A region render needs that margin around the
    // pixels it wants exact.
    virtual int reach() const { return -1; }
    virtual void apply(LinearImage& image, LinearImage& scratch, BandExecutor& executor) const = 0;
    // Like apply, but a step whose last stage is per pixel may leave that
    // stage undone and hand it back (linear light, in place on `image`'s
    // rows; it may use `scratch`, which stays alive until it ran), so the
    // renderer can fuse it into its next pass. Returns nothing when the
    // whole step is done.
    virtual std::shared_ptr<const PixelStep> applyDeferred(LinearImage& image, LinearImage& scratch,
                                                           BandExecutor& executor) const {
        apply(image, scratch, executor);
        return nullptr;
    }
    // Writes row y of the step's input (width * 4 floats, linear light).
    using RowReader = std::function<void(int y, float* rgba)>;
    // Whether the step reads each row of its input once and keeps only what
    // it makes of them before its per-pixel stage (a glow from a reduced
    // copy): it can then be made from rows produced on demand, with no
    // buffer of the image, by applyFromRows.
    virtual bool readsRowsOnce() const { return false; }
    // For such a step: what applyDeferred leaves to do, made from the rows of
    // a width x height input (asked for from several threads at a time); the
    // per-pixel rest then runs on each input row, as it would on `image`.
    virtual std::shared_ptr<const PixelStep> applyFromRows(int /*width*/, int /*height*/, const RowReader& /*rows*/,
                                                           BandExecutor& /*executor*/) const {
        return nullptr;
    }
    // For such a step, made from the rows of a width x height input given
    // in order from the top on one thread (for a caller that streams the
    // picture): `push` takes the next row (as planes, linear light),
    // `readableRows` tells on how many rows from the top `rest`, the
    // per-pixel rest as applyFromRows gives it, can run so far, and `lag`
    // how many rows past a row must be given, at most, before it can. Nothing
    // when the step cannot be fed so.
    struct RowFeed {
        std::function<void(const PixelPlanes& row)> push;
        std::function<int()> readableRows;
        std::shared_ptr<const PixelStep> rest;
        int lag = 0;
    };
    virtual std::optional<RowFeed> feedRows(int /*width*/, int /*height*/) const { return std::nullopt; }
};

class RenderImage {
public:
    using Ptr = std::shared_ptr<const RenderImage>;

    // 8-bit sRGB pixels (or pixels in the colour space of `profile`, when
    // given). `owner` keeps the memory of `pixels` alive.
    static Ptr fromRgba8(Rgba8View pixels, std::shared_ptr<const void> owner,
                         std::shared_ptr<const IccColorTransform> profile = {});
    static Ptr fromRgba8(std::shared_ptr<const Rgba8Image> image,
                         std::shared_ptr<const IccColorTransform> profile = {});
    static Ptr fromLinear(std::shared_ptr<const LinearImage> image);

    // A new node: `input` followed by one step. `name` is the filter's name;
    // `parameters` its numeric inputs in the filter's documented order (for
    // logs and tests).
    static Ptr withStep(const Ptr& input, std::shared_ptr<const PixelStep> step, std::string name,
                        std::vector<double> parameters = {});
    static Ptr withStep(const Ptr& input, std::shared_ptr<const ImageStep> step, std::string name,
                        std::vector<double> parameters = {});

    int width() const { return width_; }
    int height() const { return height_; }
    int shortSide() const { return width_ < height_ ? width_ : height_; }

    // This node's step (empty for a source node).
    const std::string& stepName() const { return name_; }
    const std::vector<double>& stepParameters() const { return parameters_; }
    const Ptr& input() const { return input_; }
    // The nodes from the first step to this one (the source excluded).
    std::vector<const RenderImage*> steps() const;
    // Their names, in order.
    std::vector<std::string> stepNames() const;
    const RenderImage& source() const;

    // Source data (set on a source node only).
    Rgba8View rgba8() const { return rgba8_; }
    const std::shared_ptr<const IccColorTransform>& profile() const { return profile_; }
    const std::shared_ptr<const LinearImage>& linear() const { return linear_; }
    bool isSource() const { return !input_; }

    const std::shared_ptr<const PixelStep>& pixelStep() const { return pixelStep_; }
    const std::shared_ptr<const ImageStep>& imageStep() const { return imageStep_; }

private:
    static std::shared_ptr<RenderImage> stepNode(const Ptr& input, std::string name, std::vector<double> parameters);

    int width_ = 0;
    int height_ = 0;
    Ptr input_;
    std::string name_;
    std::vector<double> parameters_;
    std::shared_ptr<const PixelStep> pixelStep_;
    std::shared_ptr<const ImageStep> imageStep_;
    Rgba8View rgba8_;
    std::shared_ptr<const void> owner_;
    std::shared_ptr<const IccColorTransform> profile_;
    std::shared_ptr<const LinearImage> linear_;
};

} // namespace zarid

namespace zarid {

// A per-pixel step from a callable fn(float* rgba, int width, int x0, int y).
template <typename Fn>
std::shared_ptr<const PixelStep> makePixelStep(PixelDomain domain, Fn fn) {
    struct Step final : PixelStep {
        Step(PixelDomain d, Fn f) : d_(d), f_(std::move(f)) {}
        PixelDomain domain() const override { return d_; }
        void applyRow(float* rgba, int width, int x0, int y) const override { f_(rgba, width, x0, y); }
        PixelDomain d_;
        Fn f_;
    };
    return std::make_shared<Step>(domain, std::move(fn));
}

// A per-pixel step that works on planes: fn(const PixelPlanes&, int width,
// int x0, int y).
template <typename Fn>
std::shared_ptr<const PixelStep> makePlanarStep(PixelDomain domain, Fn fn) {
    struct Step final : PixelStep {
        Step(PixelDomain d, Fn f) : d_(d), f_(std::move(f)) {}
        PixelDomain domain() const override { return d_; }
        void applyPlanes(const PixelPlanes& planes, int width, int x0, int y) const override {
            f_(planes, width, x0, y);
        }
        PixelDomain d_;
        Fn f_;
    };
    return std::make_shared<Step>(domain, std::move(fn));
}

// A step whose every pixel goes through fn(T& r, T& g, T& b), alpha
// untouched; fn takes T = float and T = lanes::F4 (four pixels of the
// planes at once) and does the same arithmetic on both.
template <typename Fn>
std::shared_ptr<const PixelStep> makeColorStep(PixelDomain domain, Fn fn) {
    return makePlanarStep(domain, [fn](const PixelPlanes& p, int width, int, int) {
        int x = 0;
        for (; x + lanes::kLanes <= width; x += lanes::kLanes) {
            lanes::F4 r = lanes::load(p.r + x), g = lanes::load(p.g + x), b = lanes::load(p.b + x);
            fn(r, g, b);
            lanes::store(p.r + x, r);
            lanes::store(p.g + x, g);
            lanes::store(p.b + x, b);
        }
        for (; x < width; ++x) fn(p.r[x], p.g[x], p.b[x]);
    });
}

// A step that maps each colour channel on its own: fn(int channel, float value).
// `clampedCurve`: fn reads its input clamped to 0 ... 1 (a curve table).
template <typename Fn>
std::shared_ptr<const PixelStep> makeChannelwiseStep(PixelDomain domain, Fn fn, bool clampedCurve = false) {
    struct Step final : PixelStep {
        Step(PixelDomain d, Fn f, bool c) : d_(d), f_(std::move(f)), curve_(c) {}
        PixelDomain domain() const override { return d_; }
        void applyRow(float* rgba, int width, int, int) const override {
            for (int x = 0; x < width; ++x, rgba += 4) {
                rgba[0] = f_(0, rgba[0]);
                rgba[1] = f_(1, rgba[1]);
                rgba[2] = f_(2, rgba[2]);
            }
        }
        void applyPlanes(const PixelPlanes& p, int width, int, int) const override {
            float* planes[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c) {
                float* __restrict v = planes[c];
                for (int x = 0; x < width; ++x) v[x] = f_(c, v[x]);
            }
        }
        bool isChannelwise() const override { return true; }
        float mapChannel(int channel, float value) const override { return f_(channel, value); }
        bool isClampedCurve() const override { return curve_; }
        PixelDomain d_;
        Fn f_;
        bool curve_;
    };
    return std::make_shared<Step>(domain, std::move(fn), clampedCurve);
}

// A whole-image step from a callable fn(LinearImage&, LinearImage& scratch,
// BandExecutor&), whose results reach `reach` pixels (-1: the whole image).
template <typename Fn>
std::shared_ptr<const ImageStep> makeImageStep(Fn fn, int reach = -1) {
    struct Step final : ImageStep {
        Step(Fn f, int r) : f_(std::move(f)), reach_(r) {}
        void apply(LinearImage& image, LinearImage& scratch, BandExecutor& executor) const override {
            f_(image, scratch, executor);
        }
        int reach() const override { return reach_; }
        Fn f_;
        int reach_;
    };
    return std::make_shared<Step>(std::move(fn), reach);
}

} // namespace zarid
