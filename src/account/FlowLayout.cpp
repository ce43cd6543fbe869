/*
 * Stacks child items into wrapped rows during Qt's polish step. A change of spacing, children,
 * their implicit sizes or visibility, or the layout's width only requests a polish, so several
 * changes before a frame cost one pass. That pass, updatePolish, collects the visible children,
 * derives the implicit size and then moves the children. Measuring and placing both get their rows
 * from computeRows, so for the same sizes, width and spacing they break at the same children.
 */
#include "account/FlowLayout.hpp"

#include <limits>

namespace zarid {

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(qreal spacing) {
    // The 1 is added because qFuzzyCompare is unreliable when one side is 0, which is the initial
    // spacing.
    if (qFuzzyCompare(spacing + 1, spacing_ + 1)) return;
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

QList<FlowLayout::Row> FlowLayout::computeRows(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing) {
    QList<Row> rows;
    Row open;
    for (int i = 0; i < sizes.size(); ++i) {
        const qreal w = sizes[i].width();
        const qreal h = sizes[i].height();
        const qreal candidate = open.indices.isEmpty() ? w : open.width + spacing + w;
        // With widths 40, 40, 40, spacing 10 and maxWidth 100, the candidates are 40, 90 and 140,
        // so the third child starts a new row. An exact fit stays. The check for an empty row
        // keeps an overwide first child from closing a row with nothing in it.
        if (candidate > maxWidth && !open.indices.isEmpty()) {
            rows.append(open);
            open = Row{{i}, w, h};
            continue;
        }
        if (!open.indices.isEmpty()) open.width += spacing;
        open.indices.append(i);
        open.width += w;
        open.height = std::max(open.height, h);
    }
    if (!open.indices.isEmpty()) rows.append(open);
    return rows;
}

QSizeF FlowLayout::measure(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing) {
    qreal width = 0;
    qreal height = 0;
    for (const Row& row : computeRows(sizes, maxWidth, spacing)) {
        height += row.height + (height != 0 ? spacing : 0);
        width = std::max(width, row.width);
    }
    return {width, height};
}

QList<QPointF> FlowLayout::place(const QList<QSizeF>& sizes, qreal width, qreal spacing) {
    // Sized up front because it is filled by index; computeRows puts each index in exactly one
    // row, so no point is left unset.
    QList<QPointF> points(sizes.size());
    qreal y = 0;
    for (const Row& row : computeRows(sizes, width, spacing)) {
        qreal x = 0;
        for (int index : row.indices) {
            points[index] = QPointF(x, y);
            x += sizes[index].width() + spacing;
        }
        y += row.height + spacing;
    }
    return points;
}

QList<QQuickItem*> FlowLayout::laidOutChildren() const {
    QList<QQuickItem*> children;
    // isVisible is the effective state, so children of a hidden ancestor are left out as well.
    for (QQuickItem* child : childItems())
        if (child->isVisible()) children.append(child);
    return children;
}

void FlowLayout::watch(QQuickItem* child) {
    // The implicit size is watched, not the actual one, because updatePolish sets the actual size
    // itself and would trigger itself again. UniqueConnection keeps a repeated call from doubling
    // the connections.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowLayout::updatePolish() {
    // children, sizes and points share one index, so this filtered list must serve the whole pass.
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem* child : children) sizes.append({child->implicitWidth(), child->implicitHeight()});

    constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();
    const QSizeF oneRow = measure(sizes, unbounded, spacing_);
    setImplicitWidth(oneRow.width());
    // Without a width of its own the layout takes its one-row width.
    const qreal available = widthValid() ? width() : oneRow.width();
    // Three 40 by 20 children with spacing 10 have an implicit width of 140; at a set width of 100
    // they need two rows, giving 20 + 10 + 20 = 50.
    setImplicitHeight(measure(sizes, available, spacing_).height());

    const QList<QPointF> points = place(sizes, available, spacing_);
    for (int i = 0; i < children.size(); ++i) {
        children[i]->setPosition(points[i]);
        children[i]->setSize(sizes[i]);
    }
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Without this, a child moved to another parent would go on requesting polishes here.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is a result of the row breaking and never an input, so a height change needs no new
    // pass.
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void FlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    polish();
}

} // namespace zarid
