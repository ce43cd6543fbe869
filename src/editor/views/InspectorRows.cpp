/*
 * Reshapes the editor's constant row tables into lists of maps for QML, and passes on the texts
 * made by the free functions of the same names. Nothing is stored, so each call builds its result
 * anew.
 */
#include "editor/views/InspectorRows.hpp"

#include <QVariantMap>

#include "editor/EffectAndHealRows.hpp"
#include "editor/LightSliderRows.hpp"

namespace zarid {

namespace {

// Built from pointer and length, as a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QVariantList lightRows(bool color) {
    QVariantList rows;
    for (const LightSliderRow& r : kLightSliderRows) {
        // One table holds both groups, and each group keeps the table's order.
        if (r.isColor != color) continue;
        rows.append(QVariantMap{{QStringLiteral("name"), q(r.name)},
                                {QStringLiteral("from"), r.lower},
                                {QStringLiteral("to"), r.upper},
                                {QStringLiteral("step"), r.step}});
    }
    return rows;
}

QVariantMap setting(const EffectSetting& s) {
    return {{QStringLiteral("title"), q(s.title)},
            {QStringLiteral("key"), q(s.key)},
            {QStringLiteral("resetValue"), s.resetValue}};
}

} // namespace

QVariantList InspectorRowCatalog::toneRows() { return lightRows(false); }
QVariantList InspectorRowCatalog::colorRows() { return lightRows(true); }

QVariantList InspectorRowCatalog::effectRows() {
    QVariantList rows;
    for (const EffectRow& r : kEffectRows) {
        // The main setting's keys lie on the row itself, and the further settings are nested as
        // maps of the same form.
        QVariantMap row = setting(r.main);
        QVariantList subs;
        for (const EffectSetting& s : r.subSettings) subs.append(setting(s));
        row.insert(QStringLiteral("subSettings"), subs);
        rows.append(row);
    }
    return rows;
}

// The zarid:: is needed: inside the class the bare name would find this member and not the free
// function.
QString InspectorRowCatalog::effectValueText(double value) { return QString::fromStdString(zarid::effectValueText(value)); }

QString InspectorRowCatalog::effectChevronLabel(const QString& title, bool expanded) {
    return QString::fromStdString(zarid::effectChevronLabel(title.toStdString(), expanded));
}

QString InspectorRowCatalog::healStrokeCountText(int strokes) {
    // A negative count is raised to 0 first, as -1 cast to std::size_t would become a huge number.
    return QString::fromStdString(zarid::healStrokeCountText(std::size_t(std::max(strokes, 0))));
}

QString InspectorRowCatalog::healBrushSizeText(double radius) {
    return QString::fromStdString(zarid::healBrushSizeText(radius));
}

QString InspectorRowCatalog::healOpacityText(double opacity) {
    return QString::fromStdString(zarid::healOpacityText(opacity));
}

} // namespace zarid
