#include "mainwindow/handlers/SplitHandlers.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include "core/Log.hpp"
#include "library/FolderCovering.hpp"
#include "library/maintenance/InterruptedSplitLookup.hpp"
#include "library/maintenance/SplitJournalPaths.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitRecovery.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/RatingStore.hpp"
#include "library/services/SplitRunner.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"

namespace zarid::mainwindow {

namespace {
constexpr const char* kSplitHandlersLog = "MainView";
}

SplitHandlers::SplitHandlers(PhotoLibrary& library, LibraryActions& actions, SplitRunner& runner, DialogContext dialogs,
                             QObject* parent)
    : QObject(parent), library_(library), actions_(actions), runner_(runner), dialogs_(std::move(dialogs)) {}

SplitHandlers::~SplitHandlers() = default;

bool SplitHandlers::openFolderIsIn(const Path& folder) const {
    const auto& current = library_.currentFolderURL();
    return current && isCoveredBy(*current, folder);
}

void SplitHandlers::flushSidecarFor(const Path& folder) {
    // The split's file work reads and writes the sidecars of the folder and
    // of its date folders on disk.
    if (openFolderIsIn(folder))
        if (auto* store = library_.ratingStore()) store->flush();
}

SplitOutcome SplitHandlers::abandonedOutcome(const SplitRecoveryPrompt& prompt, bool rolledBack) {
    SplitOutcome outcome;
    outcome.totalGroups = prompt.header.totalGroups;
    outcome.movedGroups = rolledBack ? 0 : prompt.alreadyMovedCount;
    outcome.totalFiles = prompt.header.totalFiles;
    outcome.movedFiles = 0;
    outcome.cancelled = true;
    return outcome;
}

void SplitHandlers::reattachStore(const Path& folder) {
    auto* store = library_.ratingStore();
    if (!store || !openFolderIsIn(folder)) return;
    const Path current = *library_.currentFolderURL();
    if (store->currentDirectory() != current) store->load(current);
}

void SplitHandlers::cancelSplitDialog() {
    dialogs_.state.splitByDateTarget.reset();
    dialogs_.notify();
    runner_.reset();
}

void SplitHandlers::carrySplitEntries(const std::vector<Path>& splits) {
    // A split at work, or a roll-back under way, owns the sidecars it carries.
    const auto phase = runner_.phase();
    if (isRollingBack() || (phase != SplitRunner::Phase::idle && phase != SplitRunner::Phase::finished)) return;
    for (const auto& split : splits) {
        if (keptWithJournal_.count(split.native())) continue;
        flushSidecarFor(split);
        const auto carried = SplitRecovery::carryEntries(split);
        for (const auto& row : carried.sidecarFailures)
            log::error(kSplitHandlersLog, "carrying an interrupted split's entries: " + row.basename + ": " + row.reason);
        if (carried.journalRead && openFolderIsIn(split))
            if (auto* store = library_.ratingStore()) store->reconcile();
    }
}

void SplitHandlers::carryEntriesAround(const std::vector<Path>& folders) {
    std::vector<Path> roots;
    for (const auto& root : library_.sources()) roots.push_back(root.id);
    std::vector<Path> splits;
    for (const auto& folder : folders)
        for (auto& split : findInterruptedSplitsAround(roots, folder))
            if (std::none_of(splits.begin(), splits.end(), [&](const Path& s) { return s.native() == split.native(); }))
                splits.push_back(std::move(split));
    carrySplitEntries(splits);
}

std::vector<SplitHandlers::Path> SplitHandlers::foldersOf(const SplitRecoveryPrompt& prompt) {
    std::vector<Path> folders{prompt.folder};
    for (const auto& name : prompt.header.bucketDirectories)
        if (auto bucket = journalBucketFolder(prompt.folder, name)) folders.push_back(std::move(*bucket));
    return folders;
}

bool SplitHandlers::refusedWhileHeld(const SplitRecoveryPrompt& prompt) {
    return actions_.refuseWhenHeld(foldersOf(prompt));
}

void SplitHandlers::startSplit(const SplitPlan& plan, const Path& folder) {
    // Photos leave the folder for its date folders: the entries of a split
    // interrupted around either (the folder may be a date folder of one, a
    // date folder a split of its own) are carried first, so the photos moved
    // on take their own entries along and the arrivals find none of others.
    std::vector<Path> around{folder};
    for (const auto& bucket : plan.buckets) around.push_back(bucket.folderURL);
    carryEntriesAround(around);
    flushSidecarFor(folder);
    runner_.run(plan, false);
}

void SplitHandlers::stopSplit() { runner_.cancel(); }

void SplitHandlers::finishSplitDialog(Path folder) {
    if (const auto& outcome = runner_.outcome()) actions_.splitDidFinish(folder, *outcome);
    dialogs_.state.splitByDateTarget.reset();
    dialogs_.notify();
    runner_.reset();
}

void SplitHandlers::checkInterruptedSplit() {
    const auto& state = dialogs_.state;
    if (state.splitByDateTarget) return;
    // A split at work keeps its journal; so does a roll-back under way.
    if (isRollingBack()) return;
    const auto phase = runner_.phase();
    if (phase != SplitRunner::Phase::idle && phase != SplitRunner::Phase::finished) return;

    const auto found = actions_.findInterruptedSplit();
    // The open folder lies inside an interrupted split (its folder, a date
    // folder or below): the moved photos' entries go to their date folders
    // now, so that what the user sees and changes there is each photo's own
    // and every way out of the split takes it along.
    if (const auto& current = library_.currentFolderURL()) {
        std::vector<Path> around;
        for (const auto& split : found)
            if (isCoveredBy(*current, split)) around.push_back(split);
        carrySplitEntries(around);
    }
    if (state.splitRecovery) return;

    for (const auto& folder : found) {
        if (keptWithJournal_.count(folder.native())) continue;
        std::optional<SplitProgressJournal::Document> document;
        try {
            document = SplitProgressJournal(folder).readDocument();
        } catch (const std::exception& e) {
            log::error(kSplitHandlersLog, std::string("passing over an unreadable split journal: ") + e.what());
            continue;
        }
        if (!document) continue;
        dialogs_.state.splitRecovery =
            SplitRecoveryPrompt{folder, document->header, SplitRecovery::movedGroupCount(folder, *document)};
        dialogs_.notify();
        return;
    }
}

void SplitHandlers::resumeInterruptedSplit(SplitRecoveryPrompt prompt) {
    dialogs_.state.splitRecovery.reset();
    dialogs_.notify();
    if (refusedWhileHeld(prompt)) return;
    // Its date folders may lie in, or be, interrupted splits of their own.
    carryEntriesAround(foldersOf(prompt));
    flushSidecarFor(prompt.folder);
    auto prepared = SplitRecovery::prepareResume(prompt.folder);
    // Settling wrote sidecars on disk; an open date folder takes them in.
    if (openFolderIsIn(prompt.folder))
        if (auto* store = library_.ratingStore()) store->reconcile();
    if (prepared.plan) {
        dialogs_.state.splitByDateTarget = prompt.folder;
        dialogs_.notify();
        flushSidecarFor(prompt.folder);
        runner_.run(std::move(*prepared.plan), true);
        return;
    }
    if (prepared.failure) {
        // Nothing is left to split: the split is over as if kept as it is.
        dialogs_.state.raiseError(kResumeSplitErrorTitle, std::string("Couldn't resume split: ") + prepared.failure->what());
        dialogs_.notify();
        actions_.splitDidFinish(prompt.folder, abandonedOutcome(prompt, false));
        return;
    }
    // The journal went away or became unreadable since the check.
    const std::string reason = prepared.journalFailure ? prepared.journalFailure->what() : "the journal is missing";
    dialogs_.state.raiseError(kResumeSplitErrorTitle, "Couldn't resume split: " + reason);
    dialogs_.notify();
}

void SplitHandlers::rollBackInterruptedSplit(SplitRecoveryPrompt prompt) {
    dialogs_.state.splitRecovery.reset();
    dialogs_.notify();
    if (refusedWhileHeld(prompt)) return;
    carryEntriesAround(foldersOf(prompt));
    // The carry reads and writes the sidecars of the folder and its date
    // folders on disk, on the worker: the store of either, when open, writes
    // what it holds now (a date folder's newest entries go home with its
    // photos) and then holds nothing until it reads its sidecar again at the
    // end, so no delayed save of the store can write over the entries that
    // come home, or leave entries behind under names the photos left.
    if (openFolderIsIn(prompt.folder))
        if (auto* store = library_.ratingStore()) {
            store->flush();
            store->detach();
        }
    ++rollingBack_;
    QPointer<SplitHandlers> self(this);
    QThreadPool::globalInstance()->start([self, prompt] {
        auto result = std::make_shared<SplitRecovery::RollbackResult>(SplitRecovery::rollBack(prompt.folder));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, prompt, result] {
                if (!self) return;
                --self->rollingBack_;
                self->reattachStore(prompt.folder);
                if (!result->journalRead) {
                    emit self->rollBackFinished();
                    return;
                }
                if (!result->failedFiles.empty()) {
                    self->dialogs_.state.raiseError(kRestoreFilesErrorTitle,
                                                    SplitRecovery::rollbackFailureMessage(result->failedFiles));
                    self->dialogs_.notify();
                }
                self->actions_.splitDidFinish(prompt.folder, abandonedOutcome(prompt, true));
                emit self->rollBackFinished();
            },
            Qt::QueuedConnection);
    });
}

void SplitHandlers::keepInterruptedSplit(SplitRecoveryPrompt prompt) {
    dialogs_.state.splitRecovery.reset();
    dialogs_.notify();
    carryEntriesAround(foldersOf(prompt));
    flushSidecarFor(prompt.folder);
    const auto kept = SplitRecovery::keepAsIs(prompt.folder);
    actions_.splitDidFinish(prompt.folder, abandonedOutcome(prompt, false));
    if (!kept.journalDeleted) {
        keptWithJournal_.insert(prompt.folder.native());
        dialogs_.state.raiseError(kKeepSplitErrorTitle,
                                  "The split's record in \"" + prompt.folder.filename().string() +
                                      "\" couldn't be deleted. The photos stay where they are; delete the file \"" +
                                      kSplitJournalName + "\" in that folder to stop this split from being offered again.");
        dialogs_.notify();
    }
}

} // namespace zarid::mainwindow
