/*
 * Requests a set of files for download and polls until none is pending. start() lists the files on
 * a worker thread, resolved() issues the requests back on the runner's side, and poll() drops
 * files that arrived and reschedules itself until finish() publishes the outcome. Each run has a
 * number, so callbacks left over from an earlier run are ignored.
 */
#include "library/services/DownloadRunner.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

#include "core/Log.hpp"
#include "library/CloudFileStatus.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDownloadRunnerLog = "DownloadRunner";
}

DownloadRunner::DownloadRunner(QObject* parent) : DownloadRunner(Options{}, parent) {}

DownloadRunner::DownloadRunner(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // Created without a QObject parent, because the shared pointer owns it.
    if (!options_.scheduler) options_.scheduler = std::make_shared<QtDelayScheduler>();
}

DownloadRunner::~DownloadRunner() = default;

const char* DownloadRunner::phaseName(Phase p) {
    switch (p) {
    case Phase::idle: return "idle";
    case Phase::downloading: return "downloading";
    case Phase::cancelling: return "cancelling";
    case Phase::finished: return "finished";
    }
    return "idle";
}

void DownloadRunner::setPhase(Phase p) {
    if (p == phase_) return;
    phase_ = p;
    emit phaseChanged();
}

void DownloadRunner::setProgress(std::int64_t total, std::int64_t completed, std::optional<std::string> current) {
    if (total == totalFiles_ && completed == completedFiles_ && current == currentFilename_) return;
    totalFiles_ = total;
    completedFiles_ = completed;
    currentFilename_ = std::move(current);
    emit progressChanged();
}

void DownloadRunner::start(const DownloadTarget& target) {
    if (phase_ != Phase::idle && phase_ != Phase::finished) {
        log::error(kDownloadRunnerLog, std::string("start() called while phase=") + phaseName(phase_));
        return;
    }
    // Clears the last run's counts, failures and outcome before the downloading phase is
    // signalled, so listeners to that signal don't see old values.
    reset();
    setPhase(Phase::downloading);
    const std::uint64_t run = ++runId_;
    auto* watcher = new QFutureWatcher<std::vector<fs::path>>(this);
    QPointer<DownloadRunner> self(this);
    connect(watcher, &QFutureWatcher<std::vector<fs::path>>::finished, this, [self, watcher, run] {
        watcher->deleteLater();
        if (self) self->resolved(run, watcher->result());
    });
    // The target is captured by value, as the caller's reference may be gone before the worker
    // runs.
    watcher->setFuture(QtConcurrent::run([target] { return filesToDownload(target); }));
}

void DownloadRunner::resolved(std::uint64_t run, std::vector<fs::path> files) {
    if (run != runId_) return;
    const auto total = static_cast<std::int64_t>(files.size());
    setProgress(total, completedFiles_, currentFilename_);
    if (files.empty()) {
        outcome_ = DownloadOutcome{0, 0, false, {}};
        emit outcomeChanged();
        setPhase(Phase::finished);
        return;
    }
    pending_ = std::move(files);
    // Every request at once, without pauses.
    std::vector<fs::path> stillPending;
    bool refused = false;
    for (const auto& file : pending_) {
        if (auto error = startDownloading(file)) {
            const std::string name = file.filename().string();
            log::error(kDownloadRunnerLog, "startDownload failed for " + log::priv(name) + ": " + *error);
            // A refused file leaves the pending list but stays in the total; poll() subtracts it
            // through failures_.
            failures_.push_back({name, *error});
            refused = true;
        } else {
            stillPending.push_back(file);
        }
    }
    pending_ = std::move(stillPending);
    if (refused) emit failuresChanged();
    if (isCancelRequested_ || pending_.empty()) return finish();
    waitThenPoll(run);
}

void DownloadRunner::waitThenPoll(std::uint64_t run) {
    QPointer<DownloadRunner> self(this);
    // The token is not kept and the scheduler may be shared, so this callback can outlive the
    // runner; the guarded pointer covers that.
    options_.scheduler->schedule(options_.pollInterval, [self, run] {
        if (self) self->poll(run);
    });
}

void DownloadRunner::poll(std::uint64_t run) {
    if (run != runId_) return;
    if (isCancelRequested_) return finish();
    // Done: anything but "not downloaded" (also a file that is gone).
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const fs::path& f) { return isAvailableLocally(f); }),
                   pending_.end());
    // With 10 files, 2 refused and 3 still pending, 10 - 3 - 2 gives 5 completed.
    const auto done = totalFiles_ - static_cast<std::int64_t>(pending_.size()) - static_cast<std::int64_t>(failures_.size());
    setProgress(totalFiles_, done, pending_.empty() ? std::nullopt : std::optional(pending_.front().filename().string()));
    // Checked again because setProgress emits a signal, and a listener may have called cancel() in
    // it.
    if (isCancelRequested_ || pending_.empty()) return finish();
    waitThenPoll(run);
}

// The outcome is stored and signalled before the phase changes, so a listener reacting to the
// finished phase finds it.
void DownloadRunner::finish() {
    outcome_ = DownloadOutcome{totalFiles_, completedFiles_, isCancelRequested_, failures_};
    emit outcomeChanged();
    setPhase(Phase::finished);
}

// Only raises the flag; the next resolved() or poll() ends the run. Requests already made are not
// withdrawn.
void DownloadRunner::cancel() {
    if (phase_ != Phase::downloading) return;
    isCancelRequested_ = true;
    setPhase(Phase::cancelling);
}

void DownloadRunner::reset() {
    setPhase(Phase::idle);
    setProgress(0, 0, std::nullopt);
    if (!failures_.empty()) {
        failures_.clear();
        emit failuresChanged();
    }
    if (outcome_) {
        outcome_.reset();
        emit outcomeChanged();
    }
    isCancelRequested_ = false;
    pending_.clear();
}

} // namespace zarid
