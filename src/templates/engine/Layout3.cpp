/*
 * Builds the post card of two stacked photos, whose captions, title and watermarks hang on the
 * photo column from x 137 to 943. An empty second slot drops its photo and caption together and
 * leaves their space blank, as nothing else moves.
 */
#include "templates/engine/Layout3.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout3 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene = blankCard({1080, 1350}, palette.background);
    auto& nodes = scene.nodes;
    nodes.push_back(namedPhoto({137, 50, 806, 539}, in.photo, "photo"));
    const bool hasSlot2 = !ctx.slot2Image.isNull();
    if (hasSlot2) nodes.push_back(namedPhoto({137, 605, 806, 538}, ctx.slot2Image, "slot2Photo"));
    nodes.push_back(turnedLogo({33.5, 1057.5}, palette.logoTint));
    // The upper caption ends at the photo column's top, the lower one starts
    // at the second photo's bottom.
    if (auto exif = templateExifLine(ctx.metadata))
        nodes.push_back(turnedMonoLine(QString::fromStdString(*exif), {81, 288}, {568, 22}, palette.text,
                                       CardTextAlign::trailing, "exifLine"));
    // A frame 568 long centred at y 859 reaches down to 1143 once turned, the second photo's
    // bottom (605 + 538), where the leading text starts.
    if (hasSlot2)
        if (auto exif = templateExifLine(ctx.slot2Metadata))
            nodes.push_back(turnedMonoLine(QString::fromStdString(*exif), {998, 859}, {568, 22}, palette.text,
                                           CardTextAlign::leading, "slot2ExifLine"));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, {137, 1177, 367, 38}, palette.text));
        // The credit's 268-point frame ends at 675 + 268 = 943, in line with the photos' right
        // edge.
        nodes.push_back(creditStack(*ctx.recipeMatch, {675, 1189}, palette.text, CardTextAlign::trailing));
    }
    addWatermarks(nodes, 1283, 137, 601, palette.text);
    return scene;
}

} // namespace zarid::Layout3
