/*
 * Builds the tall-photo story card around one height, split, where the settings panel begins. The
 * photo and the film-roll strip are both placed from it, so they move together when the settings
 * need more room. Nodes go in from back to front: side panel, settings panel, photo, then the
 * recipe's texts and strip.
 */
#include "templates/engine/Story3.hpp"

#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::Story3 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    const auto t = in.theme;
    const auto columns = CardGeometry::settingsColumns(ctx.metadata);
    const double split = CardGeometry::tallStorySplit(columns); // S
    CardScene scene = blankCard({1080, 1920}, palette.background);
    auto& nodes = scene.nodes;
    nodes.push_back(accentBlock({540, 224, 490, 1159}, t, "sidePanel"));
    addStorySettingsPanel(nodes, columns, t, {50, split, 980, CardGeometry::kTallStoryPanelBottom - split});
    // The photo ends 2 points inside the settings panel.
    nodes.push_back(namedPhoto({50, 224, 711, split - 222}, in.photo, "photo"));
    if (ctx.recipeMatch) {
        const auto& match = *ctx.recipeMatch;
        CardTextStyle caption;
        caption.font = jetBrainsMono17();
        caption.color = storyCaptionColor(t);
        caption.mode = CardTextMode::widthOnly; // wraps within 128
        nodes.push_back(textNode(QString::fromLatin1(kRecipeDescriptionCaption), {807, 263, 128, 0}, caption,
                                 "descriptionCaption"));
        if (const QString description = trimmedDescription(match); !description.isEmpty()) {
            // Wraps in 173 × 217 with its last line on the box's bottom edge;
            // what does not fit is cut at the end.
            CardTextStyle body = descriptionStyle(CardTextMode::fixedFrame);
            body.bottomAligned = true;
            nodes.push_back(textNode(description, {806, 317, 173, 217}, body, "description"));
        }
        addStoryTitle(nodes, match, {51, 125}, palette.text);
        // The strip starts at x 707 while the photo reaches 761, so it must come after the photo
        // to lie on top.
        nodes.push_back(filmRoll(match, {707, split - 276}, kFilmRollScale));
    }
    addStoryFoot(nodes, 1773, palette.text, palette.logoTint);
    return scene;
}

} // namespace zarid::Story3
