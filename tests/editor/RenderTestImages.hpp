/*
 * Builds deterministic pictures from pixel coordinates alone, wraps them as the start of a render
 * chain, and renders a finished chain to floats or to 8-bit pixels. A test passes a generated
 * picture to source, adds steps to the node it returns, and hands the result to one of the two
 * render helpers. Each of those helpers keeps its own four-thread executor between calls.
 */
#pragma once
// Small generated images for the render pipeline tests.
#include <cmath>
#include <cstdint>
#include <memory>

#include "editor/LinearImage.hpp"
#include "editor/Rgba8Image.hpp"
#include "editor/RenderContext.hpp"
#include "editor/RenderImage.hpp"

namespace zarid::test {

// A horizontal grey ramp in linear light, 0 at the left to 1 at the right.
inline std::shared_ptr<LinearImage> linearRamp(int width, int height) {
    auto image = std::make_shared<LinearImage>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A single column would divide by zero, so it gets mid-grey; width 5 gives 0, 0.25,
            // 0.5, 0.75, 1.
            float v = width > 1 ? float(x) / float(width - 1) : 0.5f;
            float* p = image->pixel(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    return image;
}

// One colour everywhere (linear light).
inline std::shared_ptr<LinearImage> linearFlat(int width, int height, float r, float g, float b) {
    auto image = std::make_shared<LinearImage>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image->pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 1;
        }
    return image;
}

// 8-bit test card: colour gradients, a hard edge and patches.
inline std::shared_ptr<Rgba8Image> testCard(int width, int height) {
    auto image = std::make_shared<Rgba8Image>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            // Multiplying before the integer division keeps the gradient: at width 37, x = 18
            // gives 4590 / 36 = 127. The max keeps the divisor at 1 for a single column.
            p[0] = std::uint8_t((x * 255) / std::max(width - 1, 1));
            p[1] = std::uint8_t((y * 255) / std::max(height - 1, 1));
            // Cells 7 wide and 5 high alternate: (7, 0) gives 220, (7, 5) gives 30.
            p[2] = std::uint8_t(((x / 7 + y / 5) % 2) ? 220 : 30);
            // Overwrites the gradients strictly past the middle, so a one-pixel-wide or
            // one-pixel-high card has none of this pattern.
            if (x > width / 2 && y > height / 2) p[0] = p[1] = p[2] = (x + y) % 3 ? 250 : 10;
            p[3] = 255;
        }
    return image;
}

inline RenderImage::Ptr source(std::shared_ptr<LinearImage> image) { return RenderImage::fromLinear(std::move(image)); }
inline RenderImage::Ptr source(std::shared_ptr<Rgba8Image> image) { return RenderImage::fromRgba8(std::move(image)); }

inline LinearImage renderLinear(const RenderImage::Ptr& image, int threads = 0) {
    static BandExecutor shared(4);
    if (threads > 0) {
        BandExecutor executor(threads);
        return RenderContext(executor).renderLinear(image);
    }
    return RenderContext(shared).renderLinear(image);
}

// A positive count renders on an executor made for this call, so tests can compare bandings; zero
// or less uses the shared one.
inline Rgba8Image render8(const RenderImage::Ptr& image, int threads = 0) {
    static BandExecutor shared(4);
    if (threads > 0) {
        BandExecutor executor(threads);
        return *RenderContext(executor).render(image);
    }
    return *RenderContext(shared).render(image);
}

} // namespace zarid::test
