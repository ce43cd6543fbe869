/*
 * Joins the photo library and the layout settings to the gallery's view: it keeps a row model for
 * each of the two layouts, works out the grid's geometry, and tells the view where to scroll.
 * State and count text are computed from the library on each call, so the library's signals are
 * simply passed on as change signals. Cells that come into view go through scheduleBoost and a
 * timer to boostWhenCellsAreServed, which waits for the thumbnail queue to be idle and then gives
 * the cache the paths around the latest cell. The selection takes its own path through
 * followSelection, which needs the rows of the shown layout to be packed.
 */
#include "library/views/GalleryViewModel.hpp"

#include <algorithm>

#include "library/services/ThumbnailCache.hpp"
#include "library/views/GalleryLayout.hpp"
#include "library/views/GalleryRules.hpp"
#include "library/views/ThumbnailRequestQueue.hpp"

namespace zarid {

GalleryViewModel::GalleryViewModel(PhotoLibrary& library, LibraryLayoutSettings& settings, GalleryItemActions& actions,
                                   QObject* parent)
    : GalleryViewModel(library, settings, actions, Options{}, parent) {}

GalleryViewModel::GalleryViewModel(PhotoLibrary& library, LibraryLayoutSettings& settings, GalleryItemActions& actions,
                                   Options options, QObject* parent)
    : QObject(parent), library_(library), settings_(settings), actions_(actions), options_(options),
      rows_(new GalleryRowsModel(*library.filteredModel(), this)),
      gridRows_(new GalleryRowsModel(*library.filteredModel(), GalleryRowsModel::Packing::Columns, this)) {
    // With a single shot timer, each start begins the delay anew, so it fires once no cell has
    // asked for the whole delay.
    boostTimer_.setSingleShot(true);
    boostTimer_.setInterval(options_.boostDelayMs);
    connect(&boostTimer_, &QTimer::timeout, this, &GalleryViewModel::boostWhenCellsAreServed);

    // state() reads these five values, so each needs its signal here or the view would keep an old
    // state.
    auto stateInputs = {&PhotoLibrary::isScanningChanged, &PhotoLibrary::currentFolderURLChanged,
                        &PhotoLibrary::imageURLsChanged, &PhotoLibrary::filterActiveChanged,
                        &PhotoLibrary::filteredImageURLsChanged};
    for (auto signal : stateInputs) connect(&library_, signal, this, &GalleryViewModel::stateChanged);
    auto countInputs = {&PhotoLibrary::selectedImageChanged, &PhotoLibrary::selectedURLsChanged,
                        &PhotoLibrary::imageURLsChanged, &PhotoLibrary::filterActiveChanged,
                        &PhotoLibrary::filteredImageURLsChanged};
    for (auto signal : countInputs) connect(&library_, signal, this, &GalleryViewModel::countTextChanged);

    // The rename field lives in the preview panel: a rename asked for while
    // the panel is hidden shows the panel, so the field is there to type in.
    connect(&actions_, &GalleryItemActions::renameFileRequested, this, [this] { settings_.setShowLibraryPreview(true); });
    connect(&library_, &PhotoLibrary::selectedIndexChanged, this, &GalleryViewModel::followSelection);
    // A listing that starts with another photo (another folder or filter)
    // follows the selection again once the shown layout's rows are packed.
    connect(rows_, &GalleryRowsModel::firstRowChanged, this, [this] {
        // Both models pack again when the listing changes, so without this test the hidden layout
        // would ask for a scroll too.
        if (justified()) followSelection();
    });
    connect(gridRows_, &GalleryRowsModel::firstRowChanged, this, [this] {
        if (!justified()) followSelection();
    });
    connect(&settings_, &LibraryLayoutSettings::gridModeChanged, this, &GalleryViewModel::layoutChanged);
    connect(&settings_, &LibraryLayoutSettings::thumbnailScaleChanged, this, [this] {
        // The width is the same as before; the call is made again because column count, cell width
        // and inset also depend on the thumbnail scale.
        setStandardWidth(standardWidth_);
        rows_->setGeometry(-1, settings_.thumbnailScale());
    });
}

ThumbnailCache& GalleryViewModel::cache() const { return options_.cache ? *options_.cache : ThumbnailCache::shared(); }

QString GalleryViewModel::state() const {
    using gallery::GalleryState;
    switch (gallery::chooseState(library_.isScanning(), library_.currentFolderURL().has_value(),
                                 library_.imageURLs().size(), library_.isFilterActive(),
                                 library_.filteredItems().size())) {
    case GalleryState::loading: return QStringLiteral("loading");
    case GalleryState::emptyFolder: return QStringLiteral("emptyFolder");
    case GalleryState::noFolder: return QStringLiteral("noFolder");
    case GalleryState::noMatch: return QStringLiteral("noMatch");
    case GalleryState::photos: return QStringLiteral("photos");
    }
    // The switch covers all the enumerators; this return is for the compiler, which cannot assume
    // that.
    return QStringLiteral("photos");
}

QString GalleryViewModel::countText() const {
    gallery::CountInputs in;
    const auto selected = library_.selectedImageURL();
    in.hasSelectedImage = selected.has_value();
    if (selected)
        if (auto q = library_.filteredIndex(*selected)) in.selectedFilteredPosition = static_cast<std::size_t>(*q);
    in.multiSelectionCount = library_.selectedURLs().size();
    in.filterActive = library_.isFilterActive();
    in.filteredCount = library_.filteredItems().size();
    in.imageCount = library_.imageURLs().size();
    return QString::fromStdString(gallery::selectionCountText(in));
}

void GalleryViewModel::setThumbnailVersion(int version) {
    if (version == thumbnailVersion_) return;
    thumbnailVersion_ = version;
    emit thumbnailVersionChanged();
}

void GalleryViewModel::setColumnCount(int count) {
    // The column count is at least 1, also for a row or width that would give 0.
    count = std::max(1, count);
    if (count == columnCount_) return;
    columnCount_ = count;
    emit columnCountChanged();
}

void GalleryViewModel::setStandardWidth(double width) {
    standardWidth_ = width;
    const int columns = gallery::standardColumnCount(width, settings_.thumbnailScale(), gallery::kStandardGap);
    const double cell =
        gallery::standardCellWidth(width, columns, gallery::kStandardGap, settings_.thumbnailScale());
    const double inset = gallery::standardGridInset(width, columns, cell, gallery::kStandardGap);
    // The justified layout uses the same column count for the photos in the selected row, set by
    // followSelection, so the grid may write it only while it is shown.
    if (!justified()) setColumnCount(columns);
    // A width of 0 or less still gives 1 column. Passing that on would pack the listing again as
    // rows of one photo, so the rows stay as they are.
    if (width > 0) gridRows_->setColumns(columns);
    if (cell != standardCellWidth_ || inset != standardInset_) {
        // Both values are stored before the signal, so a slot never reads a new cell width with an
        // old inset.
        standardCellWidth_ = cell;
        standardInset_ = inset;
        emit standardGeometryChanged();
    }
}

void GalleryViewModel::setJustifiedWidth(double width) { rows_->setGeometry(width, settings_.thumbnailScale()); }

void GalleryViewModel::cellShown(int position) { scheduleBoost(BoostAround::Position, position); }

void GalleryViewModel::rowShown(int row) { scheduleBoost(BoostAround::Row, row); }

void GalleryViewModel::scheduleBoost(BoostAround around, int at) {
    // The cells of one frame each ask; the last request stands for them all,
    // so only its window is listed, when the boost goes out.
    pendingBoost_ = {around, at};
    // A cell coming into view outside the window boosted last (a scroll
    // that set off again, or a jump) makes that window stale: its loads
    // still waiting for a decode slot are cancelled now rather than when
    // the scroll stops, so they do not take the processors from the frames.
    if (!boosted_.empty() && (around != boostedAround_ || at < 0 || static_cast<std::size_t>(at) < boosted_.begin ||
                              static_cast<std::size_t>(at) >= boosted_.end)) {
        // Emptying the window makes the test above fail for the cells that follow, so the empty
        // boost goes to the cache once and not again for each cell of the scroll.
        boosted_ = {0, 0};
        lastBoost_.clear();
        cache().boost({});
    }
    boostTimer_.start();
}

gallery::Window GalleryViewModel::boostWindow(BoostAround around, int at) const {
    const std::size_t count = around == BoostAround::Position ? library_.filteredItems().size() : rows_->rows().size();
    // The listing can shrink between the request and the timer, so an index past its end gives an
    // empty window instead of a wrong one.
    if (at < 0 || static_cast<std::size_t>(at) >= count) return {0, 0};
    return around == BoostAround::Position ? gallery::standardBoostWindow(static_cast<std::size_t>(at), count)
                                           : gallery::justifiedBoostWindow(static_cast<std::size_t>(at), count);
}

QStringList GalleryViewModel::boostPaths() const {
    const auto& items = library_.filteredItems();
    // Both parts are read together because the index means a photo or a row depending on the
    // first.
    const auto [around, at] = pendingBoost_;
    const auto window = boostWindow(around, at);
    QStringList paths;
    if (around == BoostAround::Position) {
        for (std::size_t i = window.begin; i < window.end; ++i) paths << QString::fromStdString(items[i].id);
        return paths;
    }
    const auto& rows = rows_->rows();
    // Rows are expanded to their photos: for row 3 of 20 the window is rows 1 to 10, and the paths
    // are those of all the photos in them. The test against items.size() skips positions the
    // listing does not have.
    for (std::size_t r = window.begin; r < window.end; ++r)
        for (std::size_t i = rows[r].first; i < rows[r].first + rows[r].count && i < items.size(); ++i)
            paths << QString::fromStdString(items[i].id);
    return paths;
}

void GalleryViewModel::boostWhenCellsAreServed() {
    // The cells on screen come first: their loads share the processors with
    // the boosted ones, so the window waits until every cell's request was
    // answered (or released).
    ThumbnailRequestQueue& queue = ThumbnailRequestQueue::of(cache());
    // This method runs for each boost, and a connection made each time would call it several times
    // for one drained signal.
    if (!queueWatched_) {
        queueWatched_ = true;
        connect(&queue, &ThumbnailRequestQueue::drained, this, [this] {
            if (boostWaiting_) boostWhenCellsAreServed();
        });
    }
    // While this is set, the drained signal calls the method again. Later cells replace
    // pendingBoost_ in the meantime, so the boost that finally goes out is for the latest request
    // and not for the one that began the wait.
    boostWaiting_ = !queue.idle();
    if (boostWaiting_) return;
    QStringList paths = boostPaths();
    // With nothing to boost, the record of the last boost and the cache are left as they are.
    if (paths.isEmpty()) return;
    lastBoost_ = paths;
    boostedAround_ = pendingBoost_.first;
    // Remembers the window that matches the paths sent, for scheduleBoost to compare later cells
    // with. The listing is not changed between the two calculations, so they agree.
    boosted_ = boostWindow(pendingBoost_.first, pendingBoost_.second);
    cache().boost(paths);
}

void GalleryViewModel::layoutShown() { followSelection(); }

void GalleryViewModel::followSelection() {
    const auto selected = library_.selectedImageURL();
    // Without a selection the view keeps its scroll position and the column count stays.
    if (!selected) return;
    const auto q = library_.filteredIndex(*selected);
    if (!justified()) {
        // The grid gets the photo's position, while the justified layout below needs the row that
        // holds it, because its rows differ in length.
        if (q) emit scrollToPosition(static_cast<int>(*q));
        return;
    }
    if (!q) return;
    const int row = rows_->rowOf(static_cast<int>(*q));
    // There is no row before the first packing, and during an update the lookup can be ahead of
    // the rows. In either case nothing is sent; firstRowChanged leads back here when the first
    // row's id has changed.
    if (row < 0 || row >= rows_->count()) return;
    // Set before the scroll signal, so a slot of that signal already sees the photo count of the
    // selected row.
    setColumnCount(static_cast<int>(rows_->rows()[static_cast<std::size_t>(row)].count));
    emit scrollToRow(row);
}

} // namespace zarid
