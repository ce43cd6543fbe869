#pragma once
// The Light panel's tone-curve editor: the curve over the photo's luminance
// histogram, a 4 x 4 grid, the dashed identity diagonal, the frame and one
// handle per point. It takes its mouse input here: a press takes the
// nearest point and drags it (a quarter of the pointer's travel with Alt or
// Shift), a double-click springs the nearest point back onto the diagonal.
// It never writes the points itself: each new list goes out through
// pointsEdited and comes back through `points`.
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "editor/CurveEditLogic.hpp"

namespace zarid {

class CurvesEditorItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CurvesEditor)
    // The control points (QPointF, normalised, y up).
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    // Bin heights drawn left to right; empty draws no backdrop.
    Q_PROPERTY(QVariantList histogram READ histogram WRITE setHistogram NOTIFY histogramChanged)
    // The dragged point, or -1.
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged)

public:
    explicit CurvesEditorItem(QQuickItem* parent = nullptr);

    QVariantList points() const;
    void setPoints(const QVariantList& points);
    QVariantList histogram() const;
    void setHistogram(const QVariantList& bins);
    int activeIndex() const { return logic_.activeIndex().value_or(-1); }

    // The plot rectangle in the item's coordinates, and a point's place in it.
    Q_INVOKABLE QPointF screenPosition(double x, double y) const;
    // Stops a running double-click reset where it is: no further write, and
    // no end of the edit reported (an undo or another photo took its place).
    Q_INVOKABLE void cancelReset();

    void paint(QPainter* painter) override;

signals:
    void pointsChanged();
    void histogramChanged();
    void activeIndexChanged();
    void pointsEdited(const QVariantList& points);
    // true when an edit (a drag or a double-click reset) begins, false when it ends.
    void editingChanged(bool editing);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A lost grab ends the drag like a release.
    void mouseUngrabEvent() override;

private:
    Rect plot() const;
    void drag(QMouseEvent* event);
    void publish(const std::vector<Point>& points);
    void finishReset();
    void endDrag();

    std::vector<Point> points_;
    std::vector<double> bins_;
    CurveEditLogic logic_;
    Point pressPos_;
    bool dragging_ = false;
    QVariantAnimation resetAnimation_;
    int resetIndex_ = -1;
};

} // namespace zarid
