/*
 * Keeps one folder's ratings, edits and batch record in memory and brings them into line with the
 * sidecar on disk. Changes go to the maps first, emit their signal, arm a delayed save and then
 * run the owner's callback through changed(). A save first folds in what another writer did, then
 * encodes, and writes only when the hash differs from the last one. The hash, baseBytes_ and
 * stamp_ together describe the disk version the store last knew, so code that replaces one must
 * keep the others in step. load() and detach() replace the whole state.
 */
#include "library/services/RatingStore.hpp"

#include <algorithm>
#include <sys/stat.h>

#include <QPointer>

#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/SidecarMerge.hpp"

namespace zarid {

namespace {

constexpr const char* kRatingStoreLog = "RatingStore";

} // namespace

RatingStore::RatingStore(std::shared_ptr<DelayScheduler> scheduler, QObject* parent)
    : QObject(parent), scheduler_(std::move(scheduler)) {
    // The other methods use scheduler_ without a null check, so a missing one is replaced here.
    if (!scheduler_) scheduler_ = std::make_shared<QtDelayScheduler>();
}

RatingStore::~RatingStore() {
    if (saveToken_ != 0) scheduler_->cancel(saveToken_);
}

void RatingStore::setRatings(RatingMap ratings) {
    // An equal map emits nothing. This neither arms a save nor calls changed(); load and merge use
    // it and call changed() themselves once everything is in place.
    if (ratings == ratings_) return;
    ratings_ = std::move(ratings);
    emit ratingsChanged();
}

void RatingStore::setPendingEdits(PendingEditMap edits) {
    // erase() returns the next element, so the iterator is advanced by hand only when an entry is
    // kept.
    for (auto it = edits.begin(); it != edits.end();) {
        if (isStorable(it->second)) {
            ++it;
        } else {
            log::error(kRatingStoreLog, "Refused a pending edit with a non-finite number for " + log::priv(it->first));
            it = edits.erase(it);
        }
    }
    pendingEdits_ = std::move(edits);
    // The cached texts belong to the edits just replaced; left in place, the next save would write
    // the old text under the same file name.
    editTexts_.clear();
    emit pendingEditsChanged();
}

bool RatingStore::setBatchInProgress(std::optional<BatchState> batch) {
    // Checked before the move, so a refused record leaves the current one as it was. An empty
    // value passes and clears the record.
    if (batch && !isStorable(*batch)) {
        log::error(kRatingStoreLog, "Refused a batch record with a non-finite number");
        return false;
    }
    batch_ = std::move(batch);
    emit batchInProgressChanged();
    return true;
}

void RatingStore::changed() {
    // Inside a ChangeBatch the call is only remembered; however many changes arrive, the outermost
    // batch makes one callback.
    if (batchDepth_ > 0) {
        changeHeld_ = true;
        return;
    }
    if (onChange_) onChange_();
}

RatingStore::ChangeBatch::ChangeBatch(RatingStore& store) : store_(store) { ++store_.batchDepth_; }

RatingStore::ChangeBatch::~ChangeBatch() {
    // Only the outermost batch reports: with two nested, the inner one takes the depth from 2 to 1
    // and returns, the outer one from 1 to 0 and goes on.
    if (--store_.batchDepth_ > 0 || !store_.changeHeld_) return;
    // Cleared before the callback, because a batch opened inside it would otherwise find the flag
    // still set and report a change that it never held.
    store_.changeHeld_ = false;
    if (store_.onChange_) store_.onChange_();
}

void RatingStore::cancelSaveWorkItem() {
    if (saveToken_ == 0) return;
    scheduler_->cancel(saveToken_);
    saveToken_ = 0;
    emit saveWorkItemChanged();
}

void RatingStore::setLastSavedHash(std::int64_t hash) {
    if (hash == lastSavedHash_) return;
    lastSavedHash_ = hash;
    emit lastSavedHashChanged();
}

void RatingStore::load(const std::filesystem::path& folder) {
    // Must come before directory_ changes, since save() writes to whatever directory_ names. It
    // also cancels the timer, which would otherwise fire against the new folder.
    if (directory_) flush();

    if (directory_ != folder) {
        directory_ = folder;
        emit currentDirectoryChanged();
    }
    // All state is emptied before the read, so a folder with an absent or unreadable sidecar
    // starts empty instead of showing the previous folder's entries.
    setRatings({});
    pendingEdits_.clear();
    editTexts_.clear();
    emit pendingEditsChanged();
    batch_.reset();
    emit batchInProgressChanged();
    setLastSavedHash(0);
    unreadable_ = false;
    forgetDisk();

    const auto file = SidecarFile::location(folder);
    log::debug(kRatingStoreLog, "RatingStore.load \xE2\x80\x93 dir: " + log::priv(folder.string()));
    log::debug(kRatingStoreLog, "RatingStore.load \xE2\x80\x93 metadata file: " + log::priv(file.string()));
    // A writer of the folder's own files killed between naming its finished
    // file and the rename left that beside them, and no later write takes it.
    fileops::removeStaleTemporaries(folder, {SidecarFile::kFileName, LibraryFileOps::kSplitProgressName});
    // Taken before the read. If another writer replaces the file in between, the older stamp no
    // longer matches and the next fold-in reads again; stamping afterwards would hide that change.
    stamp_ = SidecarFile::stamp(folder);
    auto result = SidecarFile::read(folder);
    const bool exists = result.status != SidecarFile::ReadResult::Status::absent;
    log::debug(kRatingStoreLog, std::string("RatingStore.load \xE2\x80\x93 fileExists: ") + (exists ? "1" : "0"));
    switch (result.status) {
    case SidecarFile::ReadResult::Status::loaded: {
        const auto ratingCount = result.metadata.images.size();
        const auto editCount = result.metadata.pendingEdits.size();
        setRatings(std::move(result.metadata.images));
        pendingEdits_ = std::move(result.metadata.pendingEdits);
        emit pendingEditsChanged();
        batch_ = std::move(result.metadata.batchInProgress);
        emit batchInProgressChanged();
        setLastSavedHash(result.hash);
        baseBytes_ = std::move(result.bytes);
        log::info(kRatingStoreLog, "RatingStore.load: loaded " + std::to_string(ratingCount) + " ratings, " +
                            std::to_string(editCount) + " edits from " + log::priv(file.string()));
        break;
    }
    case SidecarFile::ReadResult::Status::unreadable:
        // The entries stay empty, and the flag makes save() move the file aside before writing
        // anything in its place.
        unreadable_ = true;
        log::error(kRatingStoreLog, "RatingStore.load \xE2\x80\x93 file exists but decode failed: " + result.error);
        break;
    case SidecarFile::ReadResult::Status::absent:
        log::info(kRatingStoreLog, "RatingStore.load: no metadata at " + log::priv(file.string()) + " \xE2\x80\x94 skipped");
        break;
    }
    changed();
}

void RatingStore::forgetDisk() {
    baseBytes_.clear();
    stamp_ = {};
}

// A three-way merge: baseBytes_ is the common ancestor, the file as read now is the other side,
// and the maps in memory are the store's side. The stamp is compared first, so an untouched file
// costs no read.
bool RatingStore::foldInOutsideChanges() {
    if (!directory_) return false;
    const std::filesystem::path& folder = *directory_;
    const auto now = SidecarFile::stamp(folder);
    if (now == stamp_) return false;
    auto read = SidecarFile::read(folder);
    switch (read.status) {
    case SidecarFile::ReadResult::Status::absent:
        stamp_ = now;
        // A zero hash means no sidecar content was known. With any other hash the file has been
        // deleted by someone else, and that goes on to the merge as an outside change.
        if (lastSavedHash_ == 0) return false; // it was not there before either
        break;
    case SidecarFile::ReadResult::Status::unreadable:
        // What another writer left cannot be read: it is moved aside, not
        // merged and never written over (see save).
        stamp_ = now;
        unreadable_ = true;
        log::error(kRatingStoreLog, "The sidecar was replaced by an unreadable file: " + read.error);
        return false;
    case SidecarFile::ReadResult::Status::loaded:
        stamp_ = now;
        // stamp_ has already been renewed, so the next call stops at the stamp comparison instead
        // of reading the same content again.
        if (read.hash == lastSavedHash_) return false; // the same content, touched
        break;
    }
    // Stays empty when there was no earlier sidecar or its bytes no longer decode; the merge then
    // runs against an empty base.
    DirectoryMetadata base;
    if (!baseBytes_.empty()) {
        try {
            base = decodeDirectoryMetadata(baseBytes_);
        } catch (const std::exception& e) {
            log::error(kRatingStoreLog, std::string("The sidecar last read could not be decoded again: ") + e.what());
        }
    }
    DirectoryMetadata merged = mergeSidecar(base, std::move(read.metadata), ratings_, pendingEdits_, batch_);
    unreadable_ = false;
    // The new base is the file as read, not the merged result, because the merge has not been
    // written. A following save() therefore compares its own bytes with the other writer's hash
    // and writes only if the store adds something.
    baseBytes_ = std::move(read.bytes);
    setLastSavedHash(read.hash);
    setRatings(std::move(merged.images));
    pendingEdits_ = std::move(merged.pendingEdits);
    editTexts_.clear();
    emit pendingEditsChanged();
    // Must be worked out before batch_ is overwritten. Presence is compared first, so the JSON
    // comparison runs only when both sides hold a record.
    const bool batchChanged = batch_.has_value() != merged.batchInProgress.has_value() ||
                              (batch_ && batch_->toJson() != merged.batchInProgress->toJson());
    batch_ = std::move(merged.batchInProgress);
    if (batchChanged) emit batchInProgressChanged();
    log::info(kRatingStoreLog, "Merged the store's changes into a sidecar another writer changed in " +
                                   log::priv(folder.string()));
    changed();
    return true;
}

void RatingStore::reconcile() { foldInOutsideChanges(); }

void RatingStore::save() {
    if (!directory_) return;
    const std::filesystem::path& folder = *directory_;
    // Folding in first keeps the write below from dropping another writer's changes. It can
    // replace the maps, so everything after it must read them afresh.
    foldInOutsideChanges();
    // Entries can remain in the map after their flag is cleared, so the map being non-empty is not
    // enough: only entries that are not isEmpty() justify keeping a sidecar.
    const bool anyRating =
        std::any_of(ratings_.begin(), ratings_.end(), [](const auto& entry) { return !entry.second.isEmpty(); });
    if (!anyRating && pendingEdits_.empty() && !batch_) {
        // An unreadable sidecar is the user's data: with nothing of ours to
        // store it stays where it is.
        if (unreadable_) return;
        SidecarFile::remove(folder);
        // With hash 0, a later fold-in that finds no file treats that as unchanged instead of as a
        // deletion by another writer.
        setLastSavedHash(0);
        forgetDisk();
        return;
    }
    try {
        encodeDirectoryMetadata(
            encoded_, DirectoryMetadata::kCurrentVersion, ratings_, true, pendingEdits_, batch_,
            [this](const std::string& name, const PendingEdit& edit) -> const std::string& {
                // Only edits without a cached text are encoded. The returned reference stays valid
                // while later edits are added, since an unordered_map does not move its elements
                // when it rehashes.
                auto it = editTexts_.find(name);
                if (it == editTexts_.end()) it = editTexts_.emplace(name, encodePendingEdit(edit)).first;
                return it->second;
            });
    } catch (const std::exception& e) {
        log::error(kRatingStoreLog, std::string("Failed to save metadata: ") + e.what());
        return;
    }
    const std::string& bytes = encoded_;
    const auto hash = SidecarFile::hashBytes(bytes);
    // The content is what the disk was last known to hold, so no write is needed. This is also the
    // usual end of a save whose timer fired after a change was undone.
    if (hash == lastSavedHash_) return;
    if (unreadable_) {
        // Never write over a sidecar we could not read: move it aside first.
        std::error_code ec;
        const auto aside = SidecarFile::moveAside(folder, ec);
        // If the move fails the save is given up with unreadable_ still set, so a later save tries
        // the move again before it writes.
        if (ec) {
            log::error(kRatingStoreLog, "Failed to save metadata: the unreadable sidecar could not be moved aside: " + ec.message());
            return;
        }
        if (aside) log::warning(kRatingStoreLog, "Moved the unreadable sidecar aside to " + log::priv(aside->string()));
        unreadable_ = false;
    }
    // On failure the hash, base and stamp keep their old values, so the next save still sees a
    // difference and tries again. No new timer is armed here.
    if (const auto ec = SidecarFile::write(folder, bytes)) {
        log::error(kRatingStoreLog, "Failed to save metadata: " + ec.message());
        return;
    }
    ++writeCount_;
    setLastSavedHash(hash);
    // Copied, not moved, so that encoded_ keeps its buffer for the next save.
    baseBytes_.assign(bytes);
    stamp_ = SidecarFile::stamp(folder);
}

void RatingStore::scheduleSave() {
    // Each change restarts the delay: changes at 0, 400 and 800 ms lead to a single save at about
    // 1800 ms.
    if (saveToken_ != 0) scheduler_->cancel(saveToken_);
    // The callback can outlive the store in the scheduler; the guarded pointer turns null when the
    // store is destroyed.
    QPointer<RatingStore> self(this);
    saveToken_ = scheduler_->schedule(kSaveDelay, [self] {
        if (self) self->save();
    });
    emit saveWorkItemChanged();
}

void RatingStore::flush() {
    cancelSaveWorkItem();
    save();
}

void RatingStore::detach() {
    cancelSaveWorkItem();
    if (directory_) {
        // Cleared before the contents are emptied: with no directory save() returns at once, so a
        // handler of the signals below cannot delete the sidecar through an empty store.
        directory_.reset();
        emit currentDirectoryChanged();
    }
    setRatings({});
    pendingEdits_.clear();
    editTexts_.clear();
    emit pendingEditsChanged();
    if (batch_) {
        batch_.reset();
        emit batchInProgressChanged();
    }
    setLastSavedHash(0);
    unreadable_ = false;
    forgetDisk();
    changed();
}

bool RatingStore::setPendingEdit(const std::optional<PendingEdit>& edit, const std::string& fileName, bool immediate) {
    if (edit && !isStorable(*edit)) {
        log::error(kRatingStoreLog, "Refused a pending edit with a non-finite number for " + log::priv(fileName));
        return false;
    }
    if (edit) {
        pendingEdits_.insert_or_assign(fileName, *edit);
    } else {
        pendingEdits_.erase(fileName);
    }
    // Dropped on storing as well as on removal, because save() trusts a cached text without
    // comparing it with the edit.
    editTexts_.erase(fileName);
    emit pendingEditsChanged();
    if (immediate) {
        flush();
    } else {
        scheduleSave();
    }
    // Runs after the flush, so with `immediate` the owner sees the state including anything the
    // save merged in.
    changed();
    return true;
}

ImageRating RatingStore::entryOf(const std::string& fileName) const {
    auto it = ratings_.find(fileName);
    return it == ratings_.end() ? ImageRating{} : it->second;
}

void RatingStore::storeRating(const std::string& fileName, const ImageRating& rating) {
    auto it = ratings_.find(fileName);
    // An unknown name is stored even when the rating is the default one: clearing the flag of a
    // file without an entry adds an empty entry, which save() does not count.
    if (it != ratings_.end() && it->second == rating) return;
    ratings_.insert_or_assign(fileName, rating);
    emit ratingsChanged();
}

void RatingStore::toggleFlag(ImageFlag flag, const std::string& fileName) {
    ImageRating entry = entryOf(fileName);
    // Toggling the flag already set removes it; toggling the other one replaces it, so pick on a
    // rejected photo gives pick. The rating is kept.
    entry.flag = entry.flag == flag ? std::nullopt : std::optional<ImageFlag>(flag);
    storeRating(fileName, entry);
    scheduleSave();
    changed();
}

void RatingStore::clearFlag(const std::string& fileName) {
    ImageRating entry = entryOf(fileName);
    entry.flag.reset();
    storeRating(fileName, entry);
    scheduleSave();
    changed();
}

void RatingStore::setRating(std::int64_t rating, const std::string& fileName) {
    ImageRating entry = entryOf(fileName);
    // Out-of-range values are pulled to the nearest end: 9 becomes 5 and -1 becomes 0.
    entry.rating = std::clamp<std::int64_t>(rating, 0, 5);
    storeRating(fileName, entry);
    scheduleSave();
    changed();
}

void RatingStore::toggleFlag(const QString& flag, const QString& fileName) {
    const auto f = imageFlagFromText(flag.toStdString());
    if (!f || fileName.isEmpty()) return;
    toggleFlag(*f, fileName.toStdString());
}

void RatingStore::clearFlag(const QString& fileName) {
    if (!fileName.isEmpty()) clearFlag(fileName.toStdString());
}

void RatingStore::setRating(int rating, const QString& fileName) {
    if (!fileName.isEmpty()) setRating(std::int64_t(rating), fileName.toStdString());
}

bool RatingStore::holdsPhoto(const QUrl& url) const {
    return url.isLocalFile() && holdsPhoto(std::filesystem::path(url.toLocalFile().toStdString()));
}

QString RatingStore::flagOf(const QString& fileName) const {
    const ImageRating entry = entryOf(fileName.toStdString());
    return entry.flag ? QString::fromLatin1(imageFlagText(*entry.flag)) : QString();
}

int RatingStore::ratingOf(const QString& fileName) const { return int(entryOf(fileName.toStdString()).rating); }

void RatingStore::setEntries(const std::string& fileName, const std::optional<ImageRating>& rating,
                             const std::optional<PendingEdit>& edit) {
    std::optional<PendingEdit> storable = edit;
    if (storable && !isStorable(*storable)) {
        log::error(kRatingStoreLog, "Refused a pending edit with a non-finite number for " + log::priv(fileName));
        // A refused edit counts as no edit: the rating is still stored, and an older edit under
        // the same name is removed below instead of passing to the arriving photo.
        storable.reset();
    }
    if (rating) {
        storeRating(fileName, *rating);
    } else if (ratings_.erase(fileName) > 0) {
        emit ratingsChanged();
    }
    editTexts_.erase(fileName);
    if (storable) {
        pendingEdits_.insert_or_assign(fileName, *storable);
        emit pendingEditsChanged();
    } else if (pendingEdits_.erase(fileName) > 0) {
        emit pendingEditsChanged();
    }
    scheduleSave();
    changed();
}

} // namespace zarid
