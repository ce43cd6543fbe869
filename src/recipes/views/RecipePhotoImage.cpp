/*
 * Draws one photo and keeps it matched to its address and pixel size. Changes to these and entry
 * into a window run refresh, which takes the cached image or starts a load; the result goes
 * through setImage, which marks the texture as outdated and asks for a repaint, and
 * updatePaintNode then updates the node. A load's callback is ignored once loadToken_ has moved
 * on, so refresh and itemChange raise the token to abandon a load.
 */
#include "recipes/views/RecipePhotoImage.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGRectangleNode>
#include <QSGTexture>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/ViewPhotoCache.hpp"

namespace zarid {

RecipePhotoImage::RecipePhotoImage(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

RecipePhotoImage::~RecipePhotoImage() = default;

void RecipePhotoImage::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    emit urlChanged();
    refresh();
}

void RecipePhotoImage::setPixelWidth(int width) {
    if (width == pixelWidth_) return;
    pixelWidth_ = width;
    emit pixelSizeChanged();
    refresh();
}

void RecipePhotoImage::setPixelHeight(int height) {
    if (height == pixelHeight_) return;
    pixelHeight_ = height;
    emit pixelSizeChanged();
    refresh();
}

void RecipePhotoImage::setShowsPlaceholder(bool shown) {
    if (shown == showsPlaceholder_) return;
    showsPlaceholder_ = shown;
    emit showsPlaceholderChanged();
    update();
}

void RecipePhotoImage::setFillMode(FillMode mode) {
    if (mode == fillMode_) return;
    fillMode_ = mode;
    emit fillModeChanged();
    update();
}

void RecipePhotoImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The decode size comes from pixelWidth and pixelHeight, not from the geometry, so a resize
    // needs a repaint but no new image.
    if (newGeometry.size() != oldGeometry.size()) update();
}

void RecipePhotoImage::componentComplete() {
    QQuickItem::componentComplete();
    refresh();
}

void RecipePhotoImage::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    if (!value.window) {
        // Off screen: a load still running no longer counts.
        ++loadToken_;
        // Cleared so that a return to a window can start a new load for the same address.
        loading_ = false;
        return;
    }
    refresh();
}

void RecipePhotoImage::setImage(const QImage& image) {
    // Copies of a QImage share its cacheKey, so setting the picture already held causes no repaint
    // and no new texture.
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) return;
    const bool had = hasImage();
    image_ = image;
    imageDirty_ = true;
    if (had != hasImage()) emit hasImageChanged();
    update();
}

void RecipePhotoImage::refresh() {
    // While QML sets the initial properties this returns at once; componentComplete then makes one
    // lookup with all of them in place.
    if (!isComponentComplete()) return;
    const int target = targetSize();
    if (url_.isEmpty() || target <= 0) {
        ++loadToken_;
        loading_ = false;
        setImage({});
        return;
    }
    RecipePhotoCache& cache = viewPhotoCache();
    const QImage cached = cache.cachedImage(url_, target);
    if (!cached.isNull()) {
        ++loadToken_;
        loading_ = false;
        setImage(cached);
        return;
    }
    // Never another address's (or size's) picture.
    setImage({});
    if (!window()) return;
    // A change that leaves the larger side alone, such as 200x300 to 250x300, keeps the target at
    // 300 and lets the running load go on.
    if (loading_ && loadingURL_ == url_ && loadingSize_ == target) return;
    const std::uint64_t token = ++loadToken_;
    loading_ = true;
    loadingURL_ = url_;
    loadingSize_ = target;
    store::whenDone(cache.image(url_, target), this, [this, token](store::Outcome<QImage> loaded) {
        if (token != loadToken_) return;
        loading_ = false;
        // Counted for a load without an image too, so the number tells that loading ended, not
        // that a picture came.
        ++loadGeneration_;
        emit loadGenerationChanged();
        QImage image = viewPhotoCache().cachedImage(url_, targetSize());
        if (image.isNull() && loaded.value) image = *loaded.value;
        setImage(image);
    });
}

namespace {

// The part of the image shown and where, for the item's size.
void place(RecipePhotoImage::FillMode mode, const QSizeF& imageSize, const QRectF& bounds, QRectF* source,
           QRectF* target) {
    *source = QRectF(QPointF(0, 0), imageSize);
    *target = bounds;
    // An empty size would lead to a division by zero below.
    if (imageSize.isEmpty() || bounds.isEmpty() || mode == RecipePhotoImage::FillMode::Stretch) return;
    const qreal imageRatio = imageSize.width() / imageSize.height();
    const qreal boundsRatio = bounds.width() / bounds.height();
    // A 300x200 image in a 100x100 item has ratio 1.5 against 1, so it fills the width and its
    // height becomes about 66.7, centred.
    if (mode == RecipePhotoImage::FillMode::PreserveAspectFit) {
        QSizeF size = bounds.size();
        if (imageRatio > boundsRatio)
            size.setHeight(bounds.width() / imageRatio);
        else
            size.setWidth(bounds.height() * imageRatio);
        *target = QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
        return;
    }
    QSizeF crop = imageSize;
    // The same image cropped: the source becomes 200x200, starting at x = 50.
    if (imageRatio > boundsRatio)
        crop.setWidth(imageSize.height() * boundsRatio);
    else
        crop.setHeight(imageSize.width() / boundsRatio);
    *source = QRectF(QPointF((imageSize.width() - crop.width()) / 2, (imageSize.height() - crop.height()) / 2), crop);
}

} // namespace

// The returned node takes the place of old, so a node of the other kind has to be deleted here
// before a new one is returned.
QSGNode* RecipePhotoImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const QRectF bounds = boundingRect();
    if (image_.isNull()) {
        if (auto* imageNode = dynamic_cast<QSGImageNode*>(old)) {
            delete imageNode;
            old = nullptr;
        }
        if (!showsPlaceholder_ || bounds.isEmpty()) {
            delete old;
            return nullptr;
        }
        auto* rect = dynamic_cast<QSGRectangleNode*>(old);
        if (!rect) rect = window()->createRectangleNode();
        rect->setColor(QColor::fromRgba(kPlaceholderColor));
        rect->setRect(bounds);
        return rect;
    }
    auto* node = dynamic_cast<QSGImageNode*>(old);
    if (!node) {
        delete old;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A fresh node has no texture, though textureKey_ may still match from an earlier node.
        imageDirty_ = true;
    }
    QRectF source;
    QRectF target;
    place(fillMode_, QSizeF(image_.size()), bounds, &source, &target);
    // The software renderer scales with the painter on every frame; hand it
    // the shown part at the item's pixel size instead, scaled once.
    QSize scaledSize;
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        const QSize pixels = (target.size() * window()->effectiveDevicePixelRatio()).toSize();
        // Scaling goes down only: a 400x600 source in a 100x150 item at pixel ratio 2 becomes
        // 200x300. If the item's pixels reach the source's size in either direction, the whole
        // image is the texture.
        if (!pixels.isEmpty() && pixels.width() < source.width() && pixels.height() < source.height())
            scaledSize = pixels;
    }
    if (imageDirty_ || textureKey_ != image_.cacheKey() || textureSize_ != scaledSize) {
        const QImage shown = scaledSize.isEmpty()
                                 ? image_
                                 : image_.copy(source.toAlignedRect()).scaled(scaledSize, Qt::IgnoreAspectRatio,
                                                                              Qt::SmoothTransformation);
        node->setTexture(window()->createTextureFromImage(shown));
        textureKey_ = image_.cacheKey();
        textureSize_ = scaledSize;
        imageDirty_ = false;
    }
    node->setFiltering(QSGTexture::Linear);
    node->setMipmapFiltering(QSGTexture::None);
    // A scaled texture holds just the shown part and is drawn whole; otherwise the source
    // rectangle does the cropping.
    node->setSourceRect(scaledSize.isEmpty() ? source : QRectF(QPointF(0, 0), QSizeF(scaledSize)));
    node->setRect(target);
    return node;
}

} // namespace zarid
