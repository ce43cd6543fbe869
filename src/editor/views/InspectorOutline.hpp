#pragma once
// The inspector's outline: the panel rectangle with the bulge around the
// active tab, as a path and as the painted item behind the panel column and
// the tab bar. Also the panels' titles, icons and tab order for QML.
#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "editor/InspectorPanel.hpp"
#include "editor/services/InspectorPanelEnum.hpp"

namespace zarid {

// The closed outline for an offered rectangle of the given height (its
// origin and width play no part). Not clamped: when the height leaves less
// room than the bulge needs, the right edge runs back up and crosses itself.
QPainterPath inspectorUnionPath(const InspectorUnionShape& shape, double height);

// Fills the outline and strokes it over the fill. The stroke's outer half
// lies outside the path, so the item is larger by `margin` on every side
// and draws the path `margin` in from its top-left; the host places it
// `margin` up and to the left.
class InspectorOutlineItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double tabCenterY READ tabCenterY WRITE setTabCenterY NOTIFY shapeChanged)
    Q_PROPERTY(double panelWidth READ panelWidth WRITE setPanelWidth NOTIFY shapeChanged)
    Q_PROPERTY(double tabWidth READ tabWidth WRITE setTabWidth NOTIFY shapeChanged)
    Q_PROPERTY(double tabHeight READ tabHeight WRITE setTabHeight NOTIFY shapeChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double tabCornerRadius READ tabCornerRadius WRITE setTabCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY styleChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY styleChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY styleChanged)
    Q_PROPERTY(double margin READ margin NOTIFY styleChanged)

public:
    explicit InspectorOutlineItem(QQuickItem* parent = nullptr);

    double tabCenterY() const { return shape_.tabCenterY; }
    void setTabCenterY(double v) { setField(shape_.tabCenterY, v); }
    double panelWidth() const { return shape_.panelWidth; }
    void setPanelWidth(double v) { setField(shape_.panelWidth, v); }
    double tabWidth() const { return shape_.tabWidth; }
    void setTabWidth(double v) { setField(shape_.tabWidth, v); }
    double tabHeight() const { return shape_.tabHeight; }
    void setTabHeight(double v) { setField(shape_.tabHeight, v); }
    double cornerRadius() const { return shape_.cornerRadius; }
    void setCornerRadius(double v) { setField(shape_.cornerRadius, v); }
    double tabCornerRadius() const { return shape_.tabCornerRadius; }
    void setTabCornerRadius(double v) { setField(shape_.tabCornerRadius, v); }
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& c);
    QColor strokeColor() const { return stroke_; }
    void setStrokeColor(const QColor& c);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double w);
    double margin() const { return strokeWidth_ / 2; }

    const InspectorUnionShape& shape() const { return shape_; }
    // The outline's height: the item's less the margins.
    double outlineHeight() const;

    // The editor screen's tab centre for a panel: 35 + 47 x its tab position.
    Q_INVOKABLE static double tabCenterYFor(int panel);

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();
    void styleChanged();

private:
    void setField(double& field, double v);

    InspectorUnionShape shape_;
    QColor fill_{0x23, 0x23, 0x23};
    QColor stroke_{0x2F, 0x2F, 0x2F};
    double strokeWidth_ = 1;
};

// The panels for QML: tab order, titles, icons and the stored text.
class InspectorPanelCatalog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(InspectorPanels)
    QML_SINGLETON
    Q_PROPERTY(QVariantList tabOrder READ tabOrder CONSTANT)

public:
    explicit InspectorPanelCatalog(QObject* parent = nullptr) : QObject(parent) {}

    static QVariantList tabOrder();
    Q_INVOKABLE static QString title(int panel);
    Q_INVOKABLE static QString icon(int panel);
    Q_INVOKABLE static QString rawValue(int panel);
    // The panel switcher's section header; empty for Info and Recipes.
    Q_INVOKABLE static QString panelTitle(int panel);
    // "none", "undoReset", "exportTemplate" or "exportBordered".
    Q_INVOKABLE static QString footer(int panel);
    // The stored setting's text: unknown reads as Info.
    Q_INVOKABLE static int fromStoredValue(const QString& text);
};

} // namespace zarid
