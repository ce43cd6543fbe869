/*
 * Builds the post card with a single settings column at the left and the photo above a recipe
 * panel at the right. Nodes are added from back to front, as several frames overlap by a few
 * points. The recipe panel is drawn even without a recipe match, and then stays empty.
 */
#include "templates/engine/Layout6.hpp"

#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::Layout6 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    const auto t = in.theme;
    CardScene scene;
    scene.canvas = {1080, 1350};
    auto& nodes = scene.nodes;
    nodes.push_back(background(scene.canvas, palette.background));
    nodes.push_back(logo({50, 0, 485, 67}, palette.logoTint));
    nodes.push_back(accentBlock({538, 853, 494, 398}, t, "panel"));
    // The photo ends at 117 + 738 = 855, 2 points below the panel's top, so it must be added after
    // the panel to cover the seam.
    nodes.push_back(std::move(CardNode::photo({538, 117, 494, 738}, in.photo)).named("photo"));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, {50, 108, 367, 38}, palette.text));
        nodes.push_back(madeByLine(*ctx.recipeMatch, {50, 160, 422, 22}, palette.text));
    }
    if (auto columns = CardGeometry::settingsColumns(ctx.metadata)) {
        // The second column's sections follow the first's, which keeps their order in one list.
        // The columns are a local copy, so moving from them is harmless.
        auto sections = std::move(columns->first);
        sections.insert(sections.end(), columns->second.begin(), columns->second.end());
        nodes.push_back(std::move(CardNode::fill({50, 232, 490, 1019},
                                                 themed(t, Theme::gray191919(), Theme::white(), Theme::gray191919())))
                            .named("settingsBox"));
        // Not clipped: a long column runs on below the box.
        nodes.push_back(detailsColumn(sections, t, {94, 276}));
    }
    if (ctx.recipeMatch) {
        // The strip starts at y 836, 19 points above the photo's lower edge, and so has to be
        // added after the photo.
        nodes.push_back(filmRoll(*ctx.recipeMatch, {589, 836}, kFilmRollScale));
        CardTextStyle caption;
        caption.font = jetBrainsMono17();
        caption.color = themed(t, Theme::whiteAlpha50(), Theme::gray2F2F2F(), Theme::whiteAlpha50());
        caption.mode = CardTextMode::widthOnly;
        CardNode head = textNode(QString::fromLatin1(kRecipeDescriptionCaption), {592, 1039, 385, 0}, caption,
                                 "descriptionCaption");
        // The caption may wrap, so the description starts from its measured bottom: a caption 22
        // high would put it at 1039 + 22 + 16.67 = 1077.67. This must be read before head is moved
        // into the list.
        const double below = head.textBlock.frame.bottom() + 16.67;
        nodes.push_back(std::move(head));
        // The description keeps its full height, below the panel if need be.
        if (const QString description = trimmedDescription(*ctx.recipeMatch); !description.isEmpty()) {
            nodes.push_back(textNode(description, {592, below, 385, 0}, descriptionStyle(CardTextMode::widthOnly),
                                     "description"));
        }
    }
    addWatermarks(nodes, 1283, 51, 688, palette.text);
    return scene;
}

} // namespace zarid::Layout6
