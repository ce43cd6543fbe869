#pragma once
// A picture of a library file, loaded by its key (path, version, tier)
// through the thumbnail cache: the best picture already in memory at once,
// then, unless that one already covers the tier, the one of its own tier,
// asked for through the cache's request queue (a request still waiting when
// the key changes or the item goes inactive is dropped unasked). A result
// that arrives for an older key is dropped, so a delegate reused for another
// photo never shows the old one; a new version or tier keeps the current
// picture until the new one comes.
// A load that yields nothing (an unreadable or broken file) leaves the item
// `loadFailed` until its key changes or it becomes active again; a picture
// it already had stays.
// With no path the item shows `image` as given (the preview panel's decode).
// The gallery cells, the preview panel and the editor's filmstrip draw with it.
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class QSGImageNode;

namespace zarid {

class ThumbnailCache;

class ThumbnailItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // The path's last component (what a screen reader says for the item).
    Q_PROPERTY(QString fileName READ fileName NOTIFY pathChanged FINAL)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    // The cell's nominal size in points; with the display's pixel ratio it
    // picks the tier (150 / 300 / 600 px).
    Q_PROPERTY(qreal displaySize READ displaySize WRITE setDisplaySize NOTIFY displaySizeChanged)
    Q_PROPERTY(int tier READ tier NOTIFY tierChanged)
    // Fill crops the picture to the item; Fit fits it inside, centred.
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    // False drops the picture and any load (a delegate scrolled away or pooled).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool isCloudOnly READ isCloudOnly NOTIFY cloudOnlyChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    // The picture's own size in pixels (0 × 0 without one).
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureChanged)

public:
    enum FillMode { Fill, Fit };
    Q_ENUM(FillMode)

    explicit ThumbnailItem(QQuickItem* parent = nullptr);
    ~ThumbnailItem() override;

    // The cache every item uses (the shared one unless replaced, for tests).
    static void setCache(ThumbnailCache* cache);
    static ThumbnailCache& cache();

    QString path() const { return path_; }
    QString fileName() const { return path_.mid(path_.lastIndexOf(u'/') + 1); }
    void setPath(const QString& path);
    int version() const { return version_; }
    void setVersion(int version);
    qreal displaySize() const { return displaySize_; }
    void setDisplaySize(qreal size);
    int tier() const { return tier_; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);
    bool active() const { return active_; }
    void setActive(bool active);
    QImage image() const { return picture_; }
    void setImage(const QImage& image);
    bool hasPicture() const { return !picture_.isNull(); }
    bool isCloudOnly() const { return cloudOnly_; }
    bool loadFailed() const { return loadFailed_; }
    QSize pictureSize() const { return picture_.size(); }
    // Shows what its key will show: a picture with no request waiting, or
    // the failed or cloud-only state.
    bool settled() const { return loadFailed_ || cloudOnly_ || (!picture_.isNull() && request_ == 0); }

signals:
    void pathChanged();
    void versionChanged();
    void displaySizeChanged();
    void tierChanged();
    void fillModeChanged();
    void activeChanged();
    void imageChanged();
    void pictureChanged();
    void cloudOnlyChanged();
    void loadFailedChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // The picture's node within `bounds` (item coordinates), fitted or
    // cropped by the fill mode, its texture renewed when the picture
    // changed; deletes `node` and returns null without a picture.
    QSGImageNode* updatePictureNode(QSGImageNode* node, const QRectF& bounds);

private:
    void updateTier();
    void reload(bool keepPicture);
    void show(const QImage& image);
    void setCloudOnly(bool cloudOnly);
    void setLoadFailed(bool failed);
    void releaseRequest();

    QString path_;
    int version_ = 0;
    qreal displaySize_ = 0;
    int tier_ = 150;
    FillMode fillMode_ = Fit;
    bool active_ = true;
    bool cloudOnly_ = false;
    bool loadFailed_ = false;
    QImage picture_;
    bool textureDirty_ = false;
    QSize textureScaledTo_; // software renderer: the size the texture was scaled down to
    std::uint64_t generation_ = 0; // the current key's; older results are dropped
    std::uint64_t request_ = 0;    // the current key's ticket while it is unanswered
    QPointer<ThumbnailCache> requestCache_;
};

} // namespace zarid
