/*
 * Keeps the state of one photo library and turns its full listing into the filtered rows the model
 * shows. The setters compare before they store, so a signal goes out only for a real change.
 * Listing, ratings, pending edits, cached aspect ratios and filter meet in rebuildFilteredItems,
 * which indexes the rows, hands them to the model and then announces them. The selected index
 * counts in the full listing, while stepping and ranges work on filtered rows, so positions are
 * translated through the file in between. Aspect ratios and media counts are read on pool threads
 * and applied through future watchers.
 */
#include "library/services/PhotoLibrary.hpp"

#include <algorithm>
#include <set>

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "core/Log.hpp"
#include "metadata/ImageMetadata.hpp"
#include "library/LibraryFileOps.hpp"

namespace zarid {

namespace {

constexpr const char* kPhotoLibraryLog = "PhotoLibrary";

} // namespace

// The default trasher. The error text is written only on failure; on success the caller's string
// stays as it was.
bool PhotoLibrary::moveToSystemTrash(const Path& file, std::string& error) {
    QFile f(QString::fromStdString(file.string()));
    if (f.moveToTrash()) return true;
    error = f.errorString().toStdString();
    return false;
}

PhotoLibrary::PhotoLibrary(QObject* parent) : PhotoLibrary(Options{}, parent) {}

// Missing options are filled in first, so later code calls trash and aspectRatio without testing
// them. The model is created before the store's callback is set, because the rebuild that callback
// runs writes to the model.
PhotoLibrary::PhotoLibrary(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.trash) options_.trash = moveToSystemTrash;
    if (!options_.aspectRatio) options_.aspectRatio = [](const Path& f) { return ImageMetadata::aspectRatio(f); };
    ratingStore_ = new RatingStore(options_.scheduler, this);
    editClipboard_ = new EditClipboard(this);
    model_ = new FilteredPhotoModel(this);
    // The store is a child: it never outlives the library, so the callback
    // cannot reach a destroyed library.
    ratingStore_->setOnChange([this] { rebuildFilteredItems(); });
    // The model is given a test to call instead of a list of ids, so after a selection change the
    // library only has to refresh the rows concerned.
    model_->setSelectionTest([this](const std::string& id) { return isSelectedId(id); });
}

// An id is the file's native path. A photo counts as selected when it is marked in the set or sits
// under the selected index; the index is checked against the listing because the listing can
// shrink while the index stays.
bool PhotoLibrary::isSelectedId(const std::string& id) const {
    if (selectedURLs_.contains(id)) return true;
    if (!selectedIndex_) return false;
    const auto i = *selectedIndex_;
    const auto& urls = imageURLs();
    return i >= 0 && i < static_cast<std::int64_t>(urls.size()) && urls[static_cast<std::size_t>(i)].native() == id;
}

std::optional<std::string> PhotoLibrary::selectedImageId() const {
    if (auto url = selectedImageURL()) return url->native();
    return std::nullopt;
}

// Ids without a filtered row are skipped, so callers may pass photos the filter hides. The rows
// come from the index made by the last rebuild.
void PhotoLibrary::refreshSelectionRows(const std::vector<std::string>& ids) {
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (const auto& id : ids)
        if (auto q = listing_.filteredIndex(id)) rows.push_back(static_cast<int>(*q));
    model_->refreshSelection(rows);
}

// QObject deletes its children only after this class's own members are gone. Without the callback
// cleared here, a change reported by the store during its destruction would rebuild from destroyed
// members.
PhotoLibrary::~PhotoLibrary() { ratingStore_->setOnChange(nullptr); }

// ---- State ----

void PhotoLibrary::assignImageURLs(std::vector<Path> urls) {
    // Compared before the move, which leaves nothing reliable in urls to compare afterwards.
    const bool same = urls == listing_.imageURLs();
    listing_.setImageURLs(std::move(urls));
    if (same) return;
    emit imageURLsChanged();
    // The index keeps its number while the files under it change: with index 2, a listing a, b, c,
    // d that becomes a, c, d turns the selected photo from c into d.
    if (selectedIndex_) emit selectedImageChanged();
}

void PhotoLibrary::setImageURLs(std::vector<Path> urls) {
    assignImageURLs(std::move(urls));
    rebuildFilteredItems();
}

// The old photo's id is read before the assignment and the new one's after it, since both rows
// must be redrawn: one loses its mark, the other gains it.
void PhotoLibrary::setSelectedIndex(std::optional<std::int64_t> index) {
    if (index == selectedIndex_) return;
    std::vector<std::string> touched;
    if (auto id = selectedImageId()) touched.push_back(*id);
    selectedIndex_ = index;
    if (auto id = selectedImageId()) touched.push_back(*id);
    refreshSelectionRows(touched);
    emit selectedIndexChanged();
    emit selectedImageChanged();
}

void PhotoLibrary::setSources(std::vector<FolderNode> sources) {
    if (sources == sources_) return;
    sources_ = std::move(sources);
    emit sourcesChanged();
}

// A folder's first entry is announced whatever its counts are, even zeros; later ones only when
// they differ.
void PhotoLibrary::setMediaCounts(const Path& folder, FolderMediaCounts counts) {
    auto [it, inserted] = mediaCounts_.try_emplace(folder.native(), counts);
    if (!inserted) {
        if (it->second == counts) return;
        it->second = counts;
    }
    emit mediaCountsChanged();
}

// Replaces the whole map, so folders absent from the new one lose their counts.
void PhotoLibrary::setAllMediaCounts(std::map<std::string, FolderMediaCounts> counts) {
    if (counts == mediaCounts_) return;
    mediaCounts_ = std::move(counts);
    emit mediaCountsChanged();
}

void PhotoLibrary::setCurrentFolderURL(std::optional<Path> folder) {
    if (folder == currentFolder_) return;
    currentFolder_ = std::move(folder);
    emit currentFolderURLChanged();
}

void PhotoLibrary::setCloudOnlyCount(std::int64_t count) {
    if (count == cloudOnlyCount_) return;
    cloudOnlyCount_ = count;
    emit cloudOnlyCountChanged();
}

void PhotoLibrary::setIsScanning(bool scanning) {
    if (scanning == isScanning_) return;
    isScanning_ = scanning;
    emit isScanningChanged();
}

void PhotoLibrary::setExpandedFolders(PathSet folders) {
    if (folders == expandedFolders_) return;
    expandedFolders_ = std::move(folders);
    emit expandedFoldersChanged();
}

void PhotoLibrary::setLoadingFolders(PathSet folders) {
    if (folders == loadingFolders_) return;
    loadingFolders_ = std::move(folders);
    emit loadingFoldersChanged();
}

// Members of the old and the new set are both refreshed, as either may have changed state. The set
// is stored before the refresh because the model's selection test reads it.
void PhotoLibrary::setSelectedURLs(PathSet urls) {
    if (urls == selectedURLs_) return;
    std::vector<std::string> touched;
    for (const auto& p : selectedURLs_.members()) touched.push_back(p.native());
    for (const auto& p : urls.members()) touched.push_back(p.native());
    selectedURLs_ = std::move(urls);
    refreshSelectionRows(touched);
    emit selectedURLsChanged();
}

// ---- Filters ----

void PhotoLibrary::setFilter(const FilterSettings& next, bool rebuild) {
    // Whether the filter is active is noted before the overwrite, so filterActiveChanged marks
    // only a switch between active and inactive, not each edit of the settings.
    const bool wasActive = filter_.isActive();
    filter_ = next;
    if (wasActive != filter_.isActive()) emit filterActiveChanged();
    if (rebuild) rebuildFilteredItems();
}

// The new settings are stored without a rebuild, then the property's own signal goes out, and the
// listing is rebuilt last. The other filter setters keep the same order.
void PhotoLibrary::setFilterFlags(FlagFilter flags) {
    if (flags == filter_.flags) return;
    FilterSettings next = filter_;
    next.flags = flags;
    setFilter(next, false);
    emit filterFlagsChanged();
    rebuildFilteredItems();
}

void PhotoLibrary::setFilterRatingComparison(RatingComparison comparison) {
    if (comparison == filter_.comparison) return;
    FilterSettings next = filter_;
    next.comparison = comparison;
    setFilter(next, false);
    emit filterRatingComparisonChanged();
    // Without a star threshold the comparison changes nothing.
    if (filter_.minRating > 0) rebuildFilteredItems();
}

void PhotoLibrary::setFilterMinRating(std::int64_t rating) {
    if (rating == filter_.minRating) return;
    FilterSettings next = filter_;
    next.minRating = rating;
    setFilter(next, false);
    emit filterMinRatingChanged();
    rebuildFilteredItems();
}

void PhotoLibrary::setFilterPendingEdits(bool on) {
    if (on == filter_.pendingEdits) return;
    FilterSettings next = filter_;
    next.pendingEdits = on;
    setFilter(next, false);
    emit filterPendingEditsChanged();
    rebuildFilteredItems();
}

void PhotoLibrary::setFilterRatingComparisonText(const QString& text) {
    // A text that names no comparison leaves the filter as it is.
    if (auto c = ratingComparisonFromText(text.toStdString())) setFilterRatingComparison(*c);
}

// ---- Filtered listing ----

void PhotoLibrary::rebuildFilteredItems() {
    // Counted even when the rows turn out equal; deleteSelection compares this number to learn
    // whether a rebuild has already run.
    ++rebuildCount_;
    std::vector<PhotoItem> items =
        listing_.build(ratingStore_->ratings(), ratingStore_->pendingEdits(), arCache_, filter_);
    // Indexed before the model and the listeners hear of the change, so a lookup made from a slot
    // finds the new positions.
    listing_.indexFiltered(items);
    if (items == filteredItems_) {
        // The listing under the selected index may have moved.
        model_->refreshAllSelection();
        return;
    }
    bool sameFiles = items.size() == filteredItems_.size();
    // Same ids in the same order mean that only other item data differ. The cached URL list then
    // stays valid and filteredImageURLsChanged is not sent.
    for (std::size_t i = 0; sameFiles && i < items.size(); ++i) sameFiles = items[i].id == filteredItems_[i].id;
    model_->apply(items);
    model_->refreshAllSelection();
    filteredItems_ = std::move(items);
    emit filteredItemsChanged();
    if (sameFiles) return;
    // Marked stale before the signal, so a listener that asks for the URLs gets a fresh list.
    filteredURLsValid_ = false;
    emit filteredImageURLsChanged();
}

const std::vector<PhotoLibrary::Path>& PhotoLibrary::filteredImageURLs() const {
    // Built on the first request after a change, not on each rebuild. The returned reference is to
    // this cache, so its contents are replaced by a later call that follows a change.
    if (!filteredURLsValid_) {
        filteredURLs_.clear();
        filteredURLs_.reserve(filteredItems_.size());
        for (const auto& item : filteredItems_) filteredURLs_.push_back(item.url());
        filteredURLsValid_ = true;
    }
    return filteredURLs_;
}

std::optional<PhotoLibrary::Path> PhotoLibrary::selectedImageURL() const {
    if (!selectedIndex_) return std::nullopt;
    const auto i = *selectedIndex_;
    // An index outside the listing reads as no selection instead of failing.
    if (i < 0 || i >= static_cast<std::int64_t>(imageURLs().size())) return std::nullopt;
    return imageURLs()[static_cast<std::size_t>(i)];
}

void PhotoLibrary::refreshAspectRatios(std::vector<Path> urls) {
    if (urls.empty()) return;
    // Copied so that the worker never touches the library, which may be destroyed while files are
    // still being read. The reader must therefore be callable from a pool thread.
    auto reader = options_.aspectRatio;
    using Pairs = std::vector<std::pair<Path, double>>;
    auto* watcher = new QFutureWatcher<Pairs>(this);
    QPointer<PhotoLibrary> self(this);
    connect(watcher, &QFutureWatcher<Pairs>::finished, this, [self, watcher] {
        // deleteLater waits for the event loop, so the result can still be read below.
        watcher->deleteLater();
        if (!self) return;
        const Pairs pairs = watcher->result();
        if (pairs.empty()) return;
        for (const auto& [url, ratio] : pairs) self->arCache_.insert_or_assign(url.native(), ratio);
        self->rebuildFilteredItems();
    });
    // The future is set after connecting; otherwise a quick task could finish before anyone
    // listens.
    watcher->setFuture(QtConcurrent::run([urls = std::move(urls), reader] {
        // Files the reader gives no ratio for are left out, so a ratio cached earlier for them
        // survives.
        Pairs pairs;
        for (const auto& url : urls)
            if (auto ratio = reader(url)) pairs.emplace_back(url, *ratio);
        return pairs;
    }));
}

void PhotoLibrary::refreshMediaCounts(std::vector<Path> folders) {
    // One task per folder, so each count shows as soon as it is ready and a slow folder does not
    // delay the others. Results may arrive in another order than the folders were given.
    for (auto& folder : folders) {
        auto* watcher = new QFutureWatcher<FolderMediaCounts>(this);
        QPointer<PhotoLibrary> self(this);
        connect(watcher, &QFutureWatcher<FolderMediaCounts>::finished, this, [self, watcher, folder] {
            watcher->deleteLater();
            if (self) self->setMediaCounts(folder, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run([folder] { return LibraryFileOps::countMediaFiles(folder); }));
    }
}

// ---- Selection ----

void PhotoLibrary::selectImage(qint64 p) {
    // p counts in the full listing, not in the filtered rows. Out of range, both the selected
    // index and the marked set stay untouched; otherwise the index moves and the marks are
    // cleared.
    const auto count = static_cast<qint64>(imageURLs().size());
    if (p < 0 || p >= count) {
        log::info(kPhotoLibraryLog, "selectImage(at: " + std::to_string(p) + ") \xE2\x80\x94 out of bounds, count=" + std::to_string(count));
        return;
    }
    log::debug(kPhotoLibraryLog, "selectImage(at: " + std::to_string(p) + ") \xE2\x86\x92 " +
                         log::priv(imageURLs()[static_cast<std::size_t>(p)].filename().string()));
    setSelectedIndex(p);
    setSelectedURLs({});
}

// Marked photos take precedence: the photo under the selected index is a target only when nothing
// is marked or when it is marked itself. Deleting and pasting edits both act on this list.
std::vector<PhotoLibrary::Path> PhotoLibrary::selectionTargets() const {
    if (!selectedURLs_.empty()) return selectedURLs_.members();
    if (auto url = selectedImageURL()) return {*url};
    return {};
}

std::optional<std::int64_t> PhotoLibrary::unfilteredIndex(const Path& file) const {
    return listing_.unfilteredIndex(file.native());
}

std::optional<std::int64_t> PhotoLibrary::filteredIndex(const Path& file) const {
    return listing_.filteredIndex(file.native());
}

// Does nothing when the selected photo is hidden by the filter, unlike moveSelection, which then
// goes to the first row. Both leave the marked set alone, unlike selectImage.
void PhotoLibrary::selectPrevious() {
    if (filteredItems_.empty()) return;
    const auto url = selectedImageURL();
    if (!url) return;
    const auto q = filteredIndex(*url);
    if (!q || *q == 0) return;
    if (auto u = listing_.unfilteredIndex(filteredItems_[static_cast<std::size_t>(*q - 1)].id)) setSelectedIndex(*u);
}

void PhotoLibrary::selectNext() { moveSelection(1); }

void PhotoLibrary::moveSelection(qint64 step) {
    if (filteredItems_.empty()) return;
    const auto url = selectedImageURL();
    const auto q = url ? filteredIndex(*url) : std::nullopt;
    // With no selected photo, or one the filter hides, there is no row to step from, so the first
    // row is selected whatever the step.
    if (!q) {
        if (auto u = listing_.unfilteredIndex(filteredItems_.front().id)) setSelectedIndex(*u);
        return;
    }
    const auto t = *q + step;
    // A step past either end is ignored, not shortened: from row 8 of 10, a step of 5 gives 13 and
    // the selection stays on row 8.
    if (t < 0 || t >= static_cast<std::int64_t>(filteredItems_.size())) return;
    if (auto u = listing_.unfilteredIndex(filteredItems_[static_cast<std::size_t>(t)].id)) setSelectedIndex(*u);
}

void PhotoLibrary::clearSelection() { setSelectedURLs({}); }

// Gives a filtered row, not a listing position, and uses only the sign of direction. Nothing is
// returned for direction 0, at either end, or for a file that is not in the listing.
std::optional<std::int64_t> PhotoLibrary::neighbourIndex(const Path& file, std::int64_t direction) const {
    if (direction == 0 || filteredItems_.empty()) return std::nullopt;
    const auto n = static_cast<std::int64_t>(filteredItems_.size());
    if (auto q = filteredIndex(file)) {
        const auto t = *q + (direction > 0 ? 1 : -1);
        if (t < 0 || t >= n) return std::nullopt;
        return t;
    }
    // The file is listed but filtered out, so its listing position is compared with those of the
    // visible rows. With a, b, c, d, e listed and a, c, e visible, d is at 3: backwards gives row
    // 1 (c, at 2), forwards row 2 (e, at 4). The first match is the nearest as long as the rows
    // keep the listing's order.
    const auto v = unfilteredIndex(file);
    if (!v) return std::nullopt;
    if (direction < 0) {
        for (auto j = n - 1; j >= 0; --j) {
            const auto u = listing_.unfilteredIndex(filteredItems_[static_cast<std::size_t>(j)].id);
            if (u && *u < *v) return j;
        }
    } else {
        for (std::int64_t j = 0; j < n; ++j) {
            const auto u = listing_.unfilteredIndex(filteredItems_[static_cast<std::size_t>(j)].id);
            if (u && *u > *v) return j;
        }
    }
    return std::nullopt;
}

void PhotoLibrary::toggleSelection(const Path& file) {
    PathSet next = selectedURLs_;
    if (next.contains(file)) {
        next.erase(file);
    } else {
        next.insert(file);
        // A size of 1 after the insert means nothing was marked before. The selected photo then
        // joins, so with b selected, toggling d marks both b and d; otherwise b would drop out of
        // the targets.
        if (next.size() == 1) {
            if (auto selected = selectedImageURL()) next.insert(*selected);
        }
    }
    setSelectedURLs(std::move(next));
}

void PhotoLibrary::selectRange(const Path& file) {
    const auto b = filteredIndex(file);
    if (!b) return;
    const auto selected = selectedImageURL();
    const auto a = selected ? filteredIndex(*selected) : std::nullopt;
    if (!a) {
        if (auto u = unfilteredIndex(file)) selectImage(*u);
        return;
    }
    // Adds to the existing marks and leaves the selected index as the fixed end. With row 5
    // selected, a range to row 2 marks 2 to 5, and a further one to row 7 leaves 2 to 7 marked.
    PathSet next = selectedURLs_;
    for (auto i = std::min(*a, *b); i <= std::max(*a, *b); ++i) next.insert(filteredItems_[static_cast<std::size_t>(i)].url());
    setSelectedURLs(std::move(next));
}

bool PhotoLibrary::isSelected(const Path& file) const {
    if (selectedURLs_.contains(file)) return true;
    const auto selected = selectedImageURL();
    return selected && selected->native() == file.native();
}

std::vector<PhotoLibrary::Path> PhotoLibrary::deleteSelection() {
    // Taken as a copy before the marks are cleared below. Only files that really went to the trash
    // leave the listing and lose their sidecar entries; a failed one is logged and stays listed,
    // though no longer marked.
    const std::vector<Path> targets = selectionTargets();
    const auto oldSelected = selectedIndex_;
    const auto oldCount = static_cast<std::int64_t>(imageURLs().size());
    std::vector<Path> moved;
    std::set<std::string> movedIds;
    for (const auto& target : targets) {
        std::string error;
        if (options_.trash(target, error)) {
            moved.push_back(target);
            movedIds.insert(target.native());
        } else {
            log::error(kPhotoLibraryLog, "deleteSelection: failed to trash " + log::priv(target.filename().string()) + ": " + error);
        }
    }
    setSelectedURLs({});

    // If the number is still the same after the block, the batch caused no rebuild and the
    // shortened listing needs one of its own.
    const auto rebuildsBefore = rebuildCount_;
    {
        // One rebuild for the whole operation: the listing update and the
        // sidecar drops report their change once, at the end of this block.
        RatingStore::ChangeBatch batch(*ratingStore_);
        std::vector<Path> kept;
        std::int64_t keptBeforeSelected = 0;
        const auto& urls = imageURLs();
        kept.reserve(urls.size());
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (movedIds.count(urls[i].native())) continue;
            // The photos kept ahead of the selected one give its new index. With a, b, c, d, e
            // listed and c selected, deleting b and c leaves a, d, e and a count of 1, which is d.
            if (oldSelected && static_cast<std::int64_t>(i) < *oldSelected) ++keptBeforeSelected;
            kept.push_back(urls[i]);
        }
        const bool changedListing = kept.size() != urls.size();
        // assignImageURLs is used because setImageURLs would rebuild at once, before the sidecar
        // entries are dropped.
        if (changedListing) assignImageURLs(std::move(kept));

        const auto count = static_cast<std::int64_t>(imageURLs().size());
        if (count == 0) {
            setSelectedIndex(std::nullopt);
        } else if (oldSelected) {
            // Follow the selected photo's file: when it is still listed it
            // stays selected; when it went, the photo after it takes its place.
            std::int64_t next = (*oldSelected >= 0 && *oldSelected < oldCount) ? keptBeforeSelected : *oldSelected;
            // When the last photo was selected and deleted, nothing follows it, so the new last
            // one is taken: of five photos with index 4 deleted, 4 becomes 3.
            if (next >= count) next = count - 1;
            setSelectedIndex(next);
        }
        if (!moved.empty()) dropSidecarEntries(moved);
    }
    // Files of another folder change no sidecar entry, so nothing rebuilt yet.
    if (rebuildCount_ == rebuildsBefore && static_cast<std::int64_t>(imageURLs().size()) != oldCount)
        rebuildFilteredItems();

    if (!moved.empty()) {
        // Marked photos may come from several folders; the set lets each parent folder be counted
        // once, however many of its files went.
        std::set<std::string> folders;
        std::vector<Path> toCount;
        for (const auto& f : moved)
            if (folders.insert(f.parent_path().native()).second) toCount.push_back(f.parent_path());
        refreshMediaCounts(std::move(toCount));
    }
    return moved;
}

void PhotoLibrary::dropSidecarEntries(const std::vector<Path>& files) {
    if (!currentFolder_) return;
    // Entries are keyed by bare file name, so only files directly in the open folder qualify.
    // Without the parent check, deleting a photo elsewhere would clear the entry of a photo with
    // the same name here.
    std::vector<std::string> names;
    for (const auto& f : files)
        if (f.parent_path().native() == currentFolder_->native()) names.push_back(f.filename().string());
    if (names.empty()) return;
    {
        // Three changes per file are grouped into one report. Called from deleteSelection, this
        // batch lies inside the one already open there.
        RatingStore::ChangeBatch batch(*ratingStore_);
        for (const auto& name : names) {
            ratingStore_->clearFlag(name);
            ratingStore_->setRating(0, name);
            ratingStore_->setPendingEdit(std::nullopt, name, false);
        }
    }
    ratingStore_->flush();
}

// ---- QML forms ----

QStringList PhotoLibrary::deleteSelectedPhotos() {
    // Lists only the files that were trashed, so the result can be shorter than the selection.
    QStringList out;
    for (const auto& p : deleteSelection()) out << QString::fromStdString(p.string());
    return out;
}

void PhotoLibrary::copyEdits(const QString& path) { editClipboard_->copy(Path(path.toStdString()), *ratingStore_); }

// Pastes onto the marked photos, or onto the selected one when none is marked, and returns the
// clipboard's pasted count.
int PhotoLibrary::pasteEdits() { return editClipboard_->paste(selectionTargets(), *ratingStore_).pasted; }

// QML gets an empty string when no photo is selected.
QString PhotoLibrary::selectedImagePath() const {
    auto url = selectedImageURL();
    return url ? QString::fromStdString(url->string()) : QString();
}

QString PhotoLibrary::currentFolderPath() const {
    return currentFolder_ ? QString::fromStdString(currentFolder_->string()) : QString();
}

} // namespace zarid
