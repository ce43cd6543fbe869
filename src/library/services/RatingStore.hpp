#pragma once
// The open folder's sidecar store: ratings and flags, pending edits and the
// batch record, keyed by file name. Changes apply in memory at once and are
// written one second after the last change (at once on flush, and when the
// application quits). A write never drops what the store did not change: when
// another writer replaced the file since the store last read or wrote it, the
// store's own changes are merged into the newer file (and the store takes the
// result). Main thread only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QObject>
#include <QString>
#include <QUrl>

#include "library/DirectoryMetadata.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/DelayScheduler.hpp"

namespace zarid {

class RatingStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY currentDirectoryChanged)
    Q_PROPERTY(bool hasBatchInProgress READ hasBatchInProgress NOTIFY batchInProgressChanged)

public:
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    // Without a scheduler the store uses Qt timers on the main thread.
    explicit RatingStore(std::shared_ptr<DelayScheduler> scheduler = nullptr, QObject* parent = nullptr);
    // Cancels a pending save; writes nothing.
    ~RatingStore() override;

    const RatingMap& ratings() const { return ratings_; }
    void setRatings(RatingMap ratings);
    const PendingEditMap& pendingEdits() const { return pendingEdits_; }
    // Entries with a non-finite number are refused (logged) and left out.
    void setPendingEdits(PendingEditMap edits);
    const std::optional<BatchState>& batchInProgress() const { return batch_; }
    bool hasBatchInProgress() const { return batch_.has_value(); }
    // A batch record with a non-finite number is refused; returns false then.
    bool setBatchInProgress(std::optional<BatchState> batch);

    // Called after every change operation and every load (once per batch of
    // changes, see ChangeBatch). Not observed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const std::optional<std::filesystem::path>& currentDirectory() const { return directory_; }
    bool hasFolder() const { return directory_.has_value(); }
    // A debounced save is armed (a save that has run stays until replaced or cleared).
    bool hasSaveWorkItem() const { return saveToken_ != 0; }
    std::int64_t lastSavedHash() const { return lastSavedHash_; }
    // The open folder's sidecar failed to decode and is still where it was.
    bool holdsUnreadableSidecar() const { return unreadable_; }
    // Sidecar files written (not deleted) by this store, for diagnostics.
    std::uint64_t writeCount() const { return writeCount_; }

    // Saves the previous folder, then reads the new folder's sidecar.
    void load(const std::filesystem::path& folder);
    // Writes the open folder's sidecar now, or deletes it when nothing is stored.
    void save();
    // Takes in what another writer changed in the open folder's sidecar since
    // the store last read or wrote it, keeping the store's own changes;
    // writes nothing.
    void reconcile();
    // A save 1 s from now, replacing any pending one.
    void scheduleSave();
    // Cancel the pending save, clear it, save now.
    void flush();
    // Lets go of the open folder without writing anything (the folder went
    // away): the pending save is cancelled and the contents are emptied.
    void detach();

    // Stores or removes a file's pending edit. An edit holding a non-finite
    // number is refused: nothing changes and false is returned.
    bool setPendingEdit(const std::optional<PendingEdit>& edit, const std::string& fileName, bool immediate);
    void toggleFlag(ImageFlag flag, const std::string& fileName);
    void clearFlag(const std::string& fileName);
    void setRating(std::int64_t rating, const std::string& fileName);
    // Literal names pick the std::string forms above.
    void toggleFlag(ImageFlag flag, const char* fileName) { toggleFlag(flag, std::string(fileName)); }
    void clearFlag(const char* fileName) { clearFlag(std::string(fileName)); }
    void setRating(int rating, const char* fileName) { setRating(std::int64_t(rating), std::string(fileName)); }
    // The same for QML, by file name; the flag is "pick" or "reject". An
    // empty file name or an unknown flag text changes nothing.
    Q_INVOKABLE void toggleFlag(const QString& flag, const QString& fileName);
    Q_INVOKABLE void clearFlag(const QString& fileName);
    Q_INVOKABLE void setRating(int rating, const QString& fileName);
    // A file's entry for QML: "pick", "reject" or "" (also without an
    // entry), and 0 ... 5. Re-read on ratingsChanged.
    // Whether the store holds `folder`, or the folder of `photo`: only then
    // do their entries belong to this store.
    bool holdsFolder(const std::filesystem::path& folder) const {
        return directory_ && directory_->native() == folder.native();
    }
    bool holdsPhoto(const std::filesystem::path& photo) const { return holdsFolder(photo.parent_path()); }
    Q_INVOKABLE bool holdsPhoto(const QUrl& url) const;
    Q_INVOKABLE QString flagOf(const QString& fileName) const;
    Q_INVOKABLE int ratingOf(const QString& fileName) const;

    // A photo arriving under `fileName` (renamed, moved, copied or duplicated
    // into the open folder) takes exactly these entries; whatever was stored
    // under the name before is replaced, never combined. Schedules a save.
    void setEntries(const std::string& fileName, const std::optional<ImageRating>& rating,
                    const std::optional<PendingEdit>& edit);

    // Holds back onChange while it lives: the owner's callback runs once at
    // the end when anything changed, so a bulk operation rebuilds once.
    class ChangeBatch {
    public:
        explicit ChangeBatch(RatingStore& store);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        RatingStore& store_;
    };

signals:
    void ratingsChanged();
    void pendingEditsChanged();
    void batchInProgressChanged();
    void currentDirectoryChanged();
    void saveWorkItemChanged();
    void lastSavedHashChanged();

private:
    void changed();
    void cancelSaveWorkItem();
    // The merge behind reconcile and save; false when nothing outside changed.
    bool foldInOutsideChanges();
    void forgetDisk();
    void storeRating(const std::string& fileName, const ImageRating& rating);
    void setLastSavedHash(std::int64_t hash);
    ImageRating entryOf(const std::string& fileName) const;

    std::shared_ptr<DelayScheduler> scheduler_;
    RatingMap ratings_;
    PendingEditMap pendingEdits_;
    // Each pending edit's encoded text as last written, dropped when the edit
    // changes: a save after one change encodes that edit alone, not every
    // edit of the folder.
    std::unordered_map<std::string, std::string> editTexts_;
    // The last encoded sidecar; its memory is reused by the next save.
    std::string encoded_;
    std::optional<BatchState> batch_;
    std::function<void()> onChange_;
    std::optional<std::filesystem::path> directory_;
    DelayScheduler::Token saveToken_ = 0;
    std::int64_t lastSavedHash_ = 0;
    // The bytes last read from or written to the open folder's sidecar (empty
    // without one) and the file's stamp then: the base of a merge.
    std::string baseBytes_;
    SidecarFile::Stamp stamp_;
    bool unreadable_ = false;
    std::uint64_t writeCount_ = 0;
    int batchDepth_ = 0;
    bool changeHeld_ = false;
};

} // namespace zarid
