#pragma once
// The avatar crop view's state: the picked file decoded upright in the
// background, the zoom and position of the picture under the 360-point
// circle, and the cut of the square under the circle.
//
// The decode runs on the global thread pool: the file's orientation applied,
// scaled to at most kMaxSide pixels on the longer side while its pixels are
// decoded (JPEG at a reduced DCT scale, other types through QImageReader),
// within an allocation limit (a huge file fails like a broken one). Only the
// newest source counts.
//
// Gestures keep two layers: the live `scale` and `offset` drawn on screen and
// the committed values each new gesture starts from. The offset is the
// displacement of the picture's centre from the circle's centre, in points,
// x to the right and y downward; it never uncovers part of the circle.
#include <QFutureWatcher>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <variant>

namespace zarid {

class AvatarCropModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl sourceURL READ sourceURL WRITE setSourceURL NOTIFY sourceURLChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY statusChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)
    Q_PROPERTY(QSizeF displayedSize READ displayedSize NOTIFY geometryChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY geometryChanged)
    Q_PROPERTY(QPointF offset READ offset NOTIFY geometryChanged)
    Q_PROPERTY(qreal lastCommittedScale READ lastCommittedScale NOTIFY geometryChanged)
    Q_PROPERTY(QPointF lastCommittedOffset READ lastCommittedOffset NOTIFY geometryChanged)

public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    static constexpr qreal kDiameter = 360;
    static constexpr int kMaxSide = 2048;
    static constexpr qreal kMinScale = 1;
    static constexpr qreal kMaxScale = 4;
    static constexpr int kAllocationLimitMB = 256;
    // A larger JPEG file is left to the generic reader.
    static constexpr qint64 kMaxJpegBytes = 256LL * 1024 * 1024;

    static const QString kUnreadableMessage;
    static const QString kDecodeFailedMessage;
    static const QString kCropFailedMessage;

    // ---- The crop arithmetic (pure) ----
    // Points per image pixel at zoom 1: the short side spans the circle.
    static qreal fitFactor(QSize image);
    // How far, per axis, the picture's centre may leave the circle's centre at zoom `scale`.
    static QSizeF offsetBound(QSize image, qreal scale);
    static QPointF clampOffset(QSize image, QPointF offset, qreal scale);
    // The square under the circle in image pixels, exact.
    static QRectF circleSquare(QSize image, QPointF offset, qreal scale);
    // Origin rounded down and far edges rounded up, then clipped to the image.
    static QRect integralCut(QRectF square, QSize image);

    // The decode of a picked file: the upright picture, or the message to show.
    static std::variant<QImage, QString> decodeFile(const QString& path);
    // Image name filters for a file chooser: every type the reader knows.
    static QStringList nameFilters();

    explicit AvatarCropModel(QObject* parent = nullptr);
    ~AvatarCropModel() override;

    const QUrl& sourceURL() const { return sourceURL_; }
    void setSourceURL(const QUrl& url);
    Status status() const { return status_; }
    const QString& loadError() const { return loadError_; }
    const QImage& image() const { return image_; }
    QSize imageSize() const { return image_.size(); }
    QSizeF displayedSize() const;
    qreal scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    qreal lastCommittedScale() const { return committedScale_; }
    QPointF lastCommittedOffset() const { return committedOffset_; }

    // A drag's total translation since it began; its end commits.
    Q_INVOKABLE void dragChanged(QPointF translation);
    Q_INVOKABLE void dragEnded();
    // A magnify gesture's total magnification since it began; its end commits.
    Q_INVOKABLE void magnifyChanged(qreal magnification);
    Q_INVOKABLE void magnifyEnded();
    // Back to zoom 1, centred, committed values included.
    Q_INVOKABLE void resetCrop();
    // Cuts the square under the circle and emits `cropped`; nothing while no
    // picture is shown. A failed cut drops the picture and shows a message.
    Q_INVOKABLE void confirmCrop();

    // Tests give a decoded picture directly.
    void setImageForTest(const QImage& image);

signals:
    void sourceURLChanged();
    void statusChanged();
    void geometryChanged();
    void imageChanged();
    void cropped(const QImage& picture);

private:
    void startLoad();
    void finishLoad(const std::variant<QImage, QString>& result);
    void setGeometry(qreal scale, QPointF offset, qreal committedScale, QPointF committedOffset);

    QUrl sourceURL_;
    Status status_ = Loading;
    QString loadError_;
    QImage image_;
    qreal scale_ = 1;
    QPointF offset_;
    qreal committedScale_ = 1;
    QPointF committedOffset_;
    quint64 generation_ = 0;
};

// Draws the crop model's decoded picture stretched over the item.
class AvatarCropImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::AvatarCropModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit AvatarCropImage(QQuickItem* parent = nullptr);
    AvatarCropModel* model() const { return model_; }
    void setModel(AvatarCropModel* model);
    void paint(QPainter* painter) override;

signals:
    void modelChanged();

private:
    QPointer<AvatarCropModel> model_;
    QMetaObject::Connection connection_;
};

} // namespace zarid
