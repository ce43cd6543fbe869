/*
 * Drives a SplitExecution from the event loop in small steps: journal check, one step per bucket,
 * journal start, one step per group, then finalizing. Each step schedules its successor with no
 * delay, so the interface can repaint and cancel() can arrive in between. Longer disk work can run
 * on a pool thread, and the next step is scheduled only when it has ended, so steps and disk work
 * never use the task at once. The task's results are copied into the runner's own fields, which
 * the signals announce.
 */
#include "library/services/SplitRunner.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "core/Log.hpp"

namespace zarid {

namespace {
constexpr const char* kSplitRunnerLog = "SplitRunner";
}

SplitRunner::SplitRunner(QObject* parent) : SplitRunner(Options{}, parent) {}

SplitRunner::SplitRunner(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.scheduler) options_.scheduler = std::make_shared<QtDelayScheduler>();
}

SplitRunner::~SplitRunner() = default;

const char* SplitRunner::phaseName(Phase p) {
    switch (p) {
    case Phase::idle: return "idle";
    case Phase::preparing: return "preparing";
    case Phase::moving: return "moving";
    case Phase::finalizing: return "finalizing";
    case Phase::cancelling: return "cancelling";
    case Phase::finished: return "finished";
    }
    return "idle";
}

void SplitRunner::setPhase(Phase p) {
    if (p == phase_) return;
    phase_ = p;
    emit phaseChanged();
}

void SplitRunner::run(SplitPlan plan, bool resuming) {
    // A refused call reports its failure but leaves the phase, the progress and the running task
    // alone.
    if (phase_ != Phase::idle && phase_ != Phase::finished) {
        log::error(kSplitRunnerLog, std::string("run() called while phase=") + phaseName(phase_));
        startupFailure_ = SplitRunFailure::alreadyRunning();
        emit startupFailureChanged();
        return;
    }
    reset();
    totalGroups_ = plan.totalGroups;
    totalFiles_ = plan.totalFiles;
    emit progressChanged();
    // The previous task has ended (the runner was idle or finished).
    task_ = std::make_shared<SplitExecution>(std::move(plan), resuming, options_.execution);
    nextBucket_ = 0;
    // The new run number makes any step still queued for an earlier run return without effect.
    schedule(++runId_, &SplitRunner::stepStart);
}

void SplitRunner::cancel() {
    // Takes effect only while files are moving; a request during preparing or finalizing is
    // ignored. The group being moved is completed, and the next stepGroup() sees the flag.
    if (phase_ != Phase::moving) return;
    isCancelRequested_ = true;
    setPhase(Phase::cancelling);
}

void SplitRunner::reset() {
    setPhase(Phase::idle);
    // Noted before clearing, so that the signals below go out only for values that really changed,
    // and only once all of them are reset.
    const bool rows = !createdFolders_.empty(), fails = !failures_.empty();
    createdFolders_.clear();
    failures_.clear();
    totalGroups_ = completedGroups_ = totalFiles_ = completedFiles_ = 0;
    currentFilename_.reset();
    const bool hadOutcome = outcome_.has_value(), hadFailure = startupFailure_.has_value();
    outcome_.reset();
    startupFailure_.reset();
    isCancelRequested_ = false;
    if (rows) emit createdFoldersChanged();
    if (fails) emit failuresChanged();
    emit progressChanged();
    if (hadOutcome) emit outcomeChanged();
    if (hadFailure) emit startupFailureChanged();
}

void SplitRunner::schedule(std::uint64_t run, void (SplitRunner::*step)()) {
    QPointer<SplitRunner> self(this);
    options_.scheduler->schedule(std::chrono::milliseconds(0), [self, run, step] {
        if (self) self->timed(run, step);
    });
}

void SplitRunner::timed(std::uint64_t run, void (SplitRunner::*step)()) {
    // Drops steps that belong to a replaced run; steps are queued and cannot be withdrawn here.
    if (run != runId_ || !task_) return;
    const auto start = std::chrono::steady_clock::now();
    (this->*step)();
    longestStep_ = std::max(longestStep_, std::chrono::steady_clock::now() - start);
}

// Copies the task's state and signals only what differs. It is called from steps, when no disk
// work is running on the task. Progress goes last, so its listeners already find the new folders
// and failures.
void SplitRunner::mirror() {
    bool progress = false;
    if (task_->completedGroups() != completedGroups_ || task_->completedFiles() != completedFiles_ ||
        task_->currentFilename() != currentFilename_) {
        completedGroups_ = task_->completedGroups();
        completedFiles_ = task_->completedFiles();
        currentFilename_ = task_->currentFilename();
        progress = true;
    }
    if (task_->createdFolders() != createdFolders_) {
        createdFolders_ = task_->createdFolders();
        emit createdFoldersChanged();
    }
    if (task_->failures() != failures_) {
        failures_ = task_->failures();
        emit failuresChanged();
    }
    if (progress) emit progressChanged();
}

void SplitRunner::finish(std::optional<SplitRunFailure> failure) {
    if (failure) {
        startupFailure_ = std::move(failure);
        // Announced before the phase changes, so whoever reacts to finished can already read the
        // reason. The outcome stays empty for such a run.
        emit startupFailureChanged();
    }
    setPhase(Phase::finished);
}

// Step A; the folders follow from the next step, so the dialog can show
// the run before its first folder.
void SplitRunner::stepStart() {
    if (auto refused = task_->checkExistingJournal()) return finish(refused);
    setPhase(Phase::preparing);
    schedule(runId_, &SplitRunner::stepBucket);
}

// Step B, one bucket per step; then step C.
void SplitRunner::stepBucket() {
    if (nextBucket_ < task_->plan().buckets.size()) {
        auto failure = task_->prepareBucket(nextBucket_++);
        // Mirrored before the failure is looked at, so folders created up to that point are still
        // shown.
        mirror();
        if (failure) return finish(failure);
        schedule(runId_, &SplitRunner::stepBucket);
        return;
    }
    // The work holds its own references to the task and the failure slot, so both outlive a runner
    // destroyed while the thread is still busy.
    std::shared_ptr<SplitExecution> task = task_;
    auto failure = std::make_shared<std::optional<SplitRunFailure>>();
    journalFailure_ = failure;
    diskWork([task, failure] { *failure = task->startJournal(); }, &SplitRunner::stepJournalStarted);
}

void SplitRunner::stepJournalStarted() {
    // The first test is for the shared slot, the second for a failure inside it; the slot was
    // filled by the disk work, which has ended by now.
    if (journalFailure_ && *journalFailure_) return finish(**journalFailure_);
    setPhase(Phase::moving);
    stepGroup();
}

// Step D, one group per step; the records ahead of the moves are written
// while the run waits.
void SplitRunner::stepGroup() {
    std::shared_ptr<SplitExecution> task = task_;
    // A cancelled run is finalized too, so groups already moved are completed in the same way as
    // in a full run.
    if (isCancelRequested_ || !task_->hasNextGroup()) {
        setPhase(Phase::finalizing);
        diskWork(
            [task] {
                while (task->finalizeStep(std::chrono::hours(1))) {
                    if (task->finalizeStage() == SplitExecution::FinalizeStage::syncing) task->syncSidecars();
                }
            },
            &SplitRunner::stepFinished);
        return;
    }
    if (task_->needsRecords()) {
        // Comes back to this same step, so a cancel that arrived during the wait is noticed before
        // the next group moves.
        diskWork([task] { task->recordNextGroups(); }, &SplitRunner::stepGroup);
        return;
    }
    task_->moveNextGroup();
    mirror();
    schedule(runId_, &SplitRunner::stepGroup);
}

// Step E done.
void SplitRunner::stepFinished() {
    mirror();
    // Still set after the phase moved on from cancelling, this flag tells the task whether the run
    // was cut short.
    outcome_ = task_->outcome(isCancelRequested_);
    emit outcomeChanged();
    setPhase(Phase::finished);
}

void SplitRunner::diskWork(std::function<void()> work, void (SplitRunner::*next)()) {
    const std::uint64_t run = runId_;
    if (!options_.diskWorkOffThread) {
        work();
        // The inline variant also goes through the scheduler, so both variants keep the same order
        // of steps.
        schedule(run, next);
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    QPointer<SplitRunner> self(this);
    // Connected before setFuture(), otherwise work that ends quickly could finish before anyone
    // listens. The handler runs on the runner's thread, and the captured run number lets timed()
    // discard a late result.
    connect(watcher, &QFutureWatcher<void>::finished, this, [self, watcher, run, next] {
        watcher->deleteLater();
        if (self) self->schedule(run, next);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace zarid
