#pragma once
// Draws one template card, scaled to fit the item at its top-left corner:
// the inspector's tiles and the canvas card. The scene comes from the
// TemplateState through the dispatch, so what the item shows is what the
// export writes (CardPainter draws both).
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "templates/views/TemplateState.hpp"

namespace zarid {

class TemplateCardItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::TemplateState* templateState READ templateState WRITE setTemplateState NOTIFY templateStateChanged)
    // A card of the offered list ("layout3", "layout12" with a colour); the
    // selected card when empty.
    Q_PROPERTY(QString templateId READ templateId WRITE setTemplateId NOTIFY cardChanged)
    Q_PROPERTY(QString cameraColor READ cameraColor WRITE setCameraColor NOTIFY cardChanged)
    // Canvas width ÷ height of the current size (0.8 post, 0.5625 story).
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)

public:
    explicit TemplateCardItem(QQuickItem* parent = nullptr);

    TemplateState* templateState() const { return state_; }
    void setTemplateState(TemplateState* state);
    QString templateId() const { return templateId_; }
    void setTemplateId(const QString& id);
    QString cameraColor() const { return cameraColor_; }
    void setCameraColor(const QString& color);
    double aspectRatio() const;

    void paint(QPainter* painter) override;
    // The scene the item draws now (rebuilt when its inputs changed).
    const CardScene& scene();

signals:
    void templateStateChanged();
    void cardChanged();
    void aspectRatioChanged();

private:
    void invalidate();
    std::optional<TemplateCard> card() const;

    QPointer<TemplateState> state_;
    QString templateId_;
    QString cameraColor_;
    std::optional<CardScene> scene_;
    QMetaObject::Connection contentConnection_, choiceConnection_;
};

// One slot's photo in the template source panel: fitted whole, centred.
class TemplateSlotImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zarid::TemplateState* templateState READ templateState WRITE setTemplateState NOTIFY inputsChanged)
    Q_PROPERTY(int slotIndex READ slotIndex WRITE setSlotIndex NOTIFY inputsChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)

public:
    explicit TemplateSlotImage(QQuickItem* parent = nullptr);
    TemplateState* templateState() const { return state_; }
    void setTemplateState(TemplateState* state);
    int slotIndex() const { return slot_; }
    void setSlotIndex(int index);
    bool hasImage() const { return hasImage_; }
    void paint(QPainter* painter) override;

signals:
    void inputsChanged();
    void hasImageChanged();

private:
    void refresh();
    QPointer<TemplateState> state_;
    int slot_ = 0;
    bool hasImage_ = false;
    QMetaObject::Connection connection_;
};

} // namespace zarid
