#pragma once
// Reading stored settings: a value written by hand or by an older build may
// not be of the type asked for, and then reads as the fallback.
#include <QSettings>
#include <QString>
#include <QVariant>

namespace zarid {

// A boolean setting: a stored bool, or "true"/"1" and "false"/"0" in any case
// and with surrounding blanks; anything else (or nothing) is `fallback`.
inline bool readSettingBool(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant v = settings.value(key);
    if (!v.isValid()) return fallback;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

} // namespace zarid
