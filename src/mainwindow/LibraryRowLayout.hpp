#pragma once
// The library row's layout: the sidebar's and the preview's shares of the
// width (dragged at their dividers, kept in QSettings under
// "navigatorFraction" and "previewFraction"; a stored value that is not a
// finite number reads as the default), the columns the gallery shows and
// the thumbnails' refresh counter. GUI thread only.
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "library/views/LibraryLayoutSettings.hpp"
#include "mainwindow/MainWindowRules.hpp"

class QSettings;

namespace zarid {

class LibraryRowLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // Whether the sidebar and the preview show, and the thumbnails' scale.
    Q_PROPERTY(zarid::LibraryLayoutSettings* settings READ layoutSettings CONSTANT)
    Q_PROPERTY(double navigatorFraction READ navigatorFraction NOTIFY layoutChanged)
    Q_PROPERTY(double previewFraction READ previewFraction NOTIFY layoutChanged)
    Q_PROPERTY(int galleryColumns READ galleryColumns WRITE setGalleryColumns NOTIFY galleryColumnsChanged)
    Q_PROPERTY(int thumbnailVersion READ thumbnailVersion NOTIFY thumbnailVersionChanged)

public:
    LibraryRowLayout(LibraryLayoutSettings& layout, QSettings& settings, QObject* parent = nullptr);

    LibraryLayoutSettings* layoutSettings() const { return &layout_; }
    double navigatorFraction() const { return navigatorFraction_; }
    double previewFraction() const { return previewFraction_; }
    mainwindow::LibraryColumns libraryColumns(double width) const;
    // For QML: {navigator, gallery, preview, showsNavigator, showsPreview}.
    Q_INVOKABLE QVariantMap libraryColumnWidths(double width) const;
    Q_INVOKABLE void dragNavigatorDivider(double translation, double width);
    Q_INVOKABLE void dragPreviewDivider(double translation, double width);
    int galleryColumns() const { return galleryColumns_; }
    void setGalleryColumns(int columns);
    int thumbnailVersion() const { return thumbnailVersion_; }
    // The gallery and the filmstrip read their thumbnails again.
    void bumpThumbnailVersion();

signals:
    void layoutChanged();
    void galleryColumnsChanged();
    void thumbnailVersionChanged();

private:
    LibraryLayoutSettings& layout_;
    QSettings& settings_;
    double navigatorFraction_ = mainwindow::LibraryColumns::kNavigatorDefaultShare;
    double previewFraction_ = mainwindow::LibraryColumns::kPreviewDefaultShare;
    int galleryColumns_ = 1;
    int thumbnailVersion_ = 0;
};

} // namespace zarid
