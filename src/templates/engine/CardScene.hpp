#pragma once
// A card as data: what a layout builder returns and CardPainter draws. All
// geometry is in design points of the card's canvas (origin top-left, y
// down). Nodes are drawn in order, the first lowest.
//
// Kinds:
// - fill: `rect` filled with `color` (corners rounded by `radius` when set).
// - photo: `image` filling `rect` at its own aspect ratio, centred, the
//   overflow cropped equally on both sides, clipped without antialiasing.
// - illustration: `image` drawn whole into `rect` (its transparency kept);
//   builders give it a rect of the picture's own aspect ratio.
// - asset: a single-colour icon or artwork of the icon table, fitted into
//   `rect` keeping its aspect ratio, centred, tinted `color`.
// - gradientAsset: the same artwork used as a mask over a top-to-bottom
//   gradient from `color` to `color2`.
// - text: a laid-out CardTextBlock.
// - stroke: the outline of `rect` (corner `radius`) stroked `lineWidth` wide.
// - group: `children` drawn under `transform` (a turn or scale about a point).
// Every node carries an `opacity`.
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <vector>

#include "templates/engine/CardImage.hpp"
#include "templates/engine/CardText.hpp"

namespace zarid {

struct CardNode {
    enum class Kind { fill, photo, illustration, asset, gradientAsset, text, stroke, group };
    Kind kind = Kind::fill;
    QRectF rect;
    QColor color;
    QColor color2;
    double opacity = 1;
    double radius = 0;
    double lineWidth = 1;
    CardImage image;
    QString assetName;
    CardTextBlock textBlock;
    QTransform transform;
    std::vector<CardNode> children;
    // A name for tests and debugging ("photo", "exifLine", …); not drawn.
    QString role;

    static CardNode fill(const QRectF& rect, const QColor& color);
    static CardNode photo(const QRectF& rect, const CardImage& image);
    static CardNode illustration(const QRectF& rect, const CardImage& image);
    static CardNode asset(const QRectF& rect, const QString& name, const QColor& color);
    static CardNode gradientAsset(const QRectF& rect, const QString& name, const QColor& top, const QColor& bottom);
    static CardNode text(const CardTextBlock& block);
    static CardNode stroke(const QRectF& rect, const QColor& color, double lineWidth, double radius = 0);
    static CardNode group(const QTransform& transform, std::vector<CardNode> children);
    // A group turned by `degrees` (negative: counter-clockwise) about the
    // centre of `frame`; the children are placed in the unturned frame.
    static CardNode turned(const QRectF& frame, double degrees, std::vector<CardNode> children);

    CardNode&& named(const QString& name) && {
        role = name;
        return std::move(*this);
    }
};

struct CardScene {
    QSizeF canvas;
    std::vector<CardNode> nodes;

    // The first node with this role, searched depth first (nullptr when none).
    const CardNode* find(const QString& role) const;
    // Every node with this role, depth first.
    std::vector<const CardNode*> findAll(const QString& role) const;
    // The node's bounds on the canvas (its frame under every enclosing group).
    QRectF canvasBounds(const CardNode& node) const;
};

// Where a card of `canvas` sits in `available` space: the largest rectangle
// of the canvas's aspect ratio that fits, at the top-left, and its scale.
struct CardFit {
    QSizeF size;
    double scale = 1;
};
CardFit fitCard(const QSizeF& canvas, const QSizeF& available);

} // namespace zarid
