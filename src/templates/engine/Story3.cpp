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
    CardScene scene;
    scene.canvas = {1080, 1920};
    auto& nodes = scene.nodes;
    nodes.push_back(background(scene.canvas, palette.background));
    nodes.push_back(std::move(CardNode::fill({540, 224, 490, 1159},
                                             themed(t, Theme::black(), Theme::grayEEEEEE(), Theme::black())))
                        .named("sidePanel"));
    if (columns)
        addSettingsPanel(nodes, *columns, t, {50, split, 980, CardGeometry::kTallStoryPanelBottom - split},
                         themed(t, Theme::gray232323(), Theme::white(), Theme::gray232323()));
    // The photo ends 2 points inside the settings panel.
    nodes.push_back(std::move(CardNode::photo({50, 224, 711, split - 222}, in.photo)).named("photo"));
    if (ctx.recipeMatch) {
        const auto& match = *ctx.recipeMatch;
        CardTextStyle caption;
        caption.font = jetBrainsMono17();
        caption.color = themed(t, Theme::whiteAlpha50(), Theme::gray191919(), Theme::whiteAlpha50());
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
        nodes.push_back(recipeNameLine(match, {51, 125, 367, 38}, palette.text));
        nodes.push_back(madeByLine(match, {51, 179, 414, 22}, palette.text));
        nodes.push_back(filmRoll(match, {707, split - 276}, kFilmRollScale));
    }
    addWatermarks(nodes, 1773, 51, 688, palette.text);
    nodes.push_back(std::move(logo({540, 0, 485, 67}, palette.logoTint)).named("wordmark"));
    return scene;
}

} // namespace zarid::Story3
