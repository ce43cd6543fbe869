/*
 * Builds the wide-photo story card from back to front: band, settings panel, photo, then the
 * recipe's strip and texts. The settings columns are read once and decide both the panel's height
 * and the y of the watermarks, so a longer list pushes the foot down.
 */
#include "templates/engine/Story4.hpp"

#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::Story4 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    const auto t = in.theme;
    const auto columns = CardGeometry::settingsColumns(ctx.metadata);
    const auto layout = CardGeometry::wideStoryLayout(columns);
    CardScene scene = blankCard({1080, 1920}, palette.background);
    auto& nodes = scene.nodes;
    nodes.push_back(accentBlock({51, 956, 979, 265}, t, "band"));
    // The column height is read only when there are columns. The extra 96 leaves 48 above and 48
    // below a column of that height, since the panel centres its taller column.
    if (columns)
        addStorySettingsPanel(nodes, columns, t,
                              {50, CardGeometry::kWideStoryPanelTop, 980, *layout.columnHeight + 96});
    nodes.push_back(namedPhoto({51, 301, 979, 657}, in.photo, "photo"));
    if (ctx.recipeMatch) {
        const auto& match = *ctx.recipeMatch;
        // Scaled about its centre, then turned a quarter clockwise about it.
        const QRectF strip = centredAt({220.737, 1036.852},
                                       {kFilmRollWidth * kFilmRollScale, kFilmRollHeight * kFilmRollScale});
        nodes.push_back(std::move(CardNode::turned(strip, 90, {filmRoll(match, strip.topLeft(), kFilmRollScale)}))
                            .named("turnedFilmRoll"));
        CardTextStyle caption = lineStyle(jetBrainsMono17(), storyCaptionColor(t));
        nodes.push_back(textNode(QString::fromLatin1(kRecipeDescriptionCaption), {567, 999, 195, 23}, caption,
                                 "descriptionCaption"));
        if (const QString description = trimmedDescription(match); !description.isEmpty()) {
            // Wraps from the top-left of 393 × 160; what does not fit is cut.
            CardTextStyle body = descriptionStyle(CardTextMode::fixedFrame);
            // Turned off so that a short description starts at the top of its box, under the
            // caption.
            body.centerVertically = false;
            nodes.push_back(textNode(description, {567, 1045, 393, 160}, body, "description"));
        }
        addStoryTitle(nodes, match, {51, 184}, palette.text);
    }
    addStoryFoot(nodes, layout.watermarkY, palette.text, palette.logoTint);
    return scene;
}

} // namespace zarid::Story4
