/*
 * Builds the immutable node chain that a render later walks, and converts rows between interleaved
 * RGBA and one array per channel. A source node holds pixels; a step node holds its input and one
 * step, so several chains can share the same beginning. Nothing is computed when a node is made.
 * The two default row methods of a pixel step call each other through a converted copy, so a step
 * must override at least one or the calls never end.
 */
#include "editor/RenderImage.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <vector>

namespace zarid {

void splitPixels(const float* rgba, const PixelPlanes& p, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, rgba += 16) {
        // Unaligned loads and stores are needed: with a width of 5, applyRow starts the green
        // plane 20 bytes into its buffer, off a 16-byte boundary.
        __m128 r = _mm_loadu_ps(rgba), g = _mm_loadu_ps(rgba + 4), b = _mm_loadu_ps(rgba + 8),
               a = _mm_loadu_ps(rgba + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(p.r + x, r);
        _mm_storeu_ps(p.g + x, g);
        _mm_storeu_ps(p.b + x, b);
        _mm_storeu_ps(p.a + x, a);
    }
    // The one to three pixels left over: a width of 6 takes one block of four, then pixels 4 and 5
    // here.
    for (; x < width; ++x, rgba += 4) {
        p.r[x] = rgba[0];
        p.g[x] = rgba[1];
        p.b[x] = rgba[2];
        p.a[x] = rgba[3];
    }
}

void joinPixels(const PixelPlanes& p, float* rgba, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, rgba += 16) {
        __m128 r = _mm_loadu_ps(p.r + x), g = _mm_loadu_ps(p.g + x), b = _mm_loadu_ps(p.b + x),
               a = _mm_loadu_ps(p.a + x);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(rgba, r);
        _mm_storeu_ps(rgba + 4, g);
        _mm_storeu_ps(rgba + 8, b);
        _mm_storeu_ps(rgba + 12, a);
    }
    for (; x < width; ++x, rgba += 4) {
        rgba[0] = p.r[x];
        rgba[1] = p.g[x];
        rgba[2] = p.b[x];
        rgba[3] = p.a[x];
    }
}

void PixelStep::applyRow(float* rgba, int width, int x0, int y) const {
    // Kept per thread, so bands don't share it and its memory is reused from row to row. An
    // applyPlanes override must not call a default applyRow on the same thread, which would
    // overwrite the planes it is working on.
    thread_local std::vector<float> planes;
    planes.resize(std::size_t(width) * 4);
    const std::size_t w = std::size_t(width);
    const PixelPlanes p{planes.data(), planes.data() + w, planes.data() + 2 * w, planes.data() + 3 * w};
    splitPixels(rgba, p, width);
    applyPlanes(p, width, x0, y);
    joinPixels(p, rgba, width);
}

void PixelStep::applyPlanes(const PixelPlanes& p, int width, int x0, int y) const {
    thread_local std::vector<float> rgba;
    rgba.resize(std::size_t(width) * 4);
    joinPixels(p, rgba.data(), width);
    applyRow(rgba.data(), width, x0, y);
    splitPixels(rgba.data(), p, width);
}

RenderImage::Ptr RenderImage::fromRgba8(Rgba8View pixels, std::shared_ptr<const void> owner,
                                        std::shared_ptr<const IccColorTransform> profile) {
    auto node = std::make_shared<RenderImage>();
    node->width_ = std::max(pixels.width, 0);
    node->height_ = std::max(pixels.height, 0);
    node->rgba8_ = pixels;
    node->owner_ = std::move(owner);
    node->profile_ = std::move(profile);
    return node;
}

RenderImage::Ptr RenderImage::fromRgba8(std::shared_ptr<const Rgba8Image> image,
                                        std::shared_ptr<const IccColorTransform> profile) {
    // The view is taken before the call below, because that call moves `image` into the owner and
    // arguments have no fixed evaluation order. A null image gives an empty view.
    Rgba8View view = image ? image->view() : Rgba8View{};
    return fromRgba8(view, std::move(image), std::move(profile));
}

RenderImage::Ptr RenderImage::fromLinear(std::shared_ptr<const LinearImage> image) {
    auto node = std::make_shared<RenderImage>();
    // A null image still makes a source node, of size 0 x 0.
    if (image) {
        node->width_ = image->width();
        node->height_ = image->height();
    }
    node->linear_ = std::move(image);
    return node;
}

// Returned non-const so that withStep can set the step before the node is shared as const. `input`
// must not be null.
std::shared_ptr<RenderImage> RenderImage::stepNode(const Ptr& input, std::string name, std::vector<double> parameters) {
    auto node = std::make_shared<RenderImage>();
    node->width_ = input->width_;
    node->height_ = input->height_;
    node->input_ = input;
    node->name_ = std::move(name);
    node->parameters_ = std::move(parameters);
    return node;
}

RenderImage::Ptr RenderImage::withStep(const Ptr& input, std::shared_ptr<const PixelStep> step, std::string name,
                                       std::vector<double> parameters) {
    auto node = stepNode(input, std::move(name), std::move(parameters));
    node->pixelStep_ = std::move(step);
    return node;
}

RenderImage::Ptr RenderImage::withStep(const Ptr& input, std::shared_ptr<const ImageStep> step, std::string name,
                                       std::vector<double> parameters) {
    auto node = stepNode(input, std::move(name), std::move(parameters));
    node->imageStep_ = std::move(step);
    return node;
}

std::vector<const RenderImage*> RenderImage::steps() const {
    std::vector<const RenderImage*> out;
    // Walks back from this node, so source, A, B is collected as B, A and then reversed. A source
    // node gives an empty list. The raw pointers are valid only while the chain is alive.
    for (const RenderImage* n = this; n->input_; n = n->input_.get()) out.push_back(n);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<std::string> RenderImage::stepNames() const {
    std::vector<std::string> names;
    for (const RenderImage* n : steps()) names.push_back(n->name_);
    return names;
}

const RenderImage& RenderImage::source() const {
    const RenderImage* n = this;
    while (n->input_) n = n->input_.get();
    return *n;
}

} // namespace zarid
