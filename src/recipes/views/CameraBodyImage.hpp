#pragma once
// Draws the picture of a CameraBodyPictureModel into the item: scaled with
// its aspect ratio kept, to fit inside or to fill (cropped), aligned in the
// frame. Nothing while there is no picture.
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "recipes/views/CameraBodyPictureModel.hpp"

namespace zarid {

class CameraBodyImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::CameraBodyPictureModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    // Qt.AlignTop, Qt.AlignVCenter (default) or Qt.AlignBottom.
    Q_PROPERTY(int verticalAlignment READ verticalAlignment WRITE setVerticalAlignment NOTIFY fillModeChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

public:
    enum FillMode { Fit, Fill };
    Q_ENUM(FillMode)

    explicit CameraBodyImage(QQuickItem* parent = nullptr);

    CameraBodyPictureModel* source() const { return source_; }
    void setSource(CameraBodyPictureModel* source);
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);
    int verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int alignment);
    bool hasPicture() const { return source_ && !source_->picture().isNull(); }

    // Where a picture of `picture` size lands in a frame of `frame` size.
    static QRectF placement(QSizeF picture, QSizeF frame, FillMode mode, int verticalAlignment);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void fillModeChanged();
    void pictureChanged();

private:
    QPointer<CameraBodyPictureModel> source_;
    FillMode fillMode_ = Fit;
    int verticalAlignment_ = Qt::AlignVCenter;
};

} // namespace zarid
