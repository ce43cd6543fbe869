/*
 * Builds two collage scenes that differ only in what lies over the middle of a shared four-photo
 * grid. filmRoll and camera each prepare a list of at most one overlay node and hand it to build,
 * which adds photos, watermarks and overlay in that order, so later nodes cover earlier ones. A
 * missing recipe match or body picture leaves the list empty and the plain grid remains.
 */
#include "templates/engine/Collages.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::Collage {

using namespace TemplateBlocks;

std::array<QRectF, 4> cellFrames(TemplateSize size) {
    const double half = canvasSize(size).height / 2;
    // Keep this order in step with the drawing order in build, as the overlaps depend on it. On a
    // canvas 1350 high, the top cells end at 677 and the bottom ones, drawn later, cover them from
    // 675.
    return {QRectF(0, 0, 542, half + 2), QRectF(540, 0, 540, half + 2), QRectF(0, half, 542, half),
            QRectF(540, half, 540, half)};
}

CardScene build(TemplateSize size, const CardInputs& in, std::vector<CardNode> overlay) {
    const auto& ctx = in.context;
    const CanvasSize canvas = canvasSize(size);
    CardScene scene;
    scene.canvas = {canvas.width, canvas.height};
    auto& nodes = scene.nodes;
    const auto frames = cellFrames(size);
    const auto cells = CardGeometry::cellImages(in.photo, ctx.slot2Image, ctx.slot3Image, ctx.slot4Image);
    for (int i = 0; i < 4; ++i)
        nodes.push_back(std::move(CardNode::photo(frames[i], cells[i])).named(QStringLiteral("cell%1").arg(i + 1)));
    addWatermarks(nodes, canvas.height - 43, 27, 711, Theme::white());
    for (CardNode& n : overlay) nodes.push_back(std::move(n));
    return scene;
}

QRectF filmRollFrame(TemplateSize size) {
    const bool post = size == TemplateSize::post;
    const double s = post ? kFilmRollPostScale : kFilmRollStoryScale;
    return centredAt({540, post ? 675.0 : 922.0}, {kFilmRollWidth * s, kFilmRollHeight * s});
}

CardScene filmRoll(TemplateSize size, const CardInputs& in) {
    std::vector<CardNode> overlay;
    if (in.context.recipeMatch) {
        // Scaled about the frame's corner: the same as about its centre.
        const double s = size == TemplateSize::post ? kFilmRollPostScale : kFilmRollStoryScale;
        // The qualifier is needed: inside this namespace a plain filmRoll would name the function
        // being defined, which hides the one from TemplateBlocks.
        overlay.push_back(TemplateBlocks::filmRoll(*in.context.recipeMatch, filmRollFrame(size).topLeft(), s));
    }
    return build(size, in, std::move(overlay));
}

QRectF cameraBodyFrame(TemplateSize size) {
    return size == TemplateSize::post ? centredAt({540, 675}, {429.25, 428.4}) : centredAt({540, 984}, {505, 504});
}

QRectF cameraBodyRect(TemplateSize size, int pixelWidth, int pixelHeight) {
    const QRectF frame = cameraBodyFrame(size);
    if (pixelWidth <= 0 || pixelHeight <= 0) return {};
    const double aspect = double(pixelWidth) / double(pixelHeight);
    QSizeF fitted = frame.size();
    // The side that would overflow is the one kept at the frame's size. In the post frame, a 1000
    // × 500 picture (aspect 2) keeps the width of 429.25 and becomes 214.625 high; a 500 × 1000
    // one keeps the height of 428.4 and becomes 214.2 wide.
    if (fitted.width() / fitted.height() > aspect) fitted.setWidth(fitted.height() * aspect);
    else fitted.setHeight(fitted.width() / aspect);
    return centredAt(frame.center(), fitted);
}

CardScene camera(TemplateSize size, const CardInputs& in) {
    std::vector<CardNode> overlay;
    const CardImage& body = in.context.cameraBodyImage;
    if (!body.isNull())
        overlay.push_back(std::move(CardNode::illustration(cameraBodyRect(size, body.width(), body.height()), body))
                              .named("cameraBody"));
    return build(size, in, std::move(overlay));
}

} // namespace zarid::Collage
