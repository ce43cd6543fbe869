#include "templates/engine/Layout3.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout3 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene;
    scene.canvas = {1080, 1350};
    auto& nodes = scene.nodes;
    nodes.push_back(background(scene.canvas, palette.background));
    nodes.push_back(std::move(CardNode::photo({137, 50, 806, 539}, in.photo)).named("photo"));
    const bool hasSlot2 = !ctx.slot2Image.isNull();
    if (hasSlot2) nodes.push_back(std::move(CardNode::photo({137, 605, 806, 538}, ctx.slot2Image)).named("slot2Photo"));
    nodes.push_back(turnedLogo({33.5, 1057.5}, palette.logoTint));
    // The upper caption ends at the photo column's top, the lower one starts
    // at the second photo's bottom.
    if (auto exif = templateExifLine(ctx.metadata))
        nodes.push_back(turnedTextNode(QString::fromStdString(*exif), centredAt({81, 288}, {568, 22}),
                                       lineStyle(jetBrainsMono17(), palette.text, CardTextAlign::trailing),
                                       "exifLine"));
    if (hasSlot2)
        if (auto exif = templateExifLine(ctx.slot2Metadata))
            nodes.push_back(turnedTextNode(QString::fromStdString(*exif), centredAt({998, 859}, {568, 22}),
                                           lineStyle(jetBrainsMono17(), palette.text), "slot2ExifLine"));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, {137, 1177, 367, 38}, palette.text));
        nodes.push_back(lineStack(templateMadeByLines(*ctx.recipeMatch), {675, 1189}, palette.text, "credit", 268,
                                  CardTextAlign::trailing));
    }
    addWatermarks(nodes, 1283, 137, 601, palette.text);
    return scene;
}

} // namespace zarid::Layout3
