#pragma once
// The editor's photo canvas. The photo is one texture under a transform
// node: it is uploaded once per displayed image, and quarter turns, flips,
// the straighten angle, zoom and pan only change the matrix. Over it lie
// three painted layers (the frame preview, the crop chrome and the heal
// marks), each drawn from the same CropDisplay layout.
//
// Pointer input is handled here, in layer order: the pan tool takes every
// press while it is on; otherwise the heal brush while the heal tool is on;
// otherwise the crop drags while the crop chrome shows. The wheel zooms or
// pans whatever tool is on and never takes a button.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/CropDisplay.hpp"
#include "editor/CropInteraction.hpp"
#include "editor/HealStrokeBuilder.hpp"
#include "editor/services/EditorSession.hpp"

class QSGTexture;

namespace zarid {

class CanvasFrameLayer;
class CropChromeLayer;
class HealMarksLayer;

class EditorCanvasItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::EditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(double panelTrailingInset READ panelTrailingInset WRITE setPanelTrailingInset NOTIFY
                   panelTrailingInsetChanged)
    // The photo frame to preview (a frame style's width in per cent of the
    // crop's shorter side, the depth of its bottom edge in side widths, 0 for
    // no frame, and its colour as hex). Shown only while before/after is off.
    Q_PROPERTY(double frameWidthPercent READ frameWidthPercent WRITE setFrameWidthPercent NOTIFY frameChanged)
    Q_PROPERTY(double frameBottomFactor READ frameBottomFactor WRITE setFrameBottomFactor NOTIFY frameChanged)
    Q_PROPERTY(QString frameColor READ frameColor WRITE setFrameColor NOTIFY frameChanged)
    // The canvas's tool layers, derived from the session.
    Q_PROPERTY(bool showCropChrome READ showCropChrome NOTIFY layersChanged)
    Q_PROPERTY(bool showHealLayer READ showHealLayer NOTIFY layersChanged)
    // Where the crop rectangle is drawn while the crop chrome shows (its
    // handles at its corners and edges); empty otherwise.
    Q_PROPERTY(QRectF cropRect READ cropRect NOTIFY cropRectChanged)
    // How many times the photo's texture was made (tests and benchmarks).
    Q_PROPERTY(int textureUploads READ textureUploads NOTIFY textureUploadsChanged)

public:
    explicit EditorCanvasItem(QQuickItem* parent = nullptr);
    ~EditorCanvasItem() override;

    EditorSession* session() const { return session_; }
    void setSession(EditorSession* session);
    double panelTrailingInset() const { return panelTrailingInset_; }
    void setPanelTrailingInset(double inset);
    double frameWidthPercent() const { return frame_.widthPercent; }
    void setFrameWidthPercent(double v);
    double frameBottomFactor() const { return frame_.bottomFactor; }
    void setFrameBottomFactor(double v);
    QString frameColor() const { return frameColor_; }
    void setFrameColor(const QString& hex);

    // Crop chrome: the crop tool on, the heal tool off, before/after off.
    bool showCropChrome() const;
    // The heal brush: the heal tool on and before/after off.
    bool showHealLayer() const;
    QRectF cropRect() const;
    int textureUploads() const { return textureUploads_; }

    // The layout of the photo for the current size, crop and tools.
    CropDisplay layout() const;
    // The same laid out the way the heal brush maps points (always the whole
    // turned photo; it lines up with the canvas whenever the heal tool is on).
    CropDisplay healLayout() const;
    // The frame preview in effect (none while before/after is on).
    CropDisplay::Frame effectiveFrame() const;
    QColor effectiveFrameColor() const;
    // The zoom and pan drawn (and under the pointer): the session's
    // displayed view, which eases behind the stored one after a toolbar step.
    double zoom() const;
    Point pan() const;
    // A point of the view with the canvas zoom and pan undone.
    Point toCanvasPoint(QPointF viewPoint) const;

    // Heal brush state the marks layer draws.
    const HealStrokeBuilder& healStroke() const { return heal_; }
    const std::optional<QPointF>& hoverLocation() const { return hover_; }
    const CropInteraction& cropInteraction() const { return crop_; }

signals:
    void sessionChanged();
    void panelTrailingInsetChanged();
    void frameChanged();
    void layersChanged();
    void cropRectChanged();
    void textureUploadsChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Gesture { none, handPan, heal, crop };

    void refreshAll();
    void refreshImage();
    void updateCursorAt(QPointF viewPoint);
    void finishGesture();
    void writeCrop(const CropState& crop, bool straightenDragging);
    Size displayedImageSize() const;
    void panBy(double dx, double dy);

    QPointer<EditorSession> session_;
    std::vector<QMetaObject::Connection> sessionConnections_;
    double panelTrailingInset_ = 0;
    CropDisplay::Frame frame_{5, 0};
    QString frameColor_ = QStringLiteral("FFFFFF");
    QRectF lastCropRect_;

    CanvasFrameLayer* frameLayer_ = nullptr;
    CropChromeLayer* chromeLayer_ = nullptr;
    HealMarksLayer* healLayer_ = nullptr;

    // The displayed image and whether the render thread still has to take it.
    QImage image_;
    qint64 imageKey_ = 0;
    qint64 uploadedKey_ = 0; // render side: the image the texture holds
    bool imageDirty_ = false;
    int textureUploads_ = 0;
    bool lastChrome_ = false;
    bool lastHeal_ = false;

    Gesture gesture_ = Gesture::none;
    QPointF pressPoint_;
    QPointF lastPoint_;
    bool cropDragStarted_ = false;
    CropInteraction crop_;
    HealStrokeBuilder heal_;
    std::optional<QPointF> hover_;
};

} // namespace zarid
