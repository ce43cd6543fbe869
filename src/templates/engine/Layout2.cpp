#include "templates/engine/Layout2.hpp"

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid::Layout2 {

using namespace TemplateBlocks;

namespace {

// A stack of lines (no spacing) with its top-left at `topLeft`, each line at
// its natural width.
CardNode lineStack(const std::vector<std::string>& lines, QPointF topLeft, const QColor& color, const QString& role,
                   double width = 0) {
    CardTextStyle style;
    style.font = jetBrainsMono17();
    style.color = color;
    style.mode = width > 0 ? CardTextMode::widthOnly : CardTextMode::idealSize;
    std::vector<CardNode> nodes;
    double y = topLeft.y();
    for (const auto& line : lines) {
        CardNode n = textNode(QString::fromStdString(line), {topLeft.x(), y, width, 0}, style, role + "Line");
        y += n.textBlock.frame.height();
        nodes.push_back(std::move(n));
    }
    CardNode group = CardNode::group(QTransform(), std::move(nodes));
    group.role = role;
    return group;
}

} // namespace

CardScene build(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    CardScene scene;
    scene.canvas = {1080, 1350};
    scene.nodes.push_back(std::move(CardNode::fill({0, 0, 1080, 1350}, palette.background)).named("background"));
    scene.nodes.push_back(logo({547, 0, 485, 67}, palette.logoTint));
    if (ctx.recipeMatch) {
        // No line limit: a long name wraps within 367 and stays centred on
        // its 38-point frame.
        CardTextStyle nameStyle;
        nameStyle.font = interSemiBold38();
        nameStyle.color = palette.text;
        nameStyle.mode = CardTextMode::widthOnly;
        CardTextBlock name = layoutCardText(QString::fromStdString(ctx.recipeMatch->name), nameStyle, {51, 105, 367, 0});
        name.frame.moveCenter({51 + 367 / 2.0, 105 + 19});
        scene.nodes.push_back(std::move(CardNode::text(name)).named("recipeName"));
        scene.nodes.push_back(lineStack(templateMadeByLines(*ctx.recipeMatch), {51, 1108}, palette.text, "credit", 268));
    }
    scene.nodes.push_back(std::move(CardNode::photo({51, 188, 483, 723}, in.photo)).named("photo"));
    if (!ctx.slot2Image.isNull())
        scene.nodes.push_back(std::move(CardNode::photo({547, 188, 483, 723}, ctx.slot2Image)).named("slot2Photo"));
    if (auto lines = templateCameraBlockLines(ctx.metadata); !lines.empty())
        scene.nodes.push_back(lineStack(lines, {51, 933}, palette.text, "cameraBlock"));
    if (auto lines = templateExposureBlockLines(ctx.metadata); !lines.empty())
        scene.nodes.push_back(lineStack(lines, {418, 933}, palette.text, "exposureBlock"));
    if (!ctx.slot2Image.isNull())
        if (auto lines = templateExposureBlockLines(ctx.slot2Metadata); !lines.empty())
            scene.nodes.push_back(lineStack(lines, {914, 933}, palette.text, "slot2ExposureBlock"));
    scene.nodes.push_back(textNode(QStringLiteral("MADE WITH ZARID APP"), {51, 1283, 206, 22},
                                   lineStyle(jetBrainsMono17(), palette.text), "madeWithWatermark"));
    scene.nodes.push_back(textNode(QString::fromStdString(webAddressWatermark()), {690, 1283, 342, 22},
                                   lineStyle(jetBrainsMono17(), palette.text, CardTextAlign::trailing), "webWatermark"));
    return scene;
}

} // namespace zarid::Layout2
