/*
 * Builds the two-photo post card on a blank 1080 × 1350 canvas, adding nodes from the wordmark
 * down to the watermarks. Parts without data are left out, and the others keep their fixed places.
 * The second photo's picture decides about its exposure block too, so its metadata alone shows
 * nothing.
 */
#include "templates/engine/Layout2.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout2 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene = blankCard({1080, 1350}, palette.background);
    scene.nodes.push_back(logo({547, 0, 485, 67}, palette.logoTint));
    if (ctx.recipeMatch) {
        // No line limit: a long name wraps within 367 and stays centred on
        // its 38-point frame.
        CardTextStyle nameStyle;
        nameStyle.font = interSemiBold38();
        nameStyle.color = palette.text;
        nameStyle.mode = CardTextMode::widthOnly;
        // The frame's height of 0 is only a start: the layout sets the real height, so the block
        // can be centred only after this call.
        CardTextBlock name = layoutCardText(QString::fromStdString(ctx.recipeMatch->name), nameStyle, {51, 105, 367, 0});
        name.frame.moveCenter({51 + 367 / 2.0, 105 + 19});
        scene.nodes.push_back(std::move(CardNode::text(name)).named("recipeName"));
        scene.nodes.push_back(creditStack(*ctx.recipeMatch, {51, 1108}, palette.text));
    }
    scene.nodes.push_back(namedPhoto({51, 188, 483, 723}, in.photo, "photo"));
    if (!ctx.slot2Image.isNull()) scene.nodes.push_back(namedPhoto({547, 188, 483, 723}, ctx.slot2Image, "slot2Photo"));
    if (auto lines = templateCameraBlockLines(ctx.metadata); !lines.empty())
        scene.nodes.push_back(lineStack(lines, {51, 933}, palette.text, "cameraBlock"));
    if (auto lines = templateExposureBlockLines(ctx.metadata); !lines.empty())
        scene.nodes.push_back(lineStack(lines, {418, 933}, palette.text, "exposureBlock"));
    // The block sits 496 to the right of the first photo's exposure block (418 + 496 = 914), the
    // same step as between the two photos (51 + 496 = 547).
    if (!ctx.slot2Image.isNull())
        if (auto lines = templateExposureBlockLines(ctx.slot2Metadata); !lines.empty())
            scene.nodes.push_back(lineStack(lines, {914, 933}, palette.text, "slot2ExposureBlock"));
    addWatermarks(scene.nodes, 1283, 51, 690, palette.text);
    return scene;
}

} // namespace zarid::Layout2
