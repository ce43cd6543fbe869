#pragma once
// The inspector panels' row tables and texts for QML: the Light panel's
// slider rows, the Effects panel's rows with their sub-settings, and the
// Effects and Heal panels' value and label texts.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zarid {

class InspectorRowCatalog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(InspectorRows)
    QML_SINGLETON
    // [{name, from, to, step}] of the tone sliders (Exposure ... Blacks) and
    // of the colour sliders (Temperature ... Vibrance).
    Q_PROPERTY(QVariantList toneRows READ toneRows CONSTANT)
    Q_PROPERTY(QVariantList colorRows READ colorRows CONSTANT)
    // [{title, key, resetValue, subSettings: [{title, key, resetValue}]}].
    Q_PROPERTY(QVariantList effectRows READ effectRows CONSTANT)

public:
    explicit InspectorRowCatalog(QObject* parent = nullptr) : QObject(parent) {}

    static QVariantList toneRows();
    static QVariantList colorRows();
    static QVariantList effectRows();
    // "13" for 12.5; empty when not finite.
    Q_INVOKABLE static QString effectValueText(double value);
    // "Expand Grain options" / "Collapse Grain options".
    Q_INVOKABLE static QString effectChevronLabel(const QString& title, bool expanded);
    Q_INVOKABLE static QString healStrokeCountText(int strokes);
    Q_INVOKABLE static QString healBrushSizeText(double radius);
    Q_INVOKABLE static QString healOpacityText(double opacity);
};

} // namespace zarid
