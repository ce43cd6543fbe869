#include "library/views/ThumbnailItem.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

#include "library/CloudFileStatus.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "library/views/GalleryLayout.hpp"
#include "library/views/ThumbnailRequestQueue.hpp"

namespace zarid {

namespace {
ThumbnailCache* gCache = nullptr;
} // namespace

ThumbnailItem::ThumbnailItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

ThumbnailItem::~ThumbnailItem() { releaseRequest(); }

void ThumbnailItem::setCache(ThumbnailCache* cache) { gCache = cache; }

void ThumbnailItem::releaseRequest() {
    if (!request_) return;
    if (requestCache_) ThumbnailRequestQueue::of(*requestCache_).release(request_);
    request_ = 0;
    requestCache_.clear();
}

ThumbnailCache& ThumbnailItem::cache() { return gCache ? *gCache : ThumbnailCache::shared(); }

void ThumbnailItem::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    emit pathChanged();
    reload(false);
}

void ThumbnailItem::setVersion(int version) {
    if (version == version_) return;
    version_ = version;
    emit versionChanged();
    reload(true);
}

void ThumbnailItem::setDisplaySize(qreal size) {
    if (size == displaySize_) return;
    displaySize_ = size;
    emit displaySizeChanged();
    updateTier();
}

void ThumbnailItem::updateTier() {
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int tier = pixelSize(gallery::tierFor(scale, displaySize_));
    if (tier == tier_) return;
    tier_ = tier;
    emit tierChanged();
    reload(true);
}

void ThumbnailItem::setFillMode(FillMode mode) {
    if (mode == fillMode_) return;
    fillMode_ = mode;
    emit fillModeChanged();
    update();
}

void ThumbnailItem::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    reload(false);
}

void ThumbnailItem::setImage(const QImage& image) {
    if (!path_.isEmpty()) return; // a keyed item takes its pictures from the cache
    ++generation_;
    show(image);
    emit imageChanged();
}

void ThumbnailItem::setCloudOnly(bool cloudOnly) {
    if (cloudOnly == cloudOnly_) return;
    cloudOnly_ = cloudOnly;
    emit cloudOnlyChanged();
}

void ThumbnailItem::setLoadFailed(bool failed) {
    if (failed == loadFailed_) return;
    loadFailed_ = failed;
    emit loadFailedChanged();
}

void ThumbnailItem::show(const QImage& image) {
    const bool had = !picture_.isNull();
    if (image.isNull() && !had) return;
    picture_ = image;
    textureDirty_ = true;
    update();
    emit pictureChanged();
}

void ThumbnailItem::componentComplete() {
    QQuickItem::componentComplete();
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    tier_ = pixelSize(gallery::tierFor(scale, displaySize_));
    reload(true);
}

void ThumbnailItem::reload(bool keepPicture) {
    if (!isComponentComplete()) return; // loads once every property is set
    const std::uint64_t generation = ++generation_;
    releaseRequest(); // the earlier key's request, if it still waits
    setLoadFailed(false);
    if (path_.isEmpty() || !active_) {
        if (!keepPicture || !active_) show(QImage());
        return;
    }
    const std::filesystem::path file(path_.toStdString());
    if (!isAvailableLocally(file)) {
        show(QImage());
        setCloudOnly(true);
        return;
    }
    setCloudOnly(false);
    ThumbnailCache& c = cache();
    // A picture in memory replaces the old one at once: a cell reused for
    // another photo (a scroll, a repack) goes through no empty state, which
    // would set its placeholder, spinner timer and overlays off and back.
    const QImage cached = c.cachedThumbnail(path_);
    if (!cached.isNull()) show(cached);
    else if (!keepPicture) show(QImage());
    // A picture of this tier or larger is what the request would answer.
    if (std::max(cached.width(), cached.height()) >= tier_) return;
    requestCache_ = &c;
    // An answer from memory comes before request() returns: the ticket is
    // kept only while the answer is still to come.
    constexpr std::uint64_t kAsking = ~std::uint64_t(0);
    request_ = kAsking;
    const auto ticket = ThumbnailRequestQueue::of(c).request(path_, static_cast<ThumbnailTier>(tier_),
                                                             [this, generation](const QImage& image) {
                                                                 request_ = 0;
                                                                 requestCache_.clear();
                                                                 if (generation != generation_) return; // an older key's
                                                                 if (image.isNull()) setLoadFailed(true);
                                                                 else show(image);
                                                             });
    if (request_ == kAsking) request_ = ticket;
}

void ThumbnailItem::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) {
        if (value.window) {
            updateTier();
            textureDirty_ = true;
        }
    }
    QQuickItem::itemChange(change, value);
}

void ThumbnailItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* ThumbnailItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    return updatePictureNode(static_cast<QSGImageNode*>(old), QRectF(0, 0, width(), height()));
}

QSGImageNode* ThumbnailItem::updatePictureNode(QSGImageNode* node, const QRectF& bounds) {
    if (picture_.isNull() || bounds.width() <= 0 || bounds.height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        textureDirty_ = true;
    }
    // The picture's part that shows and where, in picture pixels and item
    // coordinates, with the scale between them.
    const QSizeF src = picture_.size();
    QRectF source(QPointF(0, 0), src);
    QRectF target;
    double scale = 1;
    if (fillMode_ == Fill) {
        // Crop the picture to the bounds' aspect, centred.
        scale = std::max(bounds.width() / src.width(), bounds.height() / src.height());
        const QSizeF shown(bounds.width() / scale, bounds.height() / scale);
        source = QRectF(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
        target = bounds;
    } else {
        scale = std::min(bounds.width() / src.width(), bounds.height() / src.height());
        const QSizeF shown(src.width() * scale, src.height() * scale);
        target = QRectF(QPointF(bounds.x() + (bounds.width() - shown.width()) / 2,
                                bounds.y() + (bounds.height() - shown.height()) / 2),
                        shown);
    }

    // The software renderer scales a picture every time it draws it, and a
    // gallery of pictures drawn at under half their size took three times a
    // bare grid's frame in a scroll. There a picture is halved, once, until
    // it is less than twice the pixels it covers, in the painter's own
    // format; a resize seldom crosses a halving, so it does not scale every
    // picture again on each frame.
    QSize scaledTo; // empty: the picture as it is
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software) {
        const double pixels = scale * window()->effectiveDevicePixelRatio();
        if (pixels > 0 && pixels <= 0.5) {
            const double halved = std::exp2(-std::floor(std::log2(1 / pixels)));
            scaledTo = QSize(std::max(1, static_cast<int>(std::lround(src.width() * halved))),
                             std::max(1, static_cast<int>(std::lround(src.height() * halved))));
        }
        if (scaledTo != textureScaledTo_) textureDirty_ = true;
    }
    if (textureDirty_) {
        if (software) {
            QImage image = picture_.convertToFormat(picture_.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                               : QImage::Format_RGB32);
            if (!scaledTo.isEmpty()) image = image.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            node->setTexture(window()->createTextureFromImage(image));
        } else {
            // Thumbnails go into the window's shared atlas (a preview too
            // large for it gets a texture of its own). A scroll brings a new
            // picture nearly every frame; each in a texture of its own made a
            // software GL driver allocate fresh memory for every one, and the
            // page faults of filling it, under our fixed malloc thresholds a
            // new mapping each time, held some scrolls at twice the frame time.
            node->setTexture(window()->createTextureFromImage(picture_, QQuickWindow::TextureCanUseAtlas));
        }
        textureScaledTo_ = scaledTo;
        textureDirty_ = false;
    }
    if (!scaledTo.isEmpty()) {
        const double fx = scaledTo.width() / src.width();
        const double fy = scaledTo.height() / src.height();
        source = QRectF(source.x() * fx, source.y() * fy, source.width() * fx, source.height() * fy);
    }
    node->setSourceRect(source);
    node->setRect(target);
    return node;
}

} // namespace zarid
