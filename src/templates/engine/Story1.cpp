#include "templates/engine/Story1.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid {

using namespace TemplateBlocks;

const StoryPhotoCardPlacement Story1::kPlacement{
    centredAt({540, 960}, {984, 1472}), {332, 1745}, {231.5, 136}, {255, 182}};
const StoryPhotoCardPlacement Story2::kPlacement{
    centredAt({539.5, 960.5}, {985, 659}), {332, 1341}, {231.5, 534}, {255, 580}};

CardScene Story1::build(const CardInputs& in) { return build(in, kPlacement); }
CardScene Story2::build(const CardInputs& in) { return Story1::build(in, kPlacement); }

CardScene Story1::build(const CardInputs& in, const StoryPhotoCardPlacement& at) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene;
    scene.canvas = {1080, 1920};
    auto& nodes = scene.nodes;
    nodes.push_back(background(scene.canvas, palette.background));
    nodes.push_back(std::move(CardNode::photo(at.photo, in.photo)).named("photo"));
    nodes.push_back(std::move(logo(centredAt(kStoryWordmarkCentre, {485, 67}), palette.logoTint)).named("wordmark"));
    // The caption is one line, cut with "…" when it is wider than its frame.
    if (auto exif = templateExifLine(ctx.metadata))
        nodes.push_back(textNode(QString::fromStdString(*exif), centredAt(at.exifLine, {568, 22}),
                                 lineStyle(jetBrainsMono17(), palette.text), "exifLine"));
    // The web address's frame reaches past the canvas's left edge; its text
    // ends at x 181.
    nodes.push_back(textNode(QString::fromStdString(webAddressWatermark()), centredAt({10, 1859}, {342, 22}),
                             lineStyle(jetBrainsMono17(), palette.text, CardTextAlign::trailing), "webWatermark"));
    // Two lines of the monospaced face are a little taller than the 44-point
    // frame: both show, centred on it.
    CardTextStyle madeWith;
    madeWith.font = jetBrainsMono17();
    madeWith.color = palette.text;
    madeWith.mode = CardTextMode::widthOnly;
    madeWith.align = CardTextAlign::trailing;
    CardTextBlock block = layoutCardText(QStringLiteral("MADE WITH\nZARID APP"), madeWith, {0, 0, 121, 0});
    block.frame.moveCenter({971.5, 1848});
    nodes.push_back(std::move(CardNode::text(block)).named("madeWithWatermark"));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, centredAt(at.recipeName, {367, 38}), palette.text));
        nodes.push_back(madeByLine(*ctx.recipeMatch, centredAt(at.madeByLine, {414, 22}), palette.text));
    }
    return scene;
}

} // namespace zarid
