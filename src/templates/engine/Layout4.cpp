/*
 * Builds the four-photo post card: the cells first, then the turned wordmark and watermarks in the
 * margins, and last the film-roll strip. The strip must follow the cells, because it lies over
 * them and is left out without a recipe match.
 */
#include "templates/engine/Layout4.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout4 {

using namespace TemplateBlocks;

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene = blankCard({1080, 1350}, palette.background);
    auto& nodes = scene.nodes;
    const auto cells = CardGeometry::cellImages(in.photo, ctx.slot2Image, ctx.slot3Image, ctx.slot4Image);
    // Cell 1 ends at 141 + 419 = 560 and cell 2 starts at 558, so the later cell covers the seam.
    // Change kCells only with that overlap kept.
    for (int i = 0; i < 4; ++i)
        nodes.push_back(namedPhoto({kCells[i][0], kCells[i][1], kCells[i][2], kCells[i][3]}, cells[i],
                                   QStringLiteral("cell%1").arg(i + 1)));
    nodes.push_back(turnedLogo({33.5, 292.5}, palette.logoTint));
    nodes.push_back(turnedMonoLine(QString::fromStdString(webAddressWatermark()), {1031, 221}, {342, 22}, palette.text,
                                   CardTextAlign::trailing, "webWatermark"));
    nodes.push_back(turnedMonoLine(QString::fromUtf8(kMadeWithWatermark.data(), int(kMadeWithWatermark.size())),
                                   {1031, 1197}, {206, 22}, palette.text, CardTextAlign::center, "madeWithWatermark"));
    if (ctx.recipeMatch) nodes.push_back(filmRoll(*ctx.recipeMatch, {371.51, 506}));
    return scene;
}

} // namespace zarid::Layout4
