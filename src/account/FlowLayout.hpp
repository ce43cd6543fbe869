#pragma once
// A wrapping left-to-right row layout: children keep their order and their
// implicit size, and a child that would pass the right edge starts a new row.
// One spacing separates neighbours in a row and neighbouring rows. Rows are
// left-aligned, children top-aligned; a child wider than the layout takes a
// row of its own at its own width. Invisible children take no room.
//
// Sizing: implicitWidth is the one-row width (all children side by side);
// implicitHeight is the height for the width the layout has when it is given
// one, else for its implicit width. Placing breaks the rows for the actual
// width.
#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    struct Row {
        QList<int> indices;
        qreal width = 0;
        qreal height = 0;
        bool operator==(const Row&) const = default;
    };

    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);

    // The rows for children of the given ideal sizes within `maxWidth`.
    static QList<Row> computeRows(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing);
    // The size the rows need: the widest row, and the row heights with
    // spacing between rows (none above a row while all rows before it are
    // of height 0). An infinite `maxWidth` gives one row.
    static QSizeF measure(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing);
    // The top-left corner of every child for the rows built within `width`.
    static QList<QPointF> place(const QList<QSizeF>& sizes, qreal width, qreal spacing);

signals:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    QList<QQuickItem*> laidOutChildren() const;
    void watch(QQuickItem* child);

    qreal spacing_ = 0;
};

} // namespace zarid
