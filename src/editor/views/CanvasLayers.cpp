/*
 * Paints three overlays of the editor canvas: the frame and surround, the crop tool's chrome, and
 * the healing marks. Each paint reads its layout and state afresh from the canvas and draws
 * nothing when the layout has no positive scale. The frame and crop layers draw in unzoomed
 * coordinates under a painter transform, so their lines scale with the zoom. The healing layer
 * maps image points to the screen itself, which keeps its pen widths and source marker the same
 * size at any zoom.
 */
#include "editor/views/CanvasLayers.hpp"

#include "editor/CropOverlays.hpp"
#include "editor/views/EditorCanvasItem.hpp"
#include "ui/Theme.hpp"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zarid {

namespace {

QRectF toQt(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }
QPointF toQt(Point p) { return QPointF(p.x, p.y); }

// The canvas zoom about the view's centre, then the pan.
void applyViewTransform(QPainter* painter, const EditorCanvasItem& canvas) {
    // Painter calls apply to a point in reverse order: move the centre to the origin, scale, then
    // move back with the pan. In a view 800 wide at zoom 2 with pan 10, x = 500 becomes 100, then
    // 200, then 610. The pan is added after scaling, so it is in screen units.
    const QPointF half(canvas.width() / 2, canvas.height() / 2);
    const Point pan = canvas.pan();
    painter->translate(half + QPointF(pan.x, pan.y));
    painter->scale(canvas.zoom(), canvas.zoom());
    painter->translate(-half);
}

// Everything of `outer` except `inner`.
QPainterPath ring(const QRectF& outer, const QRectF& inner) {
    QPainterPath path;
    // A point inside both rectangles is enclosed twice, an even number, and stays unfilled. This
    // gives the difference as long as `inner` lies within `outer`.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addRect(inner);
    return path;
}

// The photo's own area on screen: its displayed rectangle turned by theta
// about the photo's centre.
QPainterPath photoFootprint(const CropDisplay& layout) {
    const Size s = layout.sourceImageScreenSize;
    // The rectangle is built around the origin, so the rotation, which applies before the
    // translation, turns it about its own centre.
    QTransform t;
    const Point c = layout.photoScreenCenter();
    t.translate(c.x, c.y);
    t.rotateRadians(layout.theta());
    QPainterPath path;
    path.addPolygon(t.map(QPolygonF(QRectF(-s.width / 2, -s.height / 2, s.width, s.height))));
    path.closeSubpath();
    return path;
}

void strokeSegments(QPainter* painter, const std::vector<LineSegment>& lines, const QColor& color, double width) {
    // Flat caps end each line exactly at its endpoints.
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter->setPen(pen);
    for (const auto& l : lines) painter->drawLine(toQt(l.from), toQt(l.to));
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
long long roundedHalfAway(double v) { return static_cast<long long>(std::round(v)); }

} // namespace

CanvasFrameLayer::CanvasFrameLayer(EditorCanvasItem* canvas) : QQuickPaintedItem(canvas), canvas_(canvas) {
    setAntialiasing(true);
}

void CanvasFrameLayer::paint(QPainter* painter) {
    const CropDisplay layout = canvas_->layout();
    // Written as a negation so that a NaN scale is rejected along with zero and negative ones.
    if (!(layout.scale > 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);
    applyViewTransform(painter, *canvas_);
    const QRectF bounds(0, 0, width(), height());
    const QRectF crop = toQt(layout.cropScreenRect);
    if (!layout.frame.isNone()) {
        // Two rings that meet at the frame's outer edge: the frame colour from the crop outwards,
        // then gray up to the layer's bounds. The crop area itself stays unpainted.
        const QRectF outer = toQt(layout.frameOuterScreenRect());
        painter->fillPath(ring(outer, crop), canvas_->effectiveFrameColor());
        painter->fillPath(ring(bounds, outer), Theme::gray191919());
    } else if (layout.fitMode == CropFitMode::crop) {
        painter->fillPath(ring(bounds, crop), Theme::gray191919());
    }
}

CropChromeLayer::CropChromeLayer(EditorCanvasItem* canvas) : QQuickPaintedItem(canvas), canvas_(canvas) {
    setAntialiasing(true);
}

void CropChromeLayer::paint(QPainter* painter) {
    EditorSession* session = canvas_->session();
    if (!session || !canvas_->showCropChrome() || session->cropCommitted()) return;
    const CropDisplay layout = canvas_->layout();
    if (!(layout.scale > 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);
    applyViewTransform(painter, *canvas_);
    const QRectF r = toQt(layout.cropScreenRect);

    // Dimming, only over the photo itself.
    painter->save();
    painter->setClipPath(photoFootprint(layout));
    painter->fillPath(ring(QRectF(0, 0, width(), height()), r), QColor(0, 0, 0, int(std::lround(0.55 * 255))));
    painter->restore();

    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, CropOverlays::kOutlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawRect(r);
    strokeSegments(painter, CropOverlays::guideLines(session->editState().gridType, layout.cropScreenRect),
                   Theme::whiteAlpha30(), CropOverlays::kGuideLineWidth);
    strokeSegments(painter, CropOverlays::cornerHandleLines(layout.cropScreenRect, CropOverlays::kCornerLength),
                   Qt::white, CropOverlays::kCornerWeight);

    // The crop's size in pixels below it.
    const Rect& px = layout.state.cropPixels;
    const QString text = QString::number(roundedHalfAway(px.width())) + QStringLiteral(" × ") +
                         QString::number(roundedHalfAway(px.height()));
    const QFont font = Theme::jetBrainsMono10();
    const QFontMetricsF metrics(font);
    // The badge adds 6 units on each side of the text and 2 above and below. Its centre sits 16
    // below the crop, so text 13 high gives a badge 17 high that starts 7.5 below the edge.
    const QSizeF badge(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    const QRectF badgeRect(r.center().x() - badge.width() / 2, r.bottom() + 16 - badge.height() / 2, badge.width(),
                           badge.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 128));
    painter->drawRoundedRect(badgeRect, 4, 4);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255, 204));
    painter->drawText(badgeRect, Qt::AlignCenter, text);
}

HealMarksLayer::HealMarksLayer(EditorCanvasItem* canvas) : QQuickPaintedItem(canvas), canvas_(canvas) {
    setAntialiasing(true);
}

void HealMarksLayer::paint(QPainter* painter) {
    EditorSession* session = canvas_->session();
    if (!session || !canvas_->showHealLayer()) return;
    const CropDisplay layout = canvas_->healLayout();
    if (!(layout.scale > 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);
    const HealStrokeBuilder& stroke = canvas_->healStroke();
    const double zoom = canvas_->zoom();
    const Point pan = canvas_->pan();
    // Converts lengths from image pixels to screen units: at scale 0.25 and zoom 2 the factor is
    // 0.5, so a radius of 40 pixels is drawn as 20.
    const double pointsPerPixel = layout.scale * zoom;

    if (stroke.showsStrokeMask()) {
        QPainterPath centreLine;
        // Counts the points that have a screen position. Others are skipped and their neighbours
        // joined directly, so the path has to start at the first point kept, not the first in the
        // list.
        int kept = 0;
        for (Point p : stroke.visualStrokePath()) {
            const auto s = layout.imagePixelToScreen(p, zoom, pan);
            if (!s) continue;
            if (kept++ == 0) centreLine.moveTo(toQt(*s));
            else centreLine.lineTo(toQt(*s));
        }
        const double radius = stroke.strokeRadius() * pointsPerPixel;
        QPainterPath mask;
        // A single click leaves a path with no segment to stroke, so the dab is drawn as a circle.
        if (kept == 1) {
            mask.addEllipse(centreLine.currentPosition(), radius, radius);
        } else if (kept > 1) {
            QPainterPathStroker stroker;
            stroker.setWidth(2 * radius);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            mask = stroker.createStroke(centreLine);
            // With winding fill, the places where a stroke crosses itself stay filled instead of
            // turning into holes. The simplified outline is then filled in one go, so overlaps do
            // not build up extra opacity.
            mask.setFillRule(Qt::WindingFill);
        }
        painter->fillPath(mask.simplified(), Theme::whiteAlpha30());
    }

    if (stroke.showsBrushRing() && canvas_->hoverLocation()) {
        const double radius = session->editState().healBrushRadius * pointsPerPixel;
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Theme::whiteAlpha70(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // The hover position is used as it is, without mapping, so it must already be in this
        // layer's coordinates; only the radius is converted from image pixels.
        painter->drawEllipse(*canvas_->hoverLocation(), radius, radius);
    }

    if (stroke.manualSource()) {
        if (const auto s = layout.imagePixelToScreen(*stroke.manualSource(), zoom, pan)) {
            // A ring with a cross through it, over a faint dark shadow.
            const QPointF c = toQt(*s);
            // The ring has radius 7 and the cross bars reach 9 from the centre, so they stick out
            // 2 beyond it. The bars are filled rectangles one unit thick, hence the switch from
            // pen to brush.
            auto drawMarker = [&](const QColor& color, QPointF offset) {
                painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(c + offset, 7, 7);
                painter->setPen(Qt::NoPen);
                painter->setBrush(color);
                painter->drawRect(QRectF(c.x() - 0.5, c.y() - 9, 1, 18).translated(offset));
                painter->drawRect(QRectF(c.x() - 9, c.y() - 0.5, 18, 1).translated(offset));
            };
            // Four faint copies, each one unit off to a side, go down first, so the white marker
            // drawn last keeps a dark edge on bright photos.
            for (QPointF o : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                drawMarker(QColor(0, 0, 0, 60), o);
            drawMarker(Qt::white, {});
        }
    }
}

} // namespace zarid
