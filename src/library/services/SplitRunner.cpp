#include "library/services/SplitRunner.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "core/Log.hpp"

namespace zarid {

namespace {
constexpr const char* kLog = "SplitRunner";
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
    if (phase_ != Phase::idle && phase_ != Phase::finished) {
        log::error(kLog, std::string("run() called while phase=") + phaseName(phase_));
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
    schedule(++runId_, &SplitRunner::stepStart);
}

void SplitRunner::cancel() {
    if (phase_ != Phase::moving) return;
    isCancelRequested_ = true;
    setPhase(Phase::cancelling);
}

void SplitRunner::reset() {
    setPhase(Phase::idle);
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
    if (run != runId_ || !task_) return;
    const auto start = std::chrono::steady_clock::now();
    (this->*step)();
    longestStep_ = std::max(longestStep_, std::chrono::steady_clock::now() - start);
}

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
    const std::uint64_t run = runId_;
    if (nextBucket_ < task_->plan().buckets.size()) {
        auto failure = task_->prepareBucket(nextBucket_++);
        mirror();
        if (failure) return finish(failure);
        schedule(run, &SplitRunner::stepBucket);
        return;
    }
    if (auto failure = task_->startJournal()) return finish(failure);
    setPhase(Phase::moving);
    stepGroup();
}

// Step D, one group per step.
void SplitRunner::stepGroup() {
    if (isCancelRequested_ || !task_->hasNextGroup()) {
        setPhase(Phase::finalizing);
        schedule(runId_, &SplitRunner::stepFinalize);
        return;
    }
    task_->moveNextGroup();
    mirror();
    schedule(runId_, &SplitRunner::stepGroup);
}

// Step E in short steps; the sidecars' flush off the main thread.
void SplitRunner::stepFinalize() {
    const std::uint64_t run = runId_;
    const bool more = task_->finalizeStep();
    if (more && task_->finalizeStage() == SplitExecution::FinalizeStage::syncing && options_.syncOffThread) {
        auto* watcher = new QFutureWatcher<void>(this);
        QPointer<SplitRunner> self(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [self, watcher, run] {
            watcher->deleteLater();
            if (self) self->schedule(run, &SplitRunner::stepFinalize);
        });
        std::shared_ptr<SplitExecution> task = task_;
        watcher->setFuture(QtConcurrent::run([task] { task->syncSidecars(); }));
        return;
    }
    if (more) {
        schedule(run, &SplitRunner::stepFinalize);
        return;
    }
    mirror();
    outcome_ = task_->outcome(isCancelRequested_);
    emit outcomeChanged();
    setPhase(Phase::finished);
}

} // namespace zarid
