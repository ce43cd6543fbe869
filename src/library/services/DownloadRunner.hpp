#pragma once
// Asks the cloud file provider to bring cloud-only files onto the disk and
// watches them arrive, every 0.5 s on the main thread (through a
// DelayScheduler), until all are local, the user stops, or nothing is left
// to wait for. A stop only stops the watching; requested downloads go on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "library/maintenance/DownloadTarget.hpp"
#include "library/services/DelayScheduler.hpp"

namespace zarid {

class DownloadRunner : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, downloading, cancelling, finished };
    Q_ENUM(Phase)

    struct Failure {
        std::string filename;
        std::string reason;
        bool operator==(const Failure&) const = default;
    };
    struct DownloadOutcome {
        std::int64_t totalFiles = 0;
        std::int64_t downloadedFiles = 0;
        bool cancelled = false;
        std::vector<Failure> failures;
    };

    struct Options {
        std::shared_ptr<DelayScheduler> scheduler; // Qt timers when null
        std::chrono::milliseconds pollInterval{500};
    };

    explicit DownloadRunner(QObject* parent = nullptr);
    explicit DownloadRunner(Options options, QObject* parent = nullptr);
    ~DownloadRunner() override;

    Phase phase() const { return phase_; }
    static const char* phaseName(Phase phase);
    std::int64_t totalFiles() const { return totalFiles_; }
    std::int64_t completedFiles() const { return completedFiles_; }
    const std::optional<std::string>& currentFilename() const { return currentFilename_; }
    const std::vector<Failure>& failures() const { return failures_; }
    const std::optional<DownloadOutcome>& outcome() const { return outcome_; }
    bool isCancelRequested() const { return isCancelRequested_; }

    void start(const DownloadTarget& target);
    void cancel();
    void reset();

signals:
    void phaseChanged();
    void progressChanged(); // totals, count, current file name
    void failuresChanged();
    void outcomeChanged();

private:
    void resolved(std::uint64_t run, std::vector<std::filesystem::path> files);
    void poll(std::uint64_t run);
    void waitThenPoll(std::uint64_t run);
    void finish();
    void setPhase(Phase phase);
    void setProgress(std::int64_t total, std::int64_t completed, std::optional<std::string> current);

    Options options_;
    Phase phase_ = Phase::idle;
    std::int64_t totalFiles_ = 0, completedFiles_ = 0;
    std::optional<std::string> currentFilename_;
    std::vector<Failure> failures_;
    std::optional<DownloadOutcome> outcome_;
    bool isCancelRequested_ = false;
    std::vector<std::filesystem::path> pending_; // in the resolved order
    std::uint64_t runId_ = 0;
};

} // namespace zarid
