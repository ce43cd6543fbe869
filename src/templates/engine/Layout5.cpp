/*
 * Builds the post card whose photo height depends on its settings box. The box is worked out from
 * the metadata first, since both the photo's lower edge and the two details columns are placed
 * from it. Without a box the photo is still drawn, and only the box and its columns are left out.
 */
#include "templates/engine/Layout5.hpp"

#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::Layout5 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    const auto box = CardGeometry::settingsBox(ctx.metadata);
    CardScene scene;
    scene.canvas = {1080, 1350};
    auto& nodes = scene.nodes;
    nodes.push_back(background(scene.canvas, palette.background));
    // The photo reaches 2 points under the box, which covers the seam.
    nodes.push_back(std::move(CardNode::photo({51, 142, 979, CardGeometry::photoBottom(box) - 140}, in.photo))
                        .named("photo"));
    nodes.push_back(logo({547, 0, 485, 67}, palette.logoTint));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, {47, 40, 367, 38}, palette.text));
        nodes.push_back(madeByLine(*ctx.recipeMatch, {50, 92, 633, 22}, palette.text));
    }
    // The fill has to come after the photo, to cover its last 2 points, and before the columns,
    // which are drawn on it. Both columns start 41 below the box's top, so they move with it.
    if (box) {
        nodes.push_back(std::move(CardNode::fill({50, box->top, 980, box->height},
                                                 themed(in.theme, Theme::black(), Theme::white(), Theme::black())))
                            .named("settingsBox"));
        nodes.push_back(detailsColumn(box->columns.first, in.theme, {94, box->top + 41}));
        nodes.push_back(detailsColumn(box->columns.second, in.theme, {566, box->top + 41}));
    }
    addWatermarks(nodes, 1283, 51, 688, palette.text);
    return scene;
}

} // namespace zarid::Layout5
