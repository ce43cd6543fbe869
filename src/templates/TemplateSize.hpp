#pragma once
// The two card sizes and their design canvases (design points).
#include <array>
#include <optional>
#include <string_view>

namespace zarid {

enum class TemplateSize { post, story };

inline constexpr std::array<TemplateSize, 2> kAllTemplateSizes = {TemplateSize::post, TemplateSize::story};

struct CanvasSize {
    double width = 0;
    double height = 0;
};

// post 1080 × 1350, story 1080 × 1920.
constexpr CanvasSize canvasSize(TemplateSize size) {
    return size == TemplateSize::post ? CanvasSize{1080, 1350} : CanvasSize{1080, 1920};
}
// "Post", "Story".
constexpr std::string_view displayName(TemplateSize size) { return size == TemplateSize::post ? "Post" : "Story"; }
// "post", "story": the value's text form (QML, export names).
constexpr std::string_view rawValue(TemplateSize size) { return size == TemplateSize::post ? "post" : "story"; }
constexpr std::optional<TemplateSize> templateSizeFromRaw(std::string_view text) {
    if (text == "post") return TemplateSize::post;
    if (text == "story") return TemplateSize::story;
    return std::nullopt;
}

} // namespace zarid
