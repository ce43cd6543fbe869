#include "editor/RenderImage.hpp"

#include <algorithm>

namespace zarid {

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
    Rgba8View view = image ? image->view() : Rgba8View{};
    return fromRgba8(view, std::move(image), std::move(profile));
}

RenderImage::Ptr RenderImage::fromLinear(std::shared_ptr<const LinearImage> image) {
    auto node = std::make_shared<RenderImage>();
    if (image) {
        node->width_ = image->width();
        node->height_ = image->height();
    }
    node->linear_ = std::move(image);
    return node;
}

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
