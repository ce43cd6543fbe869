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

    // Before photos leave or arrive in `folders`: each interrupted split one
    // of them lies in (its folder, a date folder or below) has the entries of
    // its moved photos carried into its date folders, the store saved before
    // and reconciled after when the open folder lies in it
    // (SplitRecovery::carryEntries). Once per split.
    void carryEntriesAround(const std::vector<Path>& folders);

signals:
    void rollBackFinished();

private:
    // The open folder is `folder` or lies below it (a date folder of its split).
    bool openFolderIsIn(const Path& folder) const;
    // Saves the store's pending changes when the open folder is in `folder`.
    void flushSidecarFor(const Path& folder);
    // Carries the entries of each split into its date folders, the store
    // saved before and reconciled after (SplitRecovery::carryEntries).
    void carrySplitEntries(const std::vector<Path>& splits);
    // The interrupted split's folder and its date folders (those that are
    // real folders inside it).
    static std::vector<Path> foldersOf(const SplitRecoveryPrompt& prompt);
    // Roll back and Resume move photos out of and into the split's folders:
    // refused, with the alert, while an apply runs or waits in one of them.
    bool refusedWhileHeld(const SplitRecoveryPrompt& prompt);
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
