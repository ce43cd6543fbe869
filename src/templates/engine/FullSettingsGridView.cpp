/*
 * Measures and places the settings grid from the inside out: chips and headers first, then the
 * labels in the room they leave, then tiles, rows and the whole area. Each finished group carries
 * its size in `rect`, with its origin at (0, 0), and its parent reads that size to place it
 * through `transform`. row works in two passes, since no label width is known until all the fixed
 * parts of the row have been added up. Only labels give way when a row is too wide.
 */
#include "templates/engine/FullSettingsGridView.hpp"

#include <algorithm>
#include <numeric>

#include "templates/engine/CardPalette.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid::FullSettingsGridView {

namespace {

using namespace TemplateBlocks;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Replaces any transform the node had and leaves `rect` in the node's own coordinates, so its size
// can still be read after placing.
CardNode placed(CardNode node, QPointF at) {
    node.transform = QTransform::fromTranslate(at.x(), at.y());
    return node;
}

CardNode groupOf(std::vector<CardNode> children, QSizeF size, const QString& role) {
    CardNode g = CardNode::group(QTransform(), std::move(children));
    g.rect = {QPointF(0, 0), size};
    g.role = role;
    return g;
}

CardTextStyle headerStyle() {
    CardTextStyle s;
    s.font = jetBrainsMono17();
    s.color = Theme::accent();
    s.mode = CardTextMode::idealSize;
    s.upperCase = true;
    return s;
}

CardTextStyle labelStyle(bool giveWay) {
    CardTextStyle s;
    s.font = interRegular20();
    s.color = Theme::gray888888();
    s.lineLimit = 1;
    // A label with its full width uses idealSize, which never shrinks or cuts, so a tiny rounding
    // difference can't put "…" on text that fits. Only a label given less than its natural width
    // goes through shrinkToFit.
    if (giveWay) {
        s.mode = CardTextMode::shrinkToFit;
        s.minimumScale = kLabelMinimumScale;
    } else {
        s.mode = CardTextMode::idealSize;
    }
    return s;
}

// Shares `room` among labels of natural widths `natural`: labels narrower
// than an even share keep their width, the others split what is left.
std::vector<double> shareOut(const std::vector<double>& natural, double room) {
    std::vector<double> out = natural;
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    if (total <= room) return out;
    std::vector<std::size_t> order(natural.size());
    std::iota(order.begin(), order.end(), 0);
    // Going from narrow to wide means that a label which keeps its width can only raise the share
    // of the rest, so at the first one over the share all later ones are over it too. Widths 40,
    // 100 and 200 in a room of 240: the share is 80 and 40 stays, then 100 and 100 stays, and 200
    // gets the last 100.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return natural[a] < natural[b]; });
    // The room is negative when the fixed parts alone exceed the row; labels with any width then
    // get 0.
    double left = std::max(room, 0.0);
    std::size_t count = order.size();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const double share = left / double(count);
        const std::size_t i = order[k];
        if (natural[i] <= share) {
            left -= natural[i];
            --count;
            continue;
        }
        for (std::size_t j = k; j < order.size(); ++j) out[order[j]] = share;
        break;
    }
    return out;
}

// The narrowest label that can still show its cut: "…" at 70 %.
double minimumLabelWidth() {
    QFont f = interRegular20();
    // The same size that shrinkToFit reaches at its floor: 20 × 0.7 = 14 pixels, or 10.5 points.
    f.setPointSizeF(20 * kLabelMinimumScale * 72.0 / 96.0);
    return cardTextWidth(QStringLiteral("…"), f);
}

CardNode icon(const TemplateDetailsIcon& icon) {
    // A system symbol is smaller than its box, so centring leaves 3.3335 free on each side; other
    // icons fill the box.
    const double side = icon.kind == TemplateDetailsIcon::Kind::system ? kSymbolSize : kIconBox;
    const QRectF frame = centredAt({kIconBox / 2, kIconBox / 2}, {side, side});
    return std::move(CardNode::asset(frame, qs(icon.name), Theme::accent())).named("settingsIcon");
}

} // namespace

CardNode valueChip(const QString& text, TemplateTheme theme) {
    CardTextStyle style;
    style.font = cardFont(Theme::jetBrainsMono16point67());
    style.color = themed(theme, Theme::gray2F2F2F(), Theme::white(), Theme::white());
    style.mode = CardTextMode::idealSize;
    style.upperCase = true;
    CardNode label = textNode(text, {kChipPaddingX, kChipPaddingY, 0, 0}, style, "valueChipText");
    // The label has to be laid out first, because its frame takes the text's natural size and the
    // box is built around it. The size leaves the outline out, so a chip takes the same room in
    // every theme.
    const QSizeF size(label.textBlock.frame.width() + 2 * kChipPaddingX,
                      label.textBlock.frame.height() + 2 * kChipPaddingY);
    const QRectF box(QPointF(0, 0), size);
    CardNode back;
    if (theme == TemplateTheme::white) {
        back = CardNode::fill(box, Theme::white());
        back.radius = kChipRadius;
    } else {
        // The outline is centred on the box's edge: half of it lies outside.
        const double h = kChipOutline / 2;
        back = CardNode::stroke(box.adjusted(-h, -h, h, h), Theme::gray2F2F2F(), kChipOutline, kChipRadius + h);
    }
    back.role = QStringLiteral("valueChipBox");
    std::vector<CardNode> children;
    children.push_back(std::move(back));
    children.push_back(std::move(label));
    return groupOf(std::move(children), size, QStringLiteral("valueChip"));
}

CardNode row(const FullSettingsRow& row, TemplateTheme theme, double maxWidth) {
    const QFont labelFont = interRegular20();
    const double labelHeight = cardLineHeight(labelFont, false);
    // The fixed parts first: headers, icons, chips and the spacing.
    struct Piece {
        CardNode header;       // headers
        CardNode chip;         // tiles
        double labelNatural = 0;
        bool isTile = false;
    };
    std::vector<Piece> pieces;
    double fixed = 0;
    std::vector<double> naturals;
    for (const auto& element : row.elements) {
        Piece p;
        if (const auto* h = std::get_if<FullSettingsGroupHeader>(&element)) {
            p.header = textNode(qs(h->text), {}, headerStyle(), "groupHeader");
            fixed += p.header.textBlock.frame.width();
        } else {
            const auto& t = std::get<FullSettingsTile>(element);
            p.isTile = true;
            p.chip = valueChip(qs(t.value), theme);
            p.labelNatural = cardTextWidth(qs(t.label), labelFont);
            naturals.push_back(p.labelNatural);
            // Everything in a tile but its label: the icon box, the spacing on both sides of the
            // label, and the chip. With a chip 60 wide that is 26.667 + 10 + 60 = 96.667.
            fixed += kIconBox + 2 * kTileSpacing + p.chip.rect.width();
        }
        pieces.push_back(std::move(p));
    }
    if (!pieces.empty()) fixed += kElementSpacing * double(pieces.size() - 1);
    // `naturals` holds tiles only, in row order, and labelIndex below walks the result in the same
    // order. Two such tiles and a header 100 wide make 333.334 with their two gaps, which leaves
    // the labels 578.666 of 912.
    const std::vector<double> labelWidths = shareOut(naturals, maxWidth - fixed);

    // Then the height: the tallest element; everything centred on it.
    double height = 0;
    for (const auto& p : pieces)
        height = std::max(height, p.isTile ? std::max({kIconBox, labelHeight, p.chip.rect.height()})
                                           : p.header.textBlock.frame.height());

    std::vector<CardNode> nodes;
    double x = 0;
    std::size_t labelIndex = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (i > 0) x += kElementSpacing;
        if (!p.isTile) {
            const double w = p.header.textBlock.frame.width(), h = p.header.textBlock.frame.height();
            // Headers are moved by their text frame rather than by a transform, so `rect` has to
            // be set again to match.
            p.header.textBlock.frame.moveTopLeft({x, (height - h) / 2});
            p.header.rect = p.header.textBlock.frame;
            nodes.push_back(std::move(p.header));
            x += w;
            continue;
        }
        // `pieces` has one entry for each element, so the same index finds the tile's icon and
        // label text.
        const auto& t = std::get<FullSettingsTile>(row.elements[i]);
        const double tileHeight = std::max({kIconBox, labelHeight, p.chip.rect.height()});
        const double labelWidth = labelWidths[labelIndex++];
        // An exact comparison works here, because shareOut returns labels that keep their width as
        // unchanged copies.
        const bool giveWay = labelWidth < p.labelNatural;
        // Chips wider than the row leave a label no room, not even for "…".
        const QString labelText = giveWay && labelWidth < minimumLabelWidth() ? QString() : qs(t.label);
        std::vector<CardNode> tile;
        tile.push_back(placed(groupOf({icon(t.icon)}, {kIconBox, kIconBox}, "settingsIconBox"),
                              {0, (tileHeight - kIconBox) / 2}));
        const double labelX = kIconBox + kTileSpacing;
        CardNode label = textNode(labelText, {labelX, (tileHeight - labelHeight) / 2, labelWidth, labelHeight},
                                  labelStyle(giveWay), "settingsLabel");
        // An uncut label keeps the frame it was measured with.
        label.textBlock.frame = {labelX, (tileHeight - labelHeight) / 2, labelWidth, labelHeight};
        label.rect = label.textBlock.frame;
        tile.push_back(std::move(label));
        const double chipX = labelX + labelWidth + kTileSpacing;
        const QSizeF chipSize = p.chip.rect.size();
        tile.push_back(placed(std::move(p.chip), {chipX, (tileHeight - chipSize.height()) / 2}));
        const double tileWidth = chipX + chipSize.width();
        nodes.push_back(placed(groupOf(std::move(tile), {tileWidth, tileHeight}, "settingsTile"),
                               {x, (height - tileHeight) / 2}));
        // Gaps are added before an element, never after, so x ends as the row's exact width.
        x += tileWidth;
    }
    return groupOf(std::move(nodes), {x, height}, QStringLiteral("settingsRow"));
}

CardNode area(const std::vector<FullSettingsRow>& rows, TemplateTheme theme, QPointF topLeft, double maxWidth) {
    std::vector<CardNode> nodes;
    double y = 0, width = 0;
    for (const auto& r : rows) {
        if (r.elements.empty()) continue;
        // Testing `nodes` rather than the row's index keeps skipped rows from adding a gap. Two
        // rows 30 high land at 0 and 52, and the area is 82 high.
        if (!nodes.empty()) y += kRowSpacing;
        CardNode n = row(r, theme, maxWidth);
        const QSizeF size = n.rect.size();
        nodes.push_back(placed(std::move(n), {0, y}));
        y += size.height();
        width = std::max(width, size.width());
    }
    CardNode g = groupOf(std::move(nodes), {width, y}, QStringLiteral("settingsArea"));
    g.transform = QTransform::fromTranslate(topLeft.x(), topLeft.y());
    return g;
}

} // namespace zarid::FullSettingsGridView
