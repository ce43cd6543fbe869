#pragma once
// The one item every recipe photo is drawn with. It asks the photo cache,
// synchronously, for the image decoded at its target size (the larger of
// pixelWidth and pixelHeight), so a photo decoded before shows in the very
// first frame; otherwise it starts one cache load for the address, guarded
// by a generation so a load for an earlier address (or one abandoned when
// the item left its window) changes nothing. The cache downloads and
// decodes off the GUI thread, never at full size. The item keeps no image
// of its own beyond the one it draws.
//
// While no image is there it draws the #232323 placeholder fill when
// showsPlaceholder is true (the QML places the portrait icon over it while
// hasImage is false), else nothing.
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstdint>

namespace zarid {

class RecipePhotoCache;

class RecipePhotoImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int pixelWidth READ pixelWidth WRITE setPixelWidth NOTIFY pixelSizeChanged)
    Q_PROPERTY(int pixelHeight READ pixelHeight WRITE setPixelHeight NOTIFY pixelSizeChanged)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder WRITE setShowsPlaceholder NOTIFY showsPlaceholderChanged)
    // Stretch (the caller's frame), PreserveAspectFit or PreserveAspectCrop
    // (cropped inside the item; no clip needed).
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
    // Plus one after each load that ran to its end for the current address.
    Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY loadGenerationChanged)

public:
    enum class FillMode { Stretch, PreserveAspectFit, PreserveAspectCrop };
    Q_ENUM(FillMode)

    static constexpr QRgb kPlaceholderColor = 0xFF232323;

    explicit RecipePhotoImage(QQuickItem* parent = nullptr);
    ~RecipePhotoImage() override;

    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url);
    int pixelWidth() const { return pixelWidth_; }
    void setPixelWidth(int width);
    int pixelHeight() const { return pixelHeight_; }
    void setPixelHeight(int height);
    bool showsPlaceholder() const { return showsPlaceholder_; }
    void setShowsPlaceholder(bool shown);
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);
    bool hasImage() const { return !image_.isNull(); }
    int loadGeneration() const { return loadGeneration_; }
    int targetSize() const { return std::max(pixelWidth_, pixelHeight_); }
    const QImage& image() const { return image_; }

signals:
    void urlChanged();
    void pixelSizeChanged();
    void showsPlaceholderChanged();
    void fillModeChanged();
    void hasImageChanged();
    void loadGenerationChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Reads the cache; starts a load when it holds nothing and the item is in a window.
    void refresh();
    void setImage(const QImage& image);

    QUrl url_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    bool showsPlaceholder_ = true;
    FillMode fillMode_ = FillMode::PreserveAspectCrop;
    QImage image_;
    qint64 textureKey_ = 0;
    // The software renderer draws the texture as given: it gets the shown
    // part already scaled to the item's pixels (this size), so scrolling
    // does not rescale the photo every frame. Empty: the whole image.
    QSize textureSize_;
    bool imageDirty_ = false;
    int loadGeneration_ = 0;
    // Identifies the running load; anything else that finishes is stale.
    std::uint64_t loadToken_ = 0;
    bool loading_ = false;
    QUrl loadingURL_;
    int loadingSize_ = 0;
};

} // namespace zarid
