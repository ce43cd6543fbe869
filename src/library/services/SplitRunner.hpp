#pragma once
// Carries out a split by date on the main thread, giving the thread back
// between bucket folders, between groups and between the finalize's short
// steps (through a DelayScheduler: Qt timers in the application, a manual
// clock in tests). Its fields are observable; the split dialog shows them
// and the main window's handlers drive it: run (a new split, or a resumed
// one), cancel (honoured while moving, between groups) and reset.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "library/maintenance/SplitExecution.hpp"
#include "library/services/DelayScheduler.hpp"

namespace zarid {

class SplitRunner : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, preparing, moving, finalizing, cancelling, finished };
    Q_ENUM(Phase)

    struct Options {
        std::shared_ptr<DelayScheduler> scheduler; // Qt timers when null
        SplitExecution::Options execution;
        // The work that waits on the disk (journal writes, the finalize with
        // its synced sidecar writes) runs on a worker thread while the run
        // waits for it, so the main thread stays free; false runs it in place.
        bool diskWorkOffThread = true;
    };

    explicit SplitRunner(QObject* parent = nullptr);
    explicit SplitRunner(Options options, QObject* parent = nullptr);
    ~SplitRunner() override;

    Phase phase() const { return phase_; }
    static const char* phaseName(Phase phase);
    const std::vector<CreatedFolderRow>& createdFolders() const { return createdFolders_; }
    std::int64_t totalGroups() const { return totalGroups_; }
    std::int64_t completedGroups() const { return completedGroups_; }
    std::int64_t totalFiles() const { return totalFiles_; }
    std::int64_t completedFiles() const { return completedFiles_; }
    const std::optional<std::string>& currentFilename() const { return currentFilename_; }
    const std::vector<SplitFailureRow>& failures() const { return failures_; }
    const std::optional<SplitOutcome>& outcome() const { return outcome_; }
    const std::optional<SplitRunFailure>& startupFailure() const { return startupFailure_; }
    bool isCancelRequested() const { return isCancelRequested_; }
    // The longest stretch the run held the main thread, for diagnostics.
    std::chrono::nanoseconds longestStep() const { return longestStep_; }

    // Starts a split and returns at once. Refused (startupFailure
    // alreadyRunning) unless idle or finished. `resuming` continues the
    // folder's journal instead of refusing it.
    void run(SplitPlan plan, bool resuming);
    void cancel();
    // Back to the initial state; a running split is not stopped.
    void reset();

signals:
    void phaseChanged();
    void createdFoldersChanged();
    void progressChanged(); // counters and current file name
    void failuresChanged();
    void outcomeChanged();
    void startupFailureChanged();

private:
    void setPhase(Phase phase);
    void schedule(std::uint64_t run, void (SplitRunner::*step)());
    void timed(std::uint64_t run, void (SplitRunner::*step)());
    void stepStart();
    void stepBucket();
    void stepJournalStarted();
    void stepGroup();
    void stepFinished();
    // Runs `work` (on a worker thread when asked to), then `next` as a new step.
    void diskWork(std::function<void()> work, void (SplitRunner::*next)());
    void mirror();
    void finish(std::optional<SplitRunFailure> failure);

    Options options_;
    Phase phase_ = Phase::idle;
    std::vector<CreatedFolderRow> createdFolders_;
    std::int64_t totalGroups_ = 0, completedGroups_ = 0, totalFiles_ = 0, completedFiles_ = 0;
    std::optional<std::string> currentFilename_;
    std::vector<SplitFailureRow> failures_;
    std::optional<SplitOutcome> outcome_;
    std::optional<SplitRunFailure> startupFailure_;
    bool isCancelRequested_ = false;

    // The task of the latest run.
    std::shared_ptr<SplitExecution> task_;
    std::uint64_t runId_ = 0;
    std::size_t nextBucket_ = 0;
    // Written by the journal's start wherever it ran, read by the next step.
    std::shared_ptr<std::optional<SplitRunFailure>> journalFailure_;
    std::chrono::nanoseconds longestStep_{0};
};

} // namespace zarid
