/*
 * Keeps a gallery cell's state on the GUI side and mirrors it into a retained scene-graph subtree.
 * Setters store a value, emit its signal and, where the look changes, ask for a repaint;
 * updatePaintNode then creates, adjusts or drops layers to match. Hovering reaches the drawing
 * through an animated amount, which selection forces back to zero. Loading takes a separate path:
 * the base item's signals feed updateLoading, which runs a delay timer that decides when the
 * spinner is due.
 */
#include "library/views/ThumbnailCellItem.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGOpacityNode>
#include <QSGTransformNode>
#include <QTimerEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

#include "library/MediaKind.hpp"
#include "ui/Theme.hpp"

namespace zarid {

namespace {

// The selection ring: four straight sides and four rounded corners, the
// corners being quarters of one small ring drawn once per ring (the
// software renderer draws no stroked paths). Only selected cells have one.
struct RingNode : QSGNode {
    ~RingNode() override {
        // The corner nodes only borrow the texture: drop them first.
        while (QSGNode* child = firstChild()) delete child;
    }
    // Owned here and shared by the four corner nodes. It is destroyed after the destructor's body
    // has run, so it outlives the nodes that point at it.
    std::unique_ptr<QSGTexture> corners;
    qreal cornersRatio = 0; // the device pixel ratio the corners were drawn at
    QSGRectangleNode* sides[4] = {};
    QSGImageNode* cornerNodes[4] = {};
};

// The cell's subtree: the hover scale, the dimming under it, and the
// layers in drawing order (each present only while it shows). Plain
// rectangle and image nodes only: the software renderer draws no others.
struct CellNode : QSGTransformNode {
    CellNode() {
        dim = new QSGOpacityNode;
        appendChildNode(dim);
    }
    // The dim node lives as long as the cell node. The pointers below are null while their layer
    // is not shown; the nodes themselves belong to the tree and die with it.
    QSGOpacityNode* dim = nullptr;
    QSGRectangleNode* placeholder = nullptr;
    QSGImageNode* picture = nullptr;
    QSGRectangleNode* veil = nullptr;
    RingNode* ring = nullptr;
};

// Creates the node on first use and otherwise writes only values that differ, so an unchanged
// layer is not marked dirty. A new node has no parent yet: the caller must attach it.
QSGRectangleNode* rectangleNode(QQuickWindow* window, QSGRectangleNode* node, const QRectF& r, const QColor& colour) {
    if (!node) node = window->createRectangleNode();
    if (node->rect() != r) node->setRect(r);
    if (node->color() != colour) node->setColor(colour);
    return node;
}

// A ring of outer radius `radius` and `width` wide, in `colour`, drawn at
// `ratio` device pixels per point: its quarters are the ring's corners.
QImage ringCorners(qreal radius, qreal width, const QColor& colour, qreal ratio) {
    // Rounded up to whole pixels: a radius of 3.25 gives 7 pixels at ratio 1 and 13 at ratio 2.
    // The minimum of 2 leaves each quarter at least one pixel.
    const int side = std::max(2, static_cast<int>(std::ceil(2 * radius * ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales by the rounded side, not by the ratio, so the ring fills the image exactly and its
    // quarters meet at the middle.
    painter.scale(side / (2 * radius), side / (2 * radius));
    QPainterPath ring;
    ring.addEllipse(QPointF(radius, radius), radius, radius);
    QPainterPath hole;
    hole.addEllipse(QPointF(radius, radius), radius - width, radius - width);
    painter.fillPath(ring.subtracted(hole), colour);
    return image;
}

// The ring `width` wide, centred on the edge of `r`, its outer corners
// rounded to `radius`.
void updateRing(QQuickWindow* window, RingNode* ring, const QRectF& r, qreal width, qreal radius, const QColor& colour) {
    // The outer edge of the ring: a width of 2.5 puts 1.25 outside the frame and 1.25 inside.
    const QRectF o = r.adjusted(-width / 2, -width / 2, width / 2, width / 2);
    // Each side stops one radius short of both ends, leaving the corner squares to the image
    // nodes. A frame 100 wide gives an outer width of 102.5 and a top side of 96.
    const QRectF sides[4] = {{o.left() + radius, o.top(), o.width() - 2 * radius, width},
                             {o.left() + radius, o.bottom() - width, o.width() - 2 * radius, width},
                             {o.left(), o.top() + radius, width, o.height() - 2 * radius},
                             {o.right() - width, o.top() + radius, width, o.height() - 2 * radius}};
    for (int i = 0; i < 4; ++i) {
        const bool made = !ring->sides[i];
        ring->sides[i] = rectangleNode(window, ring->sides[i], sides[i], colour);
        if (made) ring->appendChildNode(ring->sides[i]);
    }
    const qreal ratio = window->effectiveDevicePixelRatio();
    if (!ring->corners || ring->cornersRatio != ratio) {
        ring->corners.reset(window->createTextureFromImage(ringCorners(radius, width, colour, ratio)));
        ring->cornersRatio = ratio;
        // The reset above destroyed the previous texture, so corner nodes that already exist must
        // be given the new one before they are drawn again.
        for (QSGImageNode* corner : ring->cornerNodes)
            if (corner) corner->setTexture(ring->corners.get());
    }
    const qreal half = ring->corners->textureSize().width() / 2.0;
    const QPointF at[4] = {o.topLeft(), {o.right() - radius, o.top()}, {o.left(), o.bottom() - radius},
                           {o.right() - radius, o.bottom() - radius}};
    // In texture pixels, while the target rectangles are in item points. The order must match the
    // positions above: top left, top right, bottom left, bottom right.
    const QPointF source[4] = {{0, 0}, {half, 0}, {0, half}, {half, half}};
    for (int i = 0; i < 4; ++i) {
        QSGImageNode*& corner = ring->cornerNodes[i];
        if (!corner) {
            corner = window->createImageNode();
            corner->setTexture(ring->corners.get());
            corner->setFiltering(QSGTexture::Linear);
            corner->setSourceRect(QRectF(source[i], QSizeF(half, half)));
            ring->appendChildNode(corner);
        }
        const QRectF rect(at[i], QSizeF(radius, radius));
        if (corner->rect() != rect) corner->setRect(rect);
    }
}

// Puts a layer that was not shown into `parent` after the layer below it.
void place(QSGNode* parent, QSGNode* node, QSGNode* below) {
    // A layer that already has a parent keeps its place, so this can run on every repaint. With
    // nothing below it, a layer goes to the front of the child list and is drawn first.
    if (!node || node->parent()) return;
    if (below) parent->insertChildNodeAfter(node, below);
    else parent->prependChildNode(node);
}

// Accepts null, so callers need not check whether the layer was showing. Clearing the pointer
// makes the next use build a new node, which then has to be placed again.
template <class Node> void drop(Node*& node) {
    delete node; // leaves its parent
    node = nullptr;
}

} // namespace

ThumbnailCellItem::ThumbnailCellItem(QQuickItem* parent) : ThumbnailItem(parent) {
    // These are the four inputs of updateLoading's condition; a new input there needs its signal
    // here too.
    for (auto signal : {&ThumbnailItem::pictureChanged, &ThumbnailItem::cloudOnlyChanged,
                        &ThumbnailItem::loadFailedChanged, &ThumbnailItem::activeChanged})
        connect(this, signal, this, &ThumbnailCellItem::updateLoading);
    connect(this, &ThumbnailItem::fillModeChanged, this, &ThumbnailCellItem::frameRectChanged);
}

ThumbnailCellItem::~ThumbnailCellItem() = default;

void ThumbnailCellItem::setKind(const QString& kind) { setDimmingInput(kind_, kind, &ThumbnailCellItem::kindChanged); }

void ThumbnailCellItem::setFlag(const QString& flag) { setDimmingInput(flag_, flag, &ThumbnailCellItem::flagChanged); }

// Both the kind and the flag feed dimmed(), so it is compared before and after the write. Going
// from "jpeg" to "raw" repaints; going from "raw" to "png", or rejecting a photo that is already
// dimmed, does not.
void ThumbnailCellItem::setDimmingInput(QString& field, const QString& value, void (ThumbnailCellItem::*changed)()) {
    if (value == field) return;
    const bool wasDimmed = dimmed();
    field = value;
    emit(this->*changed)();
    if (dimmed() != wasDimmed) {
        emit dimmedChanged();
        update();
    }
}

void ThumbnailCellItem::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit isSelectedChanged();
    // Selection cancels the hover effect, so its target may have changed. The ring is not
    // animated, hence the separate repaint request after it.
    updateHover();
    update();
}

void ThumbnailCellItem::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    emit hoveredChanged();
    // No repaint is requested here: the animation's steps do that as the amount moves.
    updateHover();
}

QString ThumbnailCellItem::kindLabel() const {
    for (MediaKind k : {MediaKind::heic, MediaKind::raw, MediaKind::png, MediaKind::tiff, MediaKind::video})
        if (kind_ == QLatin1String(mediaKindName(k))) return QString::fromLatin1(mediaKindLabel(k));
    return {};
}

bool ThumbnailCellItem::dimmed() const {
    // An empty kind is not dimmed, but a name that kindLabel does not know is, since anything
    // other than "jpeg" counts.
    return (!kind_.isEmpty() && kind_ != QLatin1String("jpeg")) || flag_ == QLatin1String("reject");
}

QRectF ThumbnailCellItem::frameRect() const {
    if (fillMode() == Fill) return QRectF(0, 0, width(), height());
    // The largest 3:2 box that fits, centred. An item of 300 by 300 gives 300 by 200 at y 50; one
    // of 300 by 100 gives 150 by 100 at x 75.
    const qreal w = std::min(width(), height() * 1.5);
    const qreal h = w / 1.5;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void ThumbnailCellItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    ThumbnailItem::geometryChange(newGeometry, oldGeometry);
    // The frame is in item coordinates, so moving the item without resizing it leaves the frame as
    // it was.
    if (newGeometry.size() != oldGeometry.size()) emit frameRectChanged();
}

void ThumbnailCellItem::componentComplete() {
    ThumbnailItem::componentComplete(); // the first load starts here
    // The connected signals report changes only, so the starting state has to be evaluated once by
    // hand.
    updateLoading();
}

void ThumbnailCellItem::updateLoading() {
    const bool loading = !hasPicture() && !isCloudOnly() && !loadFailed() && active();
    // Only a change of state touches the timer; a signal arriving in mid-load does not restart the
    // delay. A load that ends within 150 ms stops the timer before the spinner was ever due.
    if (loading == loading_) return;
    loading_ = loading;
    if (loading) {
        spinnerDelay_.start(kSpinnerDelayMs, this);
    } else {
        spinnerDelay_.stop();
        setSpinnerDue(false);
    }
}

void ThumbnailCellItem::timerEvent(QTimerEvent* event) {
    // The base class may run timers of its own, so other ids are passed on.
    if (event->timerId() != spinnerDelay_.timerId()) return ThumbnailItem::timerEvent(event);
    // A basic timer repeats until stopped; stopping it here makes it fire once per load.
    spinnerDelay_.stop();
    setSpinnerDue(loading_);
}

void ThumbnailCellItem::setSpinnerDue(bool due) {
    if (due == spinnerDue_) return;
    spinnerDue_ = due;
    emit spinnerDueChanged();
}

void ThumbnailCellItem::updateHover() {
    const qreal target = hovered_ && !selected_ ? 1 : 0;
    if (!hoverAnimation_) {
        // A cell that was never hovered gets no animation object, even when its selection changes.
        if (target == hoverAmount_) return;
        hoverAnimation_ = new QVariantAnimation(this);
        const AnimationToken ease = Theme::quickEaseOut();
        hoverAnimation_->setDuration(ease.duration);
        hoverAnimation_->setEasingCurve(ease.easing);
        connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            hoverAmount_ = value.toReal();
            emit hoverAmountChanged();
            update();
        });
    }
    // Stopped before the comparison: if the pointer enters and leaves before the first step, the
    // amount is still 0 and equals the target, yet the animation is running towards 1.
    hoverAnimation_->stop();
    if (target == hoverAmount_) return;
    // Starting from the current amount lets a reversal continue smoothly: leaving at 0.4 runs from
    // 0.4 to 0.
    hoverAnimation_->setStartValue(hoverAmount_);
    hoverAnimation_->setEndValue(target);
    hoverAnimation_->start();
}

// Qt calls this with the GUI thread blocked, so the item's members can be read without a lock. It
// receives the node returned last time, or null, and the scene graph takes ownership of what is
// returned. Deleting the old node goes together with returning null.
QSGNode* ThumbnailCellItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<CellNode*>(old);
    const QRectF frame = frameRect();
    if (frame.width() <= 0 || frame.height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) node = new CellNode;
    const bool fill = fillMode() == Fill;

    // Scaled about the frame's centre while hovered, in box mode.
    const qreal scale = fill ? 1 : 1 + (kHoverScale - 1) * hoverAmount_;
    QMatrix4x4 m;
    if (scale != 1) {
        // The last translation applies first: the centre moves to the origin, the frame is scaled,
        // then moved back. At full hover a frame 200 wide grows to 203, 1.5 on each side.
        m.translate(static_cast<float>(frame.center().x()), static_cast<float>(frame.center().y()));
        m.scale(static_cast<float>(scale));
        m.translate(static_cast<float>(-frame.center().x()), static_cast<float>(-frame.center().y()));
    }
    if (node->matrix() != m) node->setMatrix(m);
    const qreal opacity = dimmed() ? kDimmedOpacity : 1;
    if (node->dim->opacity() != opacity) node->dim->setOpacity(opacity);
    QSGNode* layers = node->dim;
    if (!window()) return node;

    // The placeholder, only where the picture leaves the frame showing.
    const QSize picture = pictureSize();
    // In Fit mode a picture within 0.01 of 3:2 counts as covering the frame: 6000 by 4000 needs no
    // placeholder, 4000 by 3000 (1.33) does. Without a picture the ratio is not computed.
    const bool placeholder = !hasPicture() || (!fill && std::abs(double(picture.width()) / picture.height() - 1.5) > 0.01);
    if (placeholder) {
        node->placeholder = rectangleNode(window(), node->placeholder, frame, Theme::gray191919());
        place(layers, node->placeholder, nullptr);
    } else {
        drop(node->placeholder);
    }

    // The old picture node is handed over and replaced by the result, so the previous pointer must
    // not be used afterwards. A null result is skipped by place.
    node->picture = updatePictureNode(node->picture, frame);
    place(layers, node->picture, node->placeholder);

    // The white veil while hovered (the brightness raised in box mode).
    if (hoverAmount_ > 0) {
        QColor veil = Theme::whiteAlpha06();
        // The veil fades by scaling its own alpha; at zero the layer is removed instead of being
        // drawn invisibly.
        veil.setAlphaF(static_cast<float>(veil.alphaF() * hoverAmount_));
        node->veil = rectangleNode(window(), node->veil, frame, veil);
        place(layers, node->veil, node->picture ? static_cast<QSGNode*>(node->picture) : node->placeholder);
    } else {
        drop(node->veil);
    }

    if (selected_) {
        if (!node->ring) node->ring = new RingNode;
        updateRing(window(), node->ring, frame, kRingWidth, kRingRadius, Theme::accent());
        // The ring goes above the topmost layer present. It sits under the dim node like the
        // others, so on a dimmed photo it is drawn at 0.4 too.
        QSGNode* below = node->veil ? static_cast<QSGNode*>(node->veil)
                         : node->picture ? static_cast<QSGNode*>(node->picture)
                                         : node->placeholder;
        place(layers, node->ring, below);
    } else {
        drop(node->ring);
    }
    return node;
}

} // namespace zarid
