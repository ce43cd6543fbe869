#pragma once
// The library gallery: which state fills it, the count on its toolbar, the
// two layouts' geometry (standard column count, justified rows), the
// thumbnail priority windows of cells coming into view (handed to the cache
// once the cells on screen have their pictures), and where the view
// should scroll to keep the selected photo in sight. The layout settings
// are the host's (LibraryLayoutSettings); the gallery writes them from its
// toolbar.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <utility>

#include "library/services/FilteredPhotoModel.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "library/views/GalleryLayout.hpp"
#include "library/views/GalleryRowsModel.hpp"
#include "library/views/LibraryLayoutSettings.hpp"

namespace zarid {

class ThumbnailCache;

class GalleryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(zarid::PhotoLibrary* library READ library CONSTANT FINAL)
    Q_PROPERTY(zarid::LibraryLayoutSettings* settings READ settings CONSTANT FINAL)
    Q_PROPERTY(zarid::FilteredPhotoModel* photos READ photos CONSTANT FINAL)
    // The justified layout's rows, and the standard grid's.
    Q_PROPERTY(zarid::GalleryRowsModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(zarid::GalleryRowsModel* gridRows READ gridRows CONSTANT FINAL)
    Q_PROPERTY(zarid::GalleryItemActions* actions READ actions CONSTANT FINAL)
    // "loading", "emptyFolder", "noFolder", "noMatch" or "photos".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged FINAL)
    // The current row length: the standard grid's columns, or the number of
    // photos in the selected photo's justified row. The arrow keys step by it.
    // The host's value: it may write it; the layouts write it when theirs changes.
    Q_PROPERTY(int columnCount READ columnCount WRITE setColumnCount NOTIFY columnCountChanged FINAL)
    // Raised by the host after files were rewritten: every cell loads again.
    Q_PROPERTY(int thumbnailVersion READ thumbnailVersion WRITE setThumbnailVersion NOTIFY thumbnailVersionChanged FINAL)
    Q_PROPERTY(bool justified READ justified NOTIFY layoutChanged FINAL)
    // The standard cell's width (columns share the width with 11-point gaps,
    // each at most 180·zoom) and the left edge of the centred columns.
    Q_PROPERTY(double standardCellWidth READ standardCellWidth NOTIFY standardGeometryChanged FINAL)
    Q_PROPERTY(double standardInset READ standardInset NOTIFY standardGeometryChanged FINAL)

public:
    struct Options {
        ThumbnailCache* cache = nullptr; // the shared cache when null
        // A boost goes out once no cell has come into view for this long:
        // a fast scroll, whose window is stale within a frame or two, boosts
        // nothing until it slows down (a boosted decode cannot be stopped
        // halfway, and a screenful of them took the processors from the
        // frames); the cells of one frame always coalesce.
        int boostDelayMs = 120;
    };

    GalleryViewModel(PhotoLibrary& library, LibraryLayoutSettings& settings, GalleryItemActions& actions,
                     QObject* parent = nullptr);
    GalleryViewModel(PhotoLibrary& library, LibraryLayoutSettings& settings, GalleryItemActions& actions,
                     Options options, QObject* parent = nullptr);

    PhotoLibrary* library() const { return &library_; }
    LibraryLayoutSettings* settings() const { return &settings_; }
    FilteredPhotoModel* photos() const { return library_.filteredModel(); }
    GalleryRowsModel* rows() const { return rows_; }
    GalleryRowsModel* gridRows() const { return gridRows_; }
    GalleryItemActions* actions() const { return &actions_; }

    QString state() const;
    QString countText() const;
    int columnCount() const { return columnCount_; }
    void setColumnCount(int count);
    int thumbnailVersion() const { return thumbnailVersion_; }
    void setThumbnailVersion(int version);
    bool justified() const { return settings_.gridMode() == QLatin1String("justified"); }
    double standardCellWidth() const { return standardCellWidth_; }
    double standardInset() const { return standardInset_; }

    // The layouts report their width.
    Q_INVOKABLE void setStandardWidth(double width);
    Q_INVOKABLE void setJustifiedWidth(double width);
    // A standard cell at filtered position `position` came into view.
    Q_INVOKABLE void cellShown(int position);
    // A justified row came into view.
    Q_INVOKABLE void rowShown(int row);
    // The view (re)appeared: scroll to the selection once.
    Q_INVOKABLE void layoutShown();

    // The files last handed to the cache's boost (for tests).
    const QStringList& lastBoost() const { return lastBoost_; }

signals:
    void stateChanged();
    void countTextChanged();
    void columnCountChanged();
    void thumbnailVersionChanged();
    void layoutChanged();
    void standardGeometryChanged();
    // Keep this filtered position (standard) or row (justified) in view.
    void scrollToPosition(int position);
    void scrollToRow(int row);

private:
    void followSelection();
    // What a boost is asked around: a cell's position (standard grid) or a
    // row (justified rows).
    enum class BoostAround { Position, Row };
    void scheduleBoost(BoostAround around, int at);
    gallery::Window boostWindow(BoostAround around, int at) const;
    QStringList boostPaths() const;
    void boostWhenCellsAreServed();
    ThumbnailCache& cache() const;

    PhotoLibrary& library_;
    LibraryLayoutSettings& settings_;
    GalleryItemActions& actions_;
    Options options_;
    GalleryRowsModel* rows_;
    GalleryRowsModel* gridRows_;
    int columnCount_ = 1;
    int thumbnailVersion_ = 0;
    double standardWidth_ = 0;
    double standardCellWidth_ = 0;
    double standardInset_ = 0;
    std::pair<BoostAround, int> pendingBoost_{BoostAround::Position, -1};
    QStringList lastBoost_;
    // Where the boost that is out was asked around, and its window (in
    // positions or rows); empty when none is out.
    BoostAround boostedAround_ = BoostAround::Position;
    gallery::Window boosted_{0, 0};
    QTimer boostTimer_;
    bool boostWaiting_ = false;
    bool queueWatched_ = false;
};

} // namespace zarid
