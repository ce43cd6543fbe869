#pragma once
// A gallery cell's picture and everything drawn with it, in one item and
// one scene-graph subtree: the #191919 placeholder where the picture leaves
// the frame showing (a 3:2 box in Fit mode, the whole item in Fill mode),
// the picture, the white hover veil, the selection ring (2.5 points in the
// accent colour, centred on the frame's edge), the hover scale of
// the box mode and the dimming of photos that cannot be edited or were
// rejected. Loading is the `ThumbnailItem`'s; the corner items, the spinner
// and the cloud / failed symbol are made by the QML cell, only when shown
// (`spinnerDue` says when the spinner shows: a load still running after a
// moment, so cells passing by in a fast scroll and pictures coming from
// memory make none).
#include <QBasicTimer>
#include <QRectF>

#include "library/views/ThumbnailItem.hpp"

class QVariantAnimation;

namespace zarid {

class ThumbnailCellItem : public zarid::ThumbnailItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString flag READ flag WRITE setFlag NOTIFY flagChanged)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setSelected NOTIFY isSelectedChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    // "HEIC", "RAW", "PNG", "TIFF", "VIDEO", or empty (JPEG, no kind).
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY kindChanged)
    // Drawn at 0.4: a kind other than JPEG, or a rejected photo.
    Q_PROPERTY(bool dimmed READ dimmed NOTIFY dimmedChanged)
    // The picture's frame in item coordinates (where the corner items sit).
    Q_PROPERTY(QRectF frameRect READ frameRect NOTIFY frameRectChanged)
    Q_PROPERTY(bool spinnerDue READ spinnerDue NOTIFY spinnerDueChanged)
    // How far the hover effects are in, 0 … 1 (animated).
    Q_PROPERTY(qreal hoverAmount READ hoverAmount NOTIFY hoverAmountChanged)

public:
    static constexpr qreal kRingWidth = 2.5;
    // The outer corner radius of the ring: the frame's 2-point corner
    // stroked 2.5 points wide, centred on the edge.
    static constexpr qreal kRingRadius = 3.25;
    static constexpr qreal kHoverScale = 1.015;
    static constexpr qreal kDimmedOpacity = 0.4;
    static constexpr int kSpinnerDelayMs = 150;

    explicit ThumbnailCellItem(QQuickItem* parent = nullptr);
    ~ThumbnailCellItem() override;

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QString flag() const { return flag_; }
    void setFlag(const QString& flag);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    QString kindLabel() const;
    bool dimmed() const;
    QRectF frameRect() const;
    bool spinnerDue() const { return spinnerDue_; }
    qreal hoverAmount() const { return hoverAmount_; }

signals:
    void kindChanged();
    void flagChanged();
    void isSelectedChanged();
    void hoveredChanged();
    void dimmedChanged();
    void frameRectChanged();
    void spinnerDueChanged();
    void hoverAmountChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Sets the kind or the flag, redrawing when the dimming changes.
    void setDimmingInput(QString& field, const QString& value, void (ThumbnailCellItem::*changed)());
    void updateLoading();
    void updateHover();
    void setSpinnerDue(bool due);

    QString kind_;
    QString flag_;
    bool selected_ = false;
    bool hovered_ = false;
    bool loading_ = false;
    bool spinnerDue_ = false;
    qreal hoverAmount_ = 0;
    QBasicTimer spinnerDelay_;
    QVariantAnimation* hoverAnimation_ = nullptr; // made on the first hover
};

} // namespace zarid
