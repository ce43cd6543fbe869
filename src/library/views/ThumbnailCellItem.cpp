#include "library/views/ThumbnailCellItem.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGOpacityNode>
#include <QSGTransformNode>
#include <QTimerEvent>
#include <QVariantAnimation>

#include <cmath>

#include "ui/Theme.hpp"

namespace zarid {

namespace {

// The cell's subtree: the hover scale, the dimming under it, and the
// layers in drawing order (each present only while it shows). Plain
// rectangle and image nodes only: the software renderer draws no others.
struct CellNode : QSGTransformNode {
    CellNode() {
        dim = new QSGOpacityNode;
        appendChildNode(dim);
    }
    QSGOpacityNode* dim = nullptr;
    QSGRectangleNode* placeholder = nullptr;
    QSGImageNode* picture = nullptr;
    QSGRectangleNode* veil = nullptr;
    QSGNode* ring = nullptr; // four sides
};

QSGRectangleNode* rectangleNode(QQuickWindow* window, QSGRectangleNode* node, const QRectF& r, const QColor& colour) {
    if (!node) node = window->createRectangleNode();
    if (node->rect() != r) node->setRect(r);
    if (node->color() != colour) node->setColor(colour);
    return node;
}

// The ring's four sides, `width` wide, centred on the edge of `r`.
void ringSides(QQuickWindow* window, QSGNode* ring, const QRectF& r, qreal width, const QColor& colour) {
    const qreal h = width / 2;
    const QRectF sides[4] = {{r.left() - h, r.top() - h, r.width() + width, width},
                             {r.left() - h, r.bottom() - h, r.width() + width, width},
                             {r.left() - h, r.top() + h, width, r.height() - width},
                             {r.right() - h, r.top() + h, width, r.height() - width}};
    auto* side = static_cast<QSGRectangleNode*>(ring->firstChild());
    for (const QRectF& s : sides) {
        if (!side) {
            auto* made = rectangleNode(window, nullptr, s, colour);
            ring->appendChildNode(made);
            continue;
        }
        rectangleNode(window, side, s, colour);
        side = static_cast<QSGRectangleNode*>(side->nextSibling());
    }
}

// Puts a layer that was not shown into `parent` after the layer below it.
void place(QSGNode* parent, QSGNode* node, QSGNode* below) {
    if (!node || node->parent()) return;
    if (below) parent->insertChildNodeAfter(node, below);
    else parent->prependChildNode(node);
}

template <class Node> void drop(Node*& node) {
    delete node; // leaves its parent
    node = nullptr;
}

} // namespace

ThumbnailCellItem::ThumbnailCellItem(QQuickItem* parent) : ThumbnailItem(parent) {
    for (auto signal : {&ThumbnailItem::pictureChanged, &ThumbnailItem::cloudOnlyChanged,
                        &ThumbnailItem::loadFailedChanged, &ThumbnailItem::activeChanged})
        connect(this, signal, this, &ThumbnailCellItem::updateLoading);
    connect(this, &ThumbnailItem::fillModeChanged, this, &ThumbnailCellItem::frameRectChanged);
}

ThumbnailCellItem::~ThumbnailCellItem() = default;

void ThumbnailCellItem::setKind(const QString& kind) { setDimmingInput(kind_, kind, &ThumbnailCellItem::kindChanged); }

void ThumbnailCellItem::setFlag(const QString& flag) { setDimmingInput(flag_, flag, &ThumbnailCellItem::flagChanged); }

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
    updateHover();
    update();
}

void ThumbnailCellItem::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    emit hoveredChanged();
    updateHover();
}

QString ThumbnailCellItem::kindLabel() const {
    if (kind_ == QLatin1String("heic")) return QStringLiteral("HEIC");
    if (kind_ == QLatin1String("raw")) return QStringLiteral("RAW");
    if (kind_ == QLatin1String("png")) return QStringLiteral("PNG");
    if (kind_ == QLatin1String("tiff")) return QStringLiteral("TIFF");
    if (kind_ == QLatin1String("video")) return QStringLiteral("VIDEO");
    return {};
}

bool ThumbnailCellItem::dimmed() const {
    return (!kind_.isEmpty() && kind_ != QLatin1String("jpeg")) || flag_ == QLatin1String("reject");
}

QRectF ThumbnailCellItem::frameRect() const {
    if (fillMode() == Fill) return QRectF(0, 0, width(), height());
    const qreal w = std::min(width(), height() * 1.5);
    const qreal h = w / 1.5;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void ThumbnailCellItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    ThumbnailItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) emit frameRectChanged();
}

void ThumbnailCellItem::componentComplete() {
    ThumbnailItem::componentComplete(); // the first load starts here
    updateLoading();
}

void ThumbnailCellItem::updateLoading() {
    const bool loading = !hasPicture() && !isCloudOnly() && !loadFailed() && active();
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
    if (event->timerId() != spinnerDelay_.timerId()) return ThumbnailItem::timerEvent(event);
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
    hoverAnimation_->stop();
    if (target == hoverAmount_) return;
    hoverAnimation_->setStartValue(hoverAmount_);
    hoverAnimation_->setEndValue(target);
    hoverAnimation_->start();
}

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
    const bool placeholder = !hasPicture() || (!fill && std::abs(double(picture.width()) / picture.height() - 1.5) > 0.01);
    if (placeholder) {
        node->placeholder = rectangleNode(window(), node->placeholder, frame, Theme::gray191919());
        place(layers, node->placeholder, nullptr);
    } else {
        drop(node->placeholder);
    }

    node->picture = updatePictureNode(node->picture, frame);
    place(layers, node->picture, node->placeholder);

    // The white veil while hovered (the brightness raised in box mode).
    if (hoverAmount_ > 0) {
        QColor veil = Theme::whiteAlpha06();
        veil.setAlphaF(static_cast<float>(veil.alphaF() * hoverAmount_));
        node->veil = rectangleNode(window(), node->veil, frame, veil);
        place(layers, node->veil, node->picture ? static_cast<QSGNode*>(node->picture) : node->placeholder);
    } else {
        drop(node->veil);
    }

    if (selected_) {
        if (!node->ring) node->ring = new QSGNode;
        ringSides(window(), node->ring, frame, kRingWidth, Theme::accent());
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
