/*
 * Builds the nodes of a card and answers questions about the finished tree. The factories set just
 * the fields their kind needs and leave the rest at their defaults. Searches and bounds share one
 * depth-first walk that carries the combined transform of the enclosing groups and stops as soon
 * as a visitor returns true.
 */
#include "templates/engine/CardScene.hpp"

#include <algorithm>
#include <functional>

namespace zarid {

CardNode CardNode::fill(const QRectF& rect, const QColor& color) {
    CardNode n;
    n.kind = Kind::fill;
    n.rect = rect;
    n.color = color;
    return n;
}

CardNode CardNode::photo(const QRectF& rect, const CardImage& image) {
    CardNode n;
    n.kind = Kind::photo;
    n.rect = rect;
    n.image = image;
    return n;
}

CardNode CardNode::illustration(const QRectF& rect, const CardImage& image) {
    CardNode n = photo(rect, image);
    n.kind = Kind::illustration;
    return n;
}

CardNode CardNode::asset(const QRectF& rect, const QString& name, const QColor& color) {
    CardNode n;
    n.kind = Kind::asset;
    n.rect = rect;
    n.assetName = name;
    n.color = color;
    return n;
}

CardNode CardNode::gradientAsset(const QRectF& rect, const QString& name, const QColor& top, const QColor& bottom) {
    CardNode n;
    n.kind = Kind::gradientAsset;
    n.rect = rect;
    n.assetName = name;
    n.color = top;
    n.color2 = bottom;
    return n;
}

CardNode CardNode::text(const CardTextBlock& block) {
    CardNode n;
    n.kind = Kind::text;
    n.rect = block.frame;
    n.textBlock = block;
    n.color = block.color;
    return n;
}

CardNode CardNode::stroke(const QRectF& rect, const QColor& color, double lineWidth, double radius) {
    CardNode n;
    n.kind = Kind::stroke;
    n.rect = rect;
    n.color = color;
    n.lineWidth = lineWidth;
    n.radius = radius;
    return n;
}

CardNode CardNode::group(const QTransform& transform, std::vector<CardNode> children) {
    CardNode n;
    n.kind = Kind::group;
    n.transform = transform;
    n.children = std::move(children);
    QRectF bounds;
    // A group's rect is in its children's coordinates, before its own transform, so a nested
    // group's rect is mapped once to reach this level.
    for (const auto& c : n.children) bounds = bounds.united(c.kind == Kind::group ? c.transform.mapRect(c.rect) : c.rect);
    n.rect = bounds;
    return n;
}

CardNode CardNode::turned(const QRectF& frame, double degrees, std::vector<CardNode> children) {
    const QPointF c = frame.center();
    QTransform t;
    // Qt applies the last call first: points move so that the centre is at the origin, turn, then
    // move back.
    t.translate(c.x(), c.y());
    t.rotate(degrees);
    t.translate(-c.x(), -c.y());
    CardNode n = group(t, std::move(children));
    // Replaces the union of the children, so the group's bounds follow the frame even if children
    // are smaller or stick out.
    n.rect = frame;
    return n;
}

namespace {

template <class Visit>
bool walk(const std::vector<CardNode>& nodes, const QTransform& t, Visit&& visit) {
    for (const auto& n : nodes) {
        if (visit(n, t)) return true;
        // In Qt's order the left factor applies first: the group's own transform, then those
        // around it. The visitor gets the transform without the node's own.
        if (n.kind == CardNode::Kind::group && walk(n.children, n.transform * t, visit)) return true;
    }
    return false;
}

} // namespace

// The pointer refers into this scene's nodes and is valid only while they stay unchanged.
const CardNode* CardScene::find(const QString& role) const {
    const CardNode* found = nullptr;
    walk(nodes, QTransform(), [&](const CardNode& n, const QTransform&) {
        if (n.role == role) found = &n;
        return found != nullptr;
    });
    return found;
}

std::vector<const CardNode*> CardScene::findAll(const QString& role) const {
    std::vector<const CardNode*> out;
    walk(nodes, QTransform(), [&](const CardNode& n, const QTransform&) {
        if (n.role == role) out.push_back(&n);
        return false;
    });
    return out;
}

QRectF CardScene::canvasBounds(const CardNode& node) const {
    QRectF bounds;
    walk(nodes, QTransform(), [&](const CardNode& n, const QTransform& t) {
        // Compared by address, so the node must be one from this scene; a copy finds no match and
        // gives an empty rectangle.
        if (&n != &node) return false;
        bounds = n.kind == CardNode::Kind::group ? (n.transform * t).mapRect(n.rect) : t.mapRect(n.rect);
        return true;
    });
    return bounds;
}

CardFit fitCard(const QSizeF& canvas, const QSizeF& available) {
    if (canvas.isEmpty() || available.width() <= 0 || available.height() <= 0) return {};
    // The tighter direction decides: 1080 × 1920 in 540 × 540 gives min(0.5, 0.28125), so the card
    // is 303.75 × 540.
    const double s = std::min(available.width() / canvas.width(), available.height() / canvas.height());
    return {QSizeF(canvas.width() * s, canvas.height() * s), s};
}

} // namespace zarid
