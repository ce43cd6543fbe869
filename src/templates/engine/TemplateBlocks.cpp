/*
 * Holds the building blocks that the card builders share: fonts and styles, single nodes, and
 * larger groups such as the film roll and the settings columns. The functions keep no state; they
 * return a node or add nodes to the caller's list, whose order is the drawing order. Text is laid
 * out as its node is made, and the stacked blocks use the measured height to place what comes
 * next. Roles give the nodes names.
 */
#include "templates/engine/TemplateBlocks.hpp"

#include <algorithm>

#include "templates/TemplateTexts.hpp"
#include "templates/engine/CardPalette.hpp"
#include "ui/Theme.hpp"

namespace zarid::TemplateBlocks {

QFont interSemiBold38() { return cardFont(Theme::interSemiBold38()); }
QFont interSemiBold28() { return cardFont(Theme::interSemiBold28()); }
QFont interRegular20() { return cardFont(Theme::interRegular20()); }
QFont jetBrainsMono17() { return cardFont(Theme::jetBrainsMono17()); }

// Turned frames are given by their centre because a turn about it leaves it in place. Centre (540,
// 642.5) with size 792 × 1185 gives the top-left corner (144, 50).
QRectF centredAt(QPointF c, QSizeF s) { return {c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()}; }

// Text in this style never wraps; the frame stays as given, so the position does not depend on the
// text's length.
CardTextStyle lineStyle(const QFont& font, const QColor& color, CardTextAlign align) {
    CardTextStyle s;
    s.font = font;
    s.color = color;
    s.mode = CardTextMode::fixedFrame;
    s.align = align;
    s.lineLimit = 1;
    return s;
}

CardNode textNode(const QString& text, const QRectF& frame, const CardTextStyle& style, const QString& role) {
    CardNode n = CardNode::text(layoutCardText(text, style, frame));
    n.role = role;
    return n;
}

// The frame is the one before the turn. Centre (993, 221) with size 342 × 22 ends up covering x
// 982 to 1004 and y 50 to 392. The text then reads upwards, so leading text starts at the bottom
// and trailing text ends at the top. The outer node carries the role, the inner one the role with
// "Text" added.
CardNode turnedTextNode(const QString& text, const QRectF& frame, const CardTextStyle& style, const QString& role) {
    CardNode n = CardNode::turned(frame, -90, {textNode(text, frame, style, role + QStringLiteral("Text"))});
    n.role = role;
    return n;
}

// Stacks the lines without gaps, each one placed under the measured height of the one before, so a
// wrapped line pushes the rest down. The nodes already have card coordinates, which is why the
// group's transform is the identity.
CardNode lineStack(const std::vector<std::string>& lines, QPointF topLeft, const QColor& color, const QString& role,
                   double width, CardTextAlign align) {
    CardTextStyle style;
    style.font = jetBrainsMono17();
    style.color = color;
    style.align = align;
    // A positive width makes long lines wrap and gives the alignment an edge to work from;
    // otherwise a line takes its own natural width.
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

CardNode recipeNameLine(const TemplateRecipeMatch& match, const QRectF& frame, const QColor& color) {
    return textNode(QString::fromStdString(match.name), frame, lineStyle(interSemiBold38(), color), "recipeName");
}

CardNode madeByLine(const TemplateRecipeMatch& match, const QRectF& frame, const QColor& color) {
    return textNode(QString::fromStdString(templateMadeByLine(match)), frame, lineStyle(jetBrainsMono17(), color),
                    "madeByLine");
}

// The web address is aligned to its frame's right edge, so its end stays at webX + 342 whatever
// its length: 688 gives 1030.
void addWatermarks(std::vector<CardNode>& nodes, double y, double madeWithX, double webX, const QColor& color) {
    nodes.push_back(textNode(QString::fromUtf8(kMadeWithWatermark.data(), int(kMadeWithWatermark.size())),
                             {madeWithX, y, 206, 22}, lineStyle(jetBrainsMono17(), color), "madeWithWatermark"));
    nodes.push_back(textNode(QString::fromStdString(webAddressWatermark()), {webX, y, 342, 22},
                             lineStyle(jetBrainsMono17(), color, CardTextAlign::trailing), "webWatermark"));
}

// A missing description and one of blanks only both come back empty, so callers need a single
// isEmpty() test.
QString trimmedDescription(const TemplateRecipeMatch& match) {
    return match.description ? QString::fromStdString(*match.description).trimmed() : QString();
}

// The caller picks the mode: widthOnly lets the text grow downwards, fixedFrame cuts it to its
// box.
CardTextStyle descriptionStyle(CardTextMode mode) {
    CardTextStyle style;
    style.font = interRegular20();
    style.color = Theme::gray888888();
    style.mode = mode;
    return style;
}

// The size is that of the lying wordmark. Centred at (33.5, 292.5) and turned, it covers x 0 to 67
// and y 50 to 535.
CardNode turnedLogo(QPointF centre, const QColor& color) {
    const QRectF frame = centredAt(centre, {485, 67});
    return std::move(CardNode::turned(frame, -90, {logo(frame, color)})).named("wordmark");
}

CardNode background(const QSizeF& canvas, const QColor& color) {
    return std::move(CardNode::fill({QPointF(0, 0), canvas}, color)).named("background");
}

CardNode logo(const QRectF& frame, const QColor& color) {
    return std::move(CardNode::asset(frame, QStringLiteral("zlogo-wordmark"), color)).named(QStringLiteral("logo"));
}

// The photo covers x 144 to 936 and y 50 to 1235. Layout1 counts its credit position from that
// lower edge, so the two must change together.
CardScene scaffold(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    CardScene scene;
    scene.canvas = {1080, 1350};
    scene.nodes.push_back(background(scene.canvas, palette.background));
    scene.nodes.push_back(std::move(CardNode::photo(centredAt({540, 642.5}, {792, 1185}), in.photo)).named("photo"));
    scene.nodes.push_back(turnedLogo({33.5, 292.5}, palette.logoTint));
    return scene;
}

// The photo frame has the same numbers as Story1::kPlacement.
CardScene storyScaffold(const CardInputs& in) {
    const CardPalette palette = CardPalette::of(in.theme);
    CardScene scene;
    scene.canvas = {1080, 1920};
    scene.nodes.push_back(background(scene.canvas, palette.background));
    scene.nodes.push_back(std::move(CardNode::photo(centredAt({540, 960}, {984, 1472}), in.photo)).named("photo"));
    scene.nodes.push_back(std::move(logo(centredAt(kStoryWordmarkCentre, {485, 67}), palette.logoTint)).named("wordmark"));
    return scene;
}

// Lays the strip out at its full size from its own origin; only the group's transform places and
// scales it, so the inner numbers hold for any card. The strip image goes first, as the texts and
// the wordmark lie on it. The colours take no account of the theme.
CardNode filmRoll(const TemplateRecipeMatch& match, QPointF topLeft, double scale) {
    std::vector<CardNode> nodes;
    nodes.push_back(std::move(CardNode::asset({0, 0, kFilmRollWidth, kFilmRollHeight}, QStringLiteral("template-film-roll"),
                                              Theme::grayEEEEEE()))
                        .named("filmRollStrip"));
    // The name wraps within 238.378 and stays centred at y 131.14.
    CardTextStyle nameStyle;
    nameStyle.font = interSemiBold28();
    nameStyle.color = Theme::gray191919();
    nameStyle.mode = CardTextMode::widthOnly;
    nameStyle.tightLeading = true;
    CardTextBlock name = layoutCardText(QString::fromStdString(match.name), nameStyle, {0, 0, 238.378, 0});
    name.frame.moveCenter({197.029, 131.14});
    nodes.push_back(std::move(CardNode::text(name)).named("filmRollName"));
    CardTextStyle madeBy;
    madeBy.font = jetBrainsMono17();
    madeBy.color = QColor(0x72, 0x4E, 0x17);
    madeBy.mode = CardTextMode::widthOnly;
    madeBy.tightLeading = true;
    nodes.push_back(textNode(QString::fromStdString(templateMadeByLine(match)), {91.08, 179.51, 212.838, 0}, madeBy,
                             "filmRollMadeBy"));
    const auto amber = Theme::amberGradient();
    CardNode mark = CardNode::gradientAsset({81.44, 239.07, 219.03, 27.94}, QStringLiteral("zlogo-wordmark"), amber.top,
                                            amber.bottom);
    mark.opacity = 0.8;
    nodes.push_back(std::move(mark).named("filmRollWordmark"));
    QTransform t;
    // The translation is set before the scale so that topLeft itself is not scaled. With topLeft
    // (589, 836) and scale 0.5715, the name's centre (197.029, 131.14) lands at about (701.6,
    // 910.9).
    t.translate(topLeft.x(), topLeft.y());
    t.scale(scale, scale);
    CardNode group = CardNode::group(t, std::move(nodes));
    // The rectangle is in the strip's own unscaled coordinates, like the nodes inside.
    group.rect = {0, 0, kFilmRollWidth, kFilmRollHeight};
    group.role = QStringLiteral("filmRoll");
    return group;
}

// Builds headings and rows from y 0 downwards, with y as the running top edge, and moves the whole
// group to topLeft at the end. The final y is the column's full height, handed out through height
// when that is not null; addSettingsPanel() needs it to centre the columns.
CardNode detailsColumn(const std::vector<TemplateDetailsSection>& sections, TemplateTheme theme, QPointF topLeft,
                       double* height) {
    const DetailsColumnPalette palette = DetailsColumnPalette::of(theme);
    std::vector<CardNode> nodes;
    double y = 0;
    constexpr double iconBox = 26.67, iconSize = 23.33, gap = 11.67, labelWidth = 200;
    // The chips start at 26.67 + 11.67 + 200 + 11.67 = 250.01, after the icon and label, and may
    // use the rest of the column.
    constexpr double padX = 8.33, padY = 3.33, chipLeft = iconBox + gap + labelWidth + gap;
    constexpr double chipRoom = kDetailsColumnWidth - chipLeft;
    for (std::size_t si = 0; si < sections.size(); ++si) {
        const auto& section = sections[si];
        // Gaps go before a section or row, except the first, so the measured height has no empty
        // space at its end.
        if (si > 0) y += 50;
        CardTextStyle heading;
        heading.font = jetBrainsMono17();
        heading.color = palette.heading;
        heading.mode = CardTextMode::widthOnly;
        heading.upperCase = true;
        CardNode head = textNode(QString::fromStdString(section.label), {0, y, kDetailsColumnWidth, 0}, heading,
                                 "detailsHeading");
        y += head.textBlock.frame.height() + 16.67;
        nodes.push_back(std::move(head));
        for (std::size_t ri = 0; ri < section.rows.size(); ++ri) {
            const auto& row = section.rows[ri];
            if (ri > 0) y += 10;
            const QRectF iconFrame = centredAt({iconBox / 2, y + iconBox / 2}, {iconSize, iconSize});
            nodes.push_back(std::move(CardNode::asset(iconFrame, QString::fromStdString(row.icon.name), palette.icon))
                                .named("detailsIcon"));
            CardTextStyle label = lineStyle(interRegular20(), palette.label);
            nodes.push_back(textNode(QString::fromStdString(row.label), {iconBox + gap, y, labelWidth, iconBox}, label,
                                     "detailsLabel"));
            CardTextStyle value;
            value.font = jetBrainsMono17();
            value.color = palette.value;
            value.mode = CardTextMode::widthOnly;
            value.upperCase = true;
            // A row without a value keeps its place and shows a dash.
            const QString valueText = row.value ? QString::fromStdString(*row.value) : QStringLiteral("—");
            // The value is drawn in capitals, so it is measured in capitals; otherwise the chip
            // might not fit its text.
            const double natural = cardTextWidth(valueText.toUpper(), value.font);
            // A short value gets a chip of its own width. A longer one is held to the room left
            // between the paddings and wraps there.
            const double textWidth = std::min(natural, chipRoom - 2 * padX);
            // The floor of 1 keeps the layout width above zero for an empty value; the chip itself
            // uses the unfloored width.
            CardNode valueNode = textNode(valueText, {chipLeft + padX, y + padY, std::max(textWidth, 1.0), 0}, value,
                                          "detailsValue");
            const double chipHeight = valueNode.textBlock.frame.height() + 2 * padY;
            nodes.push_back(std::move(CardNode::stroke({chipLeft, y, textWidth + 2 * padX, chipHeight}, palette.outline,
                                                       1.67, 2))
                                .named("detailsChip"));
            nodes.push_back(std::move(valueNode));
            // The next row starts below the taller of icon and chip. A value 44 high makes a chip
            // of 44 + 2 × 3.33 = 50.66, so y grows by that and not by 26.67.
            y += std::max(iconBox, chipHeight);
        }
    }
    if (height) *height = y;
    QTransform t;
    t.translate(topLeft.x(), topLeft.y());
    CardNode group = CardNode::group(t, std::move(nodes));
    group.rect = {0, 0, kDetailsColumnWidth, y};
    group.role = QStringLiteral("detailsColumn");
    return group;
}

} // namespace zarid::TemplateBlocks

namespace zarid::TemplateBlocks {

// Centres the taller column in the panel and starts the other at the same top. In a panel 400 high
// at y 1000, columns of 250 and 300 both start at 1000 + (400 - 300) / 2 = 1050.
void addSettingsPanel(std::vector<CardNode>& nodes, const TemplateDetailsSection::Columns& columns,
                      TemplateTheme theme, const QRectF& panel, const QColor& fill) {
    nodes.push_back(std::move(CardNode::fill(panel, fill)).named("settingsPanel"));
    double leftHeight = 0, rightHeight = 0;
    // The columns are built at the origin first, because the top edge depends on both heights.
    // Their transforms are replaced below, once it is known.
    CardNode left = detailsColumn(columns.first, theme, {}, &leftHeight);
    CardNode right = detailsColumn(columns.second, theme, {}, &rightHeight);
    const double top = panel.top() + (panel.height() - std::max(leftHeight, rightHeight)) / 2;
    const double x = panel.left() + 44;
    left.transform = QTransform::fromTranslate(x, top);
    right.transform = QTransform::fromTranslate(x + kDetailsColumnWidth + 87, top);
    nodes.push_back(std::move(left));
    nodes.push_back(std::move(right));
}

CardScene blankCard(QSizeF canvas, const QColor& background) {
    CardScene scene;
    scene.canvas = canvas;
    // The name is qualified because the colour parameter hides the function background() here.
    scene.nodes.push_back(TemplateBlocks::background(scene.canvas, background));
    return scene;
}

CardNode accentBlock(const QRectF& frame, TemplateTheme theme, const QString& role) {
    return std::move(CardNode::fill(frame, themed(theme, Theme::black(), Theme::grayEEEEEE(), Theme::black())))
        .named(role);
}

// Without columns not even the fill is added, so a caller may pass an empty optional.
void addStorySettingsPanel(std::vector<CardNode>& nodes,
                           const std::optional<TemplateDetailsSection::Columns>& columns, TemplateTheme theme,
                           const QRectF& panel) {
    if (columns)
        addSettingsPanel(nodes, *columns, theme, panel,
                         themed(theme, Theme::gray232323(), Theme::white(), Theme::gray232323()));
}

QColor storyCaptionColor(TemplateTheme theme) {
    return themed(theme, Theme::whiteAlpha50(), Theme::gray191919(), Theme::whiteAlpha50());
}

// The made-by line starts 54 below the name's top, which leaves 16 under its 38-point frame: a
// title at y 125 puts it at 179.
void addStoryTitle(std::vector<CardNode>& nodes, const TemplateRecipeMatch& match, QPointF topLeft,
                   const QColor& color) {
    nodes.push_back(recipeNameLine(match, {topLeft.x(), topLeft.y(), 367, 38}, color));
    nodes.push_back(madeByLine(match, {topLeft.x(), topLeft.y() + 54, 414, 22}, color));
}

// Only the watermarks follow the given y; the wordmark stays at the card's top edge.
void addStoryFoot(std::vector<CardNode>& nodes, double watermarkY, const QColor& textColor, const QColor& logoTint) {
    addWatermarks(nodes, watermarkY, 51, 688, textColor);
    nodes.push_back(std::move(logo({540, 0, 485, 67}, logoTint)).named("wordmark"));
}

CardNode namedPhoto(const QRectF& frame, const CardImage& image, const QString& role) {
    return std::move(CardNode::photo(frame, image)).named(role);
}

// The fixed width of 268 is what trailing lines align to, so their right edge is topLeft.x() +
// 268.
CardNode creditStack(const TemplateRecipeMatch& match, QPointF topLeft, const QColor& color, CardTextAlign align) {
    return lineStack(templateMadeByLines(match), topLeft, color, "credit", 268, align);
}

// The size is again the one before the turn: its width is the length along the card's height.
CardNode turnedMonoLine(const QString& text, QPointF centre, QSizeF size, const QColor& color, CardTextAlign align,
                        const QString& role) {
    return turnedTextNode(text, centredAt(centre, size), lineStyle(jetBrainsMono17(), color, align), role);
}

} // namespace zarid::TemplateBlocks
