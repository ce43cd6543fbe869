/*
 * Builds the one-photo post card by adding text nodes to the scene that scaffold() starts with
 * background, photo and wordmark. The two helpers place the credit: build() measures the recipe
 * name, turns that width into a centre y, and leaves the credit out when there is none. Without a
 * recipe match neither name nor credit is added.
 */
#include "templates/engine/Layout1.hpp"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout1 {

using namespace TemplateBlocks;

double recipeNameWidth(const QString& name) {
    const QFont font = interSemiBold38();
    // Without the face itself the width is 0: the credit then always shows.
    if (QFontInfo(font).family() != font.family()) return 0;
    return cardTextWidth(name, font);
}

// The turned name starts at the photo's bottom edge, y 1235, and runs up for w points; then come a
// gap of 20 and half of the credit's 414-point frame, 207. A width of 350 gives 658, while 200
// would give 808 and is held at 712. If the photo frame in scaffold() moves, 1235 must follow.
std::optional<double> creditCentreY(double w) {
    if (w > kNameFrameWidth) return std::nullopt;
    return std::min(1235 - w - 20 - 207, 712.0);
}

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    CardScene scene = scaffold(in); // background, photo, wordmark
    const auto& ctx = in.context;
    if (auto exif = templateExifLine(ctx.metadata))
        scene.nodes.push_back(textNode(QString::fromStdString(*exif), centredAt({428, 1286}, {568, 22}),
                                       lineStyle(jetBrainsMono17(), palette.text), "exifLine"));
    scene.nodes.push_back(turnedTextNode(QString::fromUtf8(kMadeWithWatermark.data(), int(kMadeWithWatermark.size())),
                                         centredAt({993, 1132}, {206, 22}),
                                         lineStyle(jetBrainsMono17(), palette.text, CardTextAlign::center),
                                         "madeWithWatermark"));
    scene.nodes.push_back(turnedTextNode(QString::fromStdString(webAddressWatermark()), centredAt({993, 221}, {342, 22}),
                                         lineStyle(jetBrainsMono17(), palette.text, CardTextAlign::trailing),
                                         "webWatermark"));
    // Both nodes need the match.
    if (ctx.recipeMatch) {
        const QString name = QString::fromStdString(ctx.recipeMatch->name);
        scene.nodes.push_back(turnedTextNode(name, centredAt({75, 1051.5}, {kNameFrameWidth, 38}),
                                             lineStyle(interSemiBold38(), palette.text), "recipeName"));
        if (auto y = creditCentreY(recipeNameWidth(name)))
            scene.nodes.push_back(turnedTextNode(QString::fromStdString(templateMadeByLine(*ctx.recipeMatch)),
                                                 centredAt({85, *y}, {414, 22}),
                                                 lineStyle(jetBrainsMono17(), palette.text), "madeByLine"));
    }
    return scene;
}

} // namespace zarid::Layout1
