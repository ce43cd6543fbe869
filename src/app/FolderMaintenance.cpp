/*
 * Connects the split and download dialogs to the runners that do the work. Opening a dialog
 * creates its view model as a child of this object, the model's signals start or cancel the
 * runner, and closing drops the model and resets the runner for the next use. A change of the open
 * folder looks for a split that was cut short and offers to resume it, roll it back or keep it as
 * it is. Resuming goes on through the ordinary split dialog; the other endings are reported to
 * LibrarySources as an outcome.
 */
#include "app/FolderMaintenance.hpp"

#include "core/Log.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitRecovery.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {
constexpr const char* kLog = "MainView";
const QString kAlertTitle = QStringLiteral("Couldn't start Apply");
} // namespace

FolderMaintenance::FolderMaintenance(PhotoLibrary& library, LibrarySources& sources, QObject* parent)
    : QObject(parent), library_(library), sources_(sources) {
    connect(&library_, &PhotoLibrary::currentFolderURLChanged, this, &FolderMaintenance::checkInterruptedSplit);
    // A folder opened at launch changes before its source is in the library:
    // the check waits for the first sources.
    connect(&library_, &PhotoLibrary::sourcesChanged, this, [this] {
        // The flag is cleared before the check, which may set it again; later source changes then
        // do not repeat the check.
        if (!checkWaitsForSources_ || library_.sources().empty()) return;
        checkWaitsForSources_ = false;
        checkInterruptedSplit();
    });
}

FolderMaintenance::~FolderMaintenance() {
    // The models refer to the runners.
    delete split_;
    delete download_;
}

// ---- Split by date ----

void FolderMaintenance::openSplit(const fs::path& folder) {
    if (split_) return;
    split_ = new SplitByDateViewModel(folder, splitRunner_, this);
    connect(split_, &SplitByDateViewModel::cancelRequested, this, &FolderMaintenance::closeSplit);
    connect(split_, &SplitByDateViewModel::startRequested, this, [this] {
        // Without a loaded plan, a start request does nothing.
        if (split_ && split_->loadedPlan()) startSplit(*split_->loadedPlan(), false);
    });
    // Stop only cancels the runner; the dialog stays up until Done or Cancel closes it.
    connect(split_, &SplitByDateViewModel::stopRequested, this, [this] { splitRunner_.cancel(); });
    connect(split_, &SplitByDateViewModel::doneRequested, this, [this] {
        // The outcome is handed over before closeSplit, which clears split_ and resets the runner.
        if (splitRunner_.outcome()) sources_.splitDidFinish(split_->sourceFolder(), *splitRunner_.outcome());
        closeSplit();
    });
    emit dialogsChanged();
}

void FolderMaintenance::closeSplit() {
    if (!split_) return;
    // The request to close comes from a signal of this very model, so it is deleted later, from
    // the event loop. The pointer is cleared at once, so QML sees no dialog when dialogsChanged
    // arrives.
    split_->deleteLater();
    split_ = nullptr;
    splitRunner_.reset();
    emit dialogsChanged();
}

void FolderMaintenance::startSplit(const SplitPlan& plan, bool resuming) {
    // The split rewrites the open folder's sidecar: what the store holds goes to disk first.
    const auto& current = library_.currentFolderURL();
    if (current && current->native() == plan.sourceFolder.native()) library_.ratingStore()->flush();
    splitRunner_.run(plan, resuming);
}

// ---- Interrupted splits ----

void FolderMaintenance::checkInterruptedSplit() {
    if (recovery_ || split_ || !checksInterruptedSplits_) return;
    // With no sources yet the search below still runs, and the first sourcesChanged that brings
    // some runs it again.
    checkWaitsForSources_ = library_.sources().empty();
    for (const auto& folder : sources_.findInterruptedSplit()) {
        std::optional<SplitProgressJournal::Document> document;
        try {
            document = SplitProgressJournal(folder).readDocument();
        } catch (const std::exception& e) {
            // One unreadable journal must not hide an interrupted split in the next folder, so the
            // loop goes on.
            log::warning(kLog, "interrupted split passed over: " + std::string(e.what()));
            continue;
        }
        if (!document) continue;
        recovery_ = new SplitRecoveryViewModel(folder, document->header,
                                               SplitRecovery::movedGroupCount(folder, *document), this);
        connect(recovery_, &SplitRecoveryViewModel::resumeRequested, this, &FolderMaintenance::resume);
        connect(recovery_, &SplitRecoveryViewModel::rollBackRequested, this, &FolderMaintenance::rollBack);
        connect(recovery_, &SplitRecoveryViewModel::keepAsIsRequested, this, &FolderMaintenance::keep);
        emit dialogsChanged();
        // One offer at a time: further interrupted splits wait for a later check.
        return;
    }
}

// The end of an interrupted split that was not resumed, as the library hears it.
void FolderMaintenance::abandoned(const fs::path& folder, std::int64_t movedGroups) {
    // This reference points into the recovery model, so the outcome is built before the model is
    // let go. For a split of 12 groups with 5 moved, keeping reports 5 of 12 and rolling back
    // reports 0 of 12.
    const auto& header = recovery_->header();
    const SplitOutcome outcome{header.totalGroups, movedGroups, header.totalFiles, 0, true, {}};
    recovery_->deleteLater();
    recovery_ = nullptr;
    emit dialogsChanged();
    sources_.splitDidFinish(folder, outcome);
}

void FolderMaintenance::resume() {
    const fs::path folder = recovery_->sourceFolder();
    auto preparation = SplitRecovery::prepareResume(folder);
    if (preparation.plan) {
        recovery_->deleteLater();
        // The old offer is cleared without a signal here; openSplit emits dialogsChanged once the
        // split dialog exists, which covers both changes.
        recovery_ = nullptr;
        openSplit(folder);
        // The resumed split starts at once with the prepared plan, without waiting for the
        // dialog's own plan or a start request.
        startSplit(*preparation.plan, true);
        return;
    }
    if (preparation.failure)
        emit failed(kAlertTitle, QStringLiteral("Couldn't resume split: ") + QString::fromUtf8(preparation.failure->what()));
    // With no plan to resume, the split ends as if it had been kept, counting the groups already
    // moved; the alert appears only if there was a failure to report.
    abandoned(folder, recovery_->alreadyMovedCount());
}

void FolderMaintenance::rollBack() {
    const fs::path folder = recovery_->sourceFolder();
    const auto result = SplitRecovery::rollBack(folder);
    if (!result.journalRead) { // unreadable since the check, or gone: nothing was done
        // The offer is withdrawn without telling the library of an end, unlike the paths through
        // abandoned.
        recovery_->deleteLater();
        recovery_ = nullptr;
        emit dialogsChanged();
        return;
    }
    if (!result.failedFiles.empty())
        emit failed(kAlertTitle, QString::fromStdString(SplitRecovery::rollbackFailureMessage(result.failedFiles)));
    abandoned(folder, 0);
}

void FolderMaintenance::keep() {
    const fs::path folder = recovery_->sourceFolder();
    SplitRecovery::keepAsIs(folder);
    abandoned(folder, recovery_->alreadyMovedCount());
}

// ---- Cloud download ----

void FolderMaintenance::openDownload(const DownloadTarget& target) {
    if (download_) return;
    download_ = new DownloadFromiCloudViewModel(target, downloadRunner_, this);
    connect(download_, &DownloadFromiCloudViewModel::startRequested, this,
            [this] { downloadRunner_.start(download_->target()); });
    connect(download_, &DownloadFromiCloudViewModel::stopRequested, this, [this] { downloadRunner_.cancel(); });
    connect(download_, &DownloadFromiCloudViewModel::cancelRequested, this, &FolderMaintenance::closeDownload);
    connect(download_, &DownloadFromiCloudViewModel::doneRequested, this, [this] {
        // Downloaded files change the folder's cloud-only count.
        library_.refreshMediaCounts({download_->target().folder});
        // Closing comes last, because the refresh above still reads the folder from download_.
        closeDownload();
    });
    emit dialogsChanged();
}

void FolderMaintenance::closeDownload() {
    if (!download_) return;
    download_->deleteLater();
    download_ = nullptr;
    downloadRunner_.reset();
    emit dialogsChanged();
}

} // namespace zarid
