/*
 * Turns mouse input on a tone curve into proposed point lists and paints the result. Press and
 * move both go through drag, which asks logic_ for a change measured from the stored press
 * position and passes it to publish. A double-click runs resetAnimation_ instead, whose value
 * steps reach the same publish. points_ changes only in setPoints, so a listener has to hand each
 * published list back before the curve on screen moves. Each drag or reset is bracketed by
 * editingChanged true and false, except where cancelReset drops the closing signal.
 */
#include "editor/views/CurvesEditorItem.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "ui/Theme.hpp"

namespace zarid {

namespace {

QVariantList toVariantList(const std::vector<Point>& points) {
    QVariantList list;
    list.reserve(qsizetype(points.size()));
    for (const Point& p : points) list.append(QPointF(p.x, p.y));
    return list;
}

QPointF q(Point p) { return {p.x, p.y}; }

} // namespace

CurvesEditorItem::CurvesEditorItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
    setAcceptedMouseButtons(Qt::LeftButton);
    const AnimationToken spring = Theme::panelSpring();
    resetAnimation_.setDuration(spring.duration);
    resetAnimation_.setEasingCurve(spring.easing);
    connect(&resetAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // setPoints can swap in a shorter list while the spring runs, and cancelReset sets the
        // index to -1, so the index is checked at every step before it is used.
        if (resetIndex_ < 0 || resetIndex_ >= int(points_.size())) return;
        // Starts from the current list and replaces one entry, so changes to the other points that
        // arrived during the animation are kept.
        std::vector<Point> next = points_;
        const QPointF p = v.toPointF();
        next[size_t(resetIndex_)] = {p.x(), p.y()};
        publish(next);
    });
    connect(&resetAnimation_, &QVariantAnimation::finished, this, &CurvesEditorItem::finishReset);
}

QVariantList CurvesEditorItem::points() const { return toVariantList(points_); }

void CurvesEditorItem::setPoints(const QVariantList& list) {
    std::vector<Point> next;
    next.reserve(size_t(list.size()));
    for (const QVariant& v : list) {
        const QPointF p = v.toPointF();
        next.push_back({p.x(), p.y()});
    }
    // An equal list ends here, with no signal and no repaint. This stops a binding that feeds the
    // same points back from going round in a loop.
    if (next == points_) return;
    points_ = std::move(next);
    emit pointsChanged();
    update();
}

QVariantList CurvesEditorItem::histogram() const {
    QVariantList list;
    list.reserve(qsizetype(bins_.size()));
    for (double b : bins_) list.append(b);
    return list;
}

void CurvesEditorItem::setHistogram(const QVariantList& list) {
    std::vector<double> next;
    next.reserve(size_t(list.size()));
    for (const QVariant& v : list) next.push_back(v.toDouble());
    // The comparison is exact and covers length and order, so one differing bin is enough to store
    // the list and repaint.
    if (next == bins_) return;
    bins_ = std::move(next);
    emit histogramChanged();
    update();
}

Rect CurvesEditorItem::plot() const { return CurveEditLogic::plotRect({width(), height()}); }

QPointF CurvesEditorItem::screenPosition(double x, double y) const {
    return q(CurveEditLogic::toScreen(plot(), {x, y}));
}

void CurvesEditorItem::publish(const std::vector<Point>& points) { emit pointsEdited(toVariantList(points)); }

void CurvesEditorItem::drag(QMouseEvent* event) {
    const QPointF at = event->position();
    const bool slow = (event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) != 0;
    // Remembered before dragChanged, which may pick another point. Comparing afterwards limits the
    // signal and repaint to real changes of the active handle.
    const int before = activeIndex();
    const auto change = logic_.dragChanged(points_, plot(), pressPos_, {at.x(), at.y()}, slow);
    if (activeIndex() != before) {
        emit activeIndexChanged();
        update();
    }
    // The start of the edit is reported before its first points, so a listener can still read the
    // old state when editingChanged(true) arrives.
    if (change.began) emit editingChanged(true);
    if (change.points) publish(*change.points);
}

void CurvesEditorItem::mousePressEvent(QMouseEvent* event) {
    // A press during a reset's spring lands the point first.
    if (resetAnimation_.state() == QAbstractAnimation::Running)
        resetAnimation_.setCurrentTime(resetAnimation_.totalDuration());
    const QPointF at = event->position();
    // Set once per press and left alone during moves, because dragChanged receives the press and
    // current positions rather than a step from the last move.
    pressPos_ = {at.x(), at.y()};
    dragging_ = true;
    // The inspector's scrolling column must not take a vertical drag away.
    setKeepMouseGrab(true);
    // The press is handled as a drag with no travel, so the choice made by logic_ is reported
    // before the mouse moves.
    drag(event);
    event->accept();
}

void CurvesEditorItem::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) drag(event);
}

void CurvesEditorItem::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void CurvesEditorItem::mouseUngrabEvent() { endDrag(); }

void CurvesEditorItem::endDrag() {
    // A release is normally followed by the loss of the grab, so this runs twice. The flag lets
    // only the first call end the drag, and it also ignores the release after a double-click.
    if (!dragging_) return;
    dragging_ = false;
    setKeepMouseGrab(false);
    const bool ended = logic_.dragEnded();
    emit activeIndexChanged();
    update();
    // Sent only if logic_ reports that an edit was under way, which keeps it paired with the
    // editingChanged(true) from drag.
    if (ended) emit editingChanged(false);
}

void CurvesEditorItem::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QPointF at = event->position();
    const auto reset = CurveEditLogic::resetNearestPoint(points_, plot(), {at.x(), at.y()});
    if (!reset) return;
    // stop() does not emit finished, so the earlier reset is closed by hand. Its end is reported
    // before the new reset reports its start.
    if (resetAnimation_.state() == QAbstractAnimation::Running) {
        resetAnimation_.stop();
        finishReset();
    }
    // The index must be in place before start(), since the valueChanged handler ignores values
    // while it is negative.
    resetIndex_ = reset->index;
    emit editingChanged(true);
    resetAnimation_.setStartValue(q(points_[size_t(reset->index)]));
    resetAnimation_.setEndValue(q(reset->place));
    resetAnimation_.start();
}

void CurvesEditorItem::cancelReset() {
    resetAnimation_.stop();
    resetIndex_ = -1;
}

void CurvesEditorItem::finishReset() {
    // The negative index marks a reset already closed or cancelled, so the end of one reset cannot
    // be reported twice.
    if (resetIndex_ < 0) return;
    resetIndex_ = -1;
    emit editingChanged(false);
}

void CurvesEditorItem::paint(QPainter* painter) {
    const Rect r = plot();
    const QRectF plotRect(r.minX(), r.minY(), r.size.width, r.size.height);
    painter->setRenderHint(QPainter::Antialiasing, true);

    // 1. Histogram backdrop.
    const std::vector<Point> outline = CurveEditLogic::histogramOutline(bins_, r);
    if (!outline.empty()) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.moveTo(q(outline.front()));
        for (size_t i = 1; i < outline.size(); ++i) path.lineTo(q(outline[i]));
        path.closeSubpath();
        painter->fillPath(path, QColor(0x2F, 0x2F, 0x2F));
    }

    // 2. Grid.
    QColor gridColour(0, 0, 0);
    gridColour.setAlphaF(0.3);
    painter->setPen(QPen(gridColour, 0.5));
    // Runs from 1 to one below the division count, so only inner lines are drawn. With 4 divisions
    // they lie at 0.25, 0.5 and 0.75 of the plot, and the frame covers the edges.
    for (int i = 1; i < CurveEditLogic::kGridDivisions; ++i) {
        const double t = double(i) / CurveEditLogic::kGridDivisions;
        const double y = plotRect.top() + plotRect.height() * t;
        const double x = plotRect.left() + plotRect.width() * t;
        painter->drawLine(QPointF(plotRect.left(), y), QPointF(plotRect.right(), y));
        painter->drawLine(QPointF(x, plotRect.top()), QPointF(x, plotRect.bottom()));
    }

    // 3. Identity diagonal, dashed 4 on 4 off.
    QColor diagonalColour(0, 0, 0);
    diagonalColour.setAlphaF(0.35);
    QPen dashed(diagonalColour, 0.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt multiplies dash lengths by the pen width: 4 / 0.5 is 8 units, and 8 times 0.5 gives 4
    // points again. A new pen width must be changed here too.
    dashed.setDashPattern({4 / 0.5, 4 / 0.5}); // in pen widths
    dashed.setMiterLimit(10);
    painter->setPen(dashed);
    painter->drawLine(plotRect.bottomLeft(), plotRect.topRight());

    // 4. The applied curve.
    const std::vector<Point> samples = CurveEditLogic::curveSamples(points_, r);
    if (!samples.empty()) {
        QPainterPath curve;
        curve.moveTo(q(samples.front()));
        for (size_t i = 1; i < samples.size(); ++i) curve.lineTo(q(samples[i]));
        painter->strokePath(curve, QPen(QColor(0x88, 0x88, 0x88), 1.5));
    }

    // 5. Frame.
    painter->setPen(QPen(QColor(0x1C, 0x1C, 0x1C), 1));
    painter->setBrush(Qt::NoBrush);
    // Moved in by half the 1 point pen, so the stroke lies wholly inside the plot rectangle
    // instead of straddling its edge.
    painter->drawRoundedRect(plotRect.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

    // 6. Handles, later over earlier.
    const double radius = CurveEditLogic::kHandleSize / 2;
    const int active = activeIndex();
    painter->setPen(QPen(QColor(0xD5, 0xD5, 0xD5), 1));
    for (size_t i = 0; i < points_.size(); ++i) {
        // With no active point the index is -1, which matches no handle, so all are drawn grey.
        painter->setBrush(int(i) == active ? Theme::accent() : QColor(0x88, 0x88, 0x88));
        painter->drawEllipse(q(CurveEditLogic::toScreen(r, points_[i])), radius, radius);
    }
}

} // namespace zarid
