/*
 * Loads the layout choices from a QSettings store once, at construction, and from then on answers
 * reads from memory. Each setter drops a value equal to the one held, then updates the member,
 * writes the store and signals last, so a handler already finds the new value in both places. A
 * later edit of the store by other code is not noticed.
 */
#include "library/views/LibraryLayoutSettings.hpp"

#include <QSettings>
#include <cmath>

#include "library/views/GalleryLayout.hpp"
#include "ui/SettingsValues.hpp"

namespace zarid {

LibraryLayoutSettings::LibraryLayoutSettings(QSettings* settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    // The parameter hides the method of the same name, hence `this->`.
    QSettings& s = this->settings();
    bool ok = false;
    const double scale = s.value(QStringLiteral("thumbnailScale")).toDouble(&ok);
    // Text such as "nan" or "inf" converts with ok set, so finiteness is tested too.
    thumbnailScale_ = ok && std::isfinite(scale) ? gallery::clampZoom(scale) : 1.0;
    const QString mode = s.value(QStringLiteral("gridMode")).toString();
    gridMode_ = mode == QLatin1String("justified") ? mode : QStringLiteral("grid");
    showNavigator_ = readSettingBool(s, QStringLiteral("showNavigator"), true);
    showLibraryPreview_ = readSettingBool(s, QStringLiteral("showLibraryPreview"), true);
}

QSettings& LibraryLayoutSettings::settings() const {
    if (settings_) return *settings_;
    // Created on first use, shared by every instance without its own store, and never deleted.
    static QSettings* app = new QSettings();
    return *app;
}

void LibraryLayoutSettings::setThumbnailScale(double scale) {
    const double clamped = gallery::clampZoom(scale);
    // Compared after clamping: at 2.0, a request for 3.0 becomes 2.0 and neither writes nor
    // signals.
    if (clamped == thumbnailScale_) return;
    thumbnailScale_ = clamped;
    settings().setValue(QStringLiteral("thumbnailScale"), clamped);
    emit thumbnailScaleChanged();
}

void LibraryLayoutSettings::setGridMode(const QString& mode) {
    if (mode != QLatin1String("grid") && mode != QLatin1String("justified")) return;
    if (mode == gridMode_) return;
    gridMode_ = mode;
    settings().setValue(QStringLiteral("gridMode"), mode);
    emit gridModeChanged();
}

void LibraryLayoutSettings::setShowNavigator(bool show) {
    if (show == showNavigator_) return;
    showNavigator_ = show;
    settings().setValue(QStringLiteral("showNavigator"), show);
    emit showNavigatorChanged();
}

void LibraryLayoutSettings::setShowLibraryPreview(bool show) {
    if (show == showLibraryPreview_) return;
    showLibraryPreview_ = show;
    settings().setValue(QStringLiteral("showLibraryPreview"), show);
    emit showLibraryPreviewChanged();
}

} // namespace zarid
