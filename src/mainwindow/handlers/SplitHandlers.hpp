#pragma once
// The main window's side of the split by date: the split dialog's actions,
// the check that finds a journal left by an interrupted split when a folder
// is opened, and the three ways out of it (resume, roll back, keep as-is).
// The planning, moves, journal and sidecar carrying are the library's; the
// roll-back's moves run on a worker thread and report back here. Main thread.
#include <QObject>

#include <set>
#include <string>
#include <vector>

#include <filesystem>
#include <functional>

#include "library/maintenance/SplitExecution.hpp"
#include "library/maintenance/SplitPlan.hpp"
#include "mainwindow/handlers/DialogState.hpp"

namespace zarid {
class PhotoLibrary;
class SplitRunner;
} // namespace zarid

namespace zarid::mainwindow {

class LibraryActions;

class SplitHandlers : public QObject {
    Q_OBJECT

public:
    using Path = std::filesystem::path;

    SplitHandlers(PhotoLibrary& library, LibraryActions& actions, SplitRunner& runner, DialogContext dialogs,
                  QObject* parent = nullptr);
    ~SplitHandlers() override;

    // The actions take their values by copy: a caller may hand over the
    // state they clear.

    // ---- The split dialog ----
    void cancelSplitDialog();
    void startSplit(const SplitPlan& plan, const Path& folder);
    void stopSplit();
    void finishSplitDialog(Path folder);

    // ---- Interrupted split ----
    void checkInterruptedSplit();
    void resumeInterruptedSplit(SplitRecoveryPrompt prompt);
    // Returns at once; rollBackFinished follows on this thread.
    void rollBackInterruptedSplit(SplitRecoveryPrompt prompt);
    void keepInterruptedSplit(SplitRecoveryPrompt prompt);

    bool isRollingBack() const { return rollingBack_ > 0; }

signals:
    void rollBackFinished();

private:
    // The open folder is `folder` or lies below it (a date folder of its split).
    bool openFolderIsIn(const Path& folder) const;
    // Saves the store's pending changes when the open folder is in `folder`.
    void flushSidecarFor(const Path& folder);
    // Carries the entries of each interrupted split of `splits` that `around`
    // lies in (or is, when `includingItself`) into its date folders, the
    // store saved before and reconciled after (SplitRecovery::carryEntries).
    void carrySplitEntries(const std::vector<Path>& splits, const Path& around, bool includingItself);
    // Reads the open folder's sidecar again when a roll-back let go of it.
    void reattachStore(const Path& folder);
    static SplitOutcome abandonedOutcome(const SplitRecoveryPrompt& prompt, bool rolledBack);

    PhotoLibrary& library_;
    LibraryActions& actions_;
    SplitRunner& runner_;
    DialogContext dialogs_;
    int rollingBack_ = 0;
    // Folders kept as they are whose journal could not be deleted: the user
    // was told once, and they are not offered again in this run.
    std::set<std::string> keptWithJournal_;
};

} // namespace zarid::mainwindow
