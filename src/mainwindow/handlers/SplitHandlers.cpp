#include "mainwindow/handlers/SplitHandlers.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>

#include "core/Log.hpp"
#include "library/FolderCovering.hpp"
#include "library/maintenance/InterruptedSplitLookup.hpp"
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

void SplitHandlers::carrySplitEntries(const std::vector<Path>& splits, const Path& around, bool includingItself) {
    for (const auto& split : splits) {
        if (keptWithJournal_.count(split.native()) || !isCoveredBy(around, split)) continue;
        if (!includingItself && split.native() == around.native()) continue;
        flushSidecarFor(split);
        const auto carried = SplitRecovery::carryEntries(split);
        for (const auto& row : carried.sidecarFailures)
            log::error(kSplitHandlersLog, "carrying an interrupted split's entries: " + row.basename + ": " + row.reason);
        if (carried.journalRead && openFolderIsIn(split))
            if (auto* store = library_.ratingStore()) store->reconcile();
    }
}

void SplitHandlers::startSplit(const SplitPlan& plan, const Path& folder) {
    // A folder inside an interrupted split (one of its date folders, or
    // below): that split's entries come into its date folders first, so the
    // photos moved on take their own entries along.
    std::vector<Path> roots;
    for (const auto& root : library_.sources()) roots.push_back(root.id);
    carrySplitEntries(findInterruptedSplitFolders(roots, folder), folder, false);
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
    if (const auto& current = library_.currentFolderURL()) carrySplitEntries(found, *current, true);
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
