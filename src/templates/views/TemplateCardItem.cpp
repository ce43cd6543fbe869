/*
 * Paints template cards and single slot photos as Quick items whose content belongs to a
 * TemplateState. The state's signals and the property setters ask for a repaint; the card item
 * also drops its cached scene then and rebuilds it when next needed, while a resize keeps the
 * scene because the scale is applied at painting. The slot item keeps no picture and asks the
 * state and the shared photo cache at each paint. Both hold the state through a QPointer, so they
 * paint nothing once it is destroyed.
 */
#include "TemplateCardItem.hpp"

#include <QPainter>
#include <QPainterPath>

#include "templates/engine/CardPainter.hpp"

namespace zarid {

TemplateCardItem::TemplateCardItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void TemplateCardItem::setTemplateState(TemplateState* state) {
    if (state == state_) return;
    // The old connections go first, otherwise the item would still react to a state it no longer
    // shows.
    disconnect(contentConnection_);
    disconnect(choiceConnection_);
    state_ = state;
    if (state_) {
        contentConnection_ = connect(state_, &TemplateState::contentChanged, this, &TemplateCardItem::invalidate);
        // A new choice can bring another canvas size, so the ratio is announced along with the
        // redraw.
        choiceConnection_ = connect(state_, &TemplateState::templateChoiceChanged, this, [this] {
            emit aspectRatioChanged();
            invalidate();
        });
    }
    emit templateStateChanged();
    emit aspectRatioChanged();
    invalidate();
}

void TemplateCardItem::setTemplateId(const QString& id) {
    if (id == templateId_) return;
    templateId_ = id;
    emit cardChanged();
    invalidate();
}

void TemplateCardItem::setCameraColor(const QString& color) {
    if (color == cameraColor_) return;
    cameraColor_ = color;
    emit cardChanged();
    invalidate();
}

double TemplateCardItem::aspectRatio() const {
    const CanvasSize c = canvasSize(state_ ? state_->templateSize() : TemplateSize::post);
    return c.width / c.height;
}

// No value stands for the state's selected card, which cardScene() then puts in. An id that
// templateIDFromRaw does not know ends the same way as an empty one.
std::optional<TemplateCard> TemplateCardItem::card() const {
    if (templateId_.isEmpty()) return std::nullopt;
    const auto id = templateIDFromRaw(templateId_.toStdString());
    if (!id) return std::nullopt;
    TemplateCard c{*id, std::nullopt};
    if (!cameraColor_.isEmpty()) c.cameraColor = cameraColor_.toStdString();
    return c;
}

// Only drops the scene; several changes before the next paint cost one rebuild.
void TemplateCardItem::invalidate() {
    scene_.reset();
    update();
}

const CardScene& TemplateCardItem::scene() {
    if (!scene_) scene_ = state_ ? state_->cardScene(card()) : CardScene{};
    return *scene_;
}

void TemplateCardItem::paint(QPainter* painter) {
    if (!state_ || !state_->hasPhoto()) return;
    const CardScene& s = scene();
    const CardFit fit = fitCard(s.canvas, size());
    if (fit.size.isEmpty()) return;
    CardPainter::paint(*painter, s, fit.scale);
}

// ---- Slot image ----

TemplateSlotImage::TemplateSlotImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void TemplateSlotImage::setTemplateState(TemplateState* state) {
    if (state == state_) return;
    disconnect(connection_);
    state_ = state;
    if (state_) connection_ = connect(state_, &TemplateState::contentChanged, this, &TemplateSlotImage::refresh);
    emit inputsChanged();
    refresh();
}

void TemplateSlotImage::setSlotIndex(int index) {
    if (index == slot_) return;
    slot_ = index;
    emit inputsChanged();
    refresh();
}

// The repaint is asked for even when hasImage_ keeps its value, as one photo may have taken
// another's place.
void TemplateSlotImage::refresh() {
    const bool has = state_ && !state_->slotImage(slot_).isNull();
    if (has != hasImage_) {
        hasImage_ = has;
        emit hasImageChanged();
    }
    update();
}

void TemplateSlotImage::paint(QPainter* painter) {
    if (!state_) return;
    const CardImage image = state_->slotImage(slot_);
    if (image.isNull()) return;
    // Fitted whole inside the box, centred; only the corners are rounded.
    const QSizeF box = size();
    // The smaller ratio makes both sides fit: a 300 × 200 photo in a 100 × 60 box gets min(0.333,
    // 0.3) = 0.3, so it is drawn 90 × 60 with 5 free on the left and right.
    const double s = std::min(box.width() / image.width(), box.height() / image.height());
    const QRectF target((box.width() - image.width() * s) / 2, (box.height() - image.height() * s) / 2,
                        image.width() * s, image.height() * s);
    // Asks for the photo in device pixels, at least 1 each way so that a tiny item never requests
    // an empty size. A 90 × 60 target at a device ratio of 2 asks for 180 × 120.
    const QImage drawn = CardPhotoCache::shared().photo(
        image, double(image.width()) / image.height(),
        QSize(std::max(1, int(std::lround(target.width() * painter->device()->devicePixelRatioF()))),
              std::max(1, int(std::lround(target.height() * painter->device()->devicePixelRatioF())))));
    QPainterPath clip;
    clip.addRoundedRect(target, 2, 2);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setClipPath(clip);
    painter->drawImage(target, drawn);
}

} // namespace zarid
