/*
 * Holds the library row's divider shares, gallery column count and thumbnail version, and
 * announces their changes by signal. The shares are read from the settings at construction, turned
 * into column widths by LibraryColumns for whatever width the caller passes, and written back
 * after a drag that changes them. The column count and the version are not saved.
 */
#include "mainwindow/LibraryRowLayout.hpp"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace zarid {

namespace {

// A missing or unparsable value fails the conversion, and the finite check also rejects a stored
// "nan" or "inf"; each yields the fallback.
double readFinite(const QSettings& s, const QString& key, double fallback) {
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

} // namespace

LibraryRowLayout::LibraryRowLayout(LibraryLayoutSettings& layout, QSettings& settings, QObject* parent)
    : QObject(parent), layout_(layout), settings_(settings) {
    // The member's present value is its own fallback, so an unusable setting leaves it unchanged.
    navigatorFraction_ = readFinite(settings_, QStringLiteral("navigatorFraction"), navigatorFraction_);
    previewFraction_ = readFinite(settings_, QStringLiteral("previewFraction"), previewFraction_);
}

mainwindow::LibraryColumns LibraryRowLayout::libraryColumns(double width) const {
    return mainwindow::LibraryColumns::compute(width, layout_.showNavigator(), layout_.showLibraryPreview(),
                                               navigatorFraction_, previewFraction_);
}

QVariantMap LibraryRowLayout::libraryColumnWidths(double width) const {
    const auto c = libraryColumns(width);
    return {{QStringLiteral("navigator"), c.navigator},
            {QStringLiteral("gallery"), c.gallery},
            {QStringLiteral("preview"), c.preview},
            {QStringLiteral("showsNavigator"), c.showsNavigator},
            {QStringLiteral("showsPreview"), c.showsPreview}};
}

void LibraryRowLayout::dragNavigatorDivider(double translation, double width) {
    if (!std::isfinite(translation)) return;
    // The drag is applied to columns laid out with the current share, so a second call builds on
    // the result of the first.
    const double share = libraryColumns(width).navigatorFractionAfterDrag(translation);
    // An unchanged share is neither saved nor announced.
    if (share == navigatorFraction_) return;
    navigatorFraction_ = share;
    settings_.setValue(QStringLiteral("navigatorFraction"), share);
    emit layoutChanged();
}

void LibraryRowLayout::dragPreviewDivider(double translation, double width) {
    if (!std::isfinite(translation)) return;
    const double share = libraryColumns(width).previewFractionAfterDrag(translation);
    if (share == previewFraction_) return;
    previewFraction_ = share;
    settings_.setValue(QStringLiteral("previewFraction"), share);
    emit layoutChanged();
}

void LibraryRowLayout::setGalleryColumns(int columns) {
    // Clamped before the comparison: 0 or a negative count becomes 1, and if the count is already
    // 1 no signal follows.
    columns = std::max(columns, 1);
    if (columns == galleryColumns_) return;
    galleryColumns_ = columns;
    emit galleryColumnsChanged();
}

void LibraryRowLayout::bumpThumbnailVersion() {
    ++thumbnailVersion_;
    emit thumbnailVersionChanged();
}

} // namespace zarid
