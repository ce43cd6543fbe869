#pragma once
// Writes every pending edit of one folder into photo files in one run, over
// the photos themselves or into an export folder inside it, and can be
// stopped. The model behind the apply bar; the main window owns one.
//
// Crash safety: the run is recorded in the folder's sidecar before the first
// render, and every finished file is appended to the folder's progress log.
// Over the originals a photo is rendered into a staged file beside it and
// replaced only once its success is on disk in the log, so a photo is never
// edited twice or left half-written; a later run on the folder resumes
// (installing staged files whose success is logged, skipping every logged
// name). The finish clears the successes' pending edits, saves the sidecar
// without the record, and only then deletes the log.
//
// Everything but the renders runs on the GUI thread. Renders run on a pool of
// at most four low-priority threads, at most `currentCap` at once (2, 3 or 4
// by installed memory, fewer under memory pressure).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apply/BatchConcurrency.hpp"
#include "apply/BatchPlan.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "edit/ApplyMode.hpp"
#include "edit/PendingEdit.hpp"
#include "library/DirectoryMetadata.hpp"

namespace zarid {

class MemoryPressureMonitor;
class MemoryPressureObserver;
class RatingStore;
class ResponsivenessProbe;

class BatchApplyRunner : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY currentFileChanged)
    Q_PROPERTY(QStringList errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(QStringList successFilenames READ successFilenames NOTIFY successFilenamesChanged)
    Q_PROPERTY(QString lastSourceFolder READ lastSourceFolder NOTIFY lastSourceFolderChanged)
    Q_PROPERTY(bool isCancelRequested READ isCancelRequested NOTIFY isCancelRequestedChanged)
    Q_PROPERTY(int currentCap READ currentCap NOTIFY currentCapChanged)
    Q_PROPERTY(int baseCap READ baseCap NOTIFY baseCapChanged)

public:
    enum class Phase { idle, running, cancelling, finished };
    Q_ENUM(Phase)

    // What `run` throws, before anything is written or recorded (an export
    // folder created just before stays). The text is fit to show as it is.
    class BatchError : public std::runtime_error {
    public:
        enum class Kind {
            insufficientDiskSpace,
            folderCreateFailed,
            exportTargetRefused,
            progressLogUnusable,
            batchNotRecorded,
        };
        BatchError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
        Kind kind() const { return kind_; }

        static BatchError insufficientDiskSpace(std::int64_t needed, std::int64_t available);
        static BatchError folderCreateFailed(const std::filesystem::path& folder, const std::string& underlying);
        static BatchError exportTargetRefused(const std::filesystem::path& folder);
        static BatchError progressLogUnusable(const std::string& underlying);
        static BatchError batchNotRecorded();

    private:
        Kind kind_;
    };

    // Writes `edit` of `source` into `destination`; true when it holds the
    // edited photo. Called on pool threads, several at once.
    using Renderer = std::function<bool(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        const PendingEdit& edit)>;

    // The moments a test stops the process at or changes the world at.
    // `rendered` to `installed` come from render threads, the others from
    // the GUI thread.
    enum class Checkpoint {
        recorded,     // the batch record is saved, nothing rendered yet
        rendered,     // a file is rendered (staged, over the originals)
        logged,       // its progress entry is on disk
        // Every check of the photo and its edit is done and the render goes
        // in next: what changes here is caught by the install's own check.
        installing,
        installed,    // its staged file replaced the photo
        finishSaved,  // the finish saved the sidecar without the record
        logDeleted,   // the finish deleted the log
    };

    struct Options {
        Renderer renderer;                        // default: ImageDocument::renderToOutputInPool
        MemoryPressureMonitor* monitor = nullptr; // default: the shared monitor
        std::optional<std::uint64_t> installedMemory; // default: the machine's
        std::optional<int> processors;                // default: the machine's
        // Free bytes where the run writes; default: statvfs.
        std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableBytes;
        // Forgets a rewritten photo's thumbnails; default: the shared thumbnail cache.
        std::function<void(const std::filesystem::path&)> invalidateThumbnail;
        std::function<void(Checkpoint, const std::string& fileName)> checkpoint;
        bool probeResponsiveness = true;
    };

    explicit BatchApplyRunner(QObject* parent = nullptr);
    explicit BatchApplyRunner(Options options, QObject* parent = nullptr);
    // Waits for the renders still running; their results are dropped.
    ~BatchApplyRunner() override;

    // Starts applying `pendingEdits` (file name to edit) of `sourceFolder`;
    // `store` holds the folder's sidecar. Returns once the run is recorded
    // and started; does nothing while a run is going on. With nothing to
    // apply it only clears what a finished run may have left (a progress
    // log of a folder that records no batch, staged files). Throws BatchError.
    void run(const std::filesystem::path& sourceFolder, const ApplyMode& mode, const PendingEditMap& pendingEdits,
             RatingStore& store);
    // Starts no further file; the ones rendering finish and are recorded.
    Q_INVOKABLE void cancel();

    Phase phase() const { return phase_; }
    int completed() const { return completed_; }
    int total() const { return total_; }
    QString currentFile() const { return currentFile_; }
    QStringList errors() const { return errors_; }
    QStringList successFilenames() const { return successFilenames_; }
    // Why a photo of `errors` was not written, when the run knows more than
    // that its render failed (gone, changed, replaced); empty otherwise.
    std::string failureReason(const std::string& name) const;
    const std::optional<ApplyMode>& lastMode() const { return lastMode_; }
    QString lastSourceFolder() const;
    // The folder of the run going on (running or cancelling), else nothing.
    std::optional<std::filesystem::path> activeSourceFolder() const;
    bool isCancelRequested() const { return isCancelRequested_; }
    int currentCap() const { return currentCap_; }
    int baseCap() const { return baseCap_; }
    // Renders started and not yet back.
    int inFlight() const { return inFlight_; }
    // Whether the run's plan is on disk (its fingerprints read); true
    // without a run.
    bool isPlanRecorded() const;
    // The longest GUI-thread lag the probe saw in the last run.
    std::int64_t longestLagMs() const { return longestLagMs_; }

    // Sets the cap for a memory-pressure level (used from the next result on).
    void applyPressureLevel(BatchConcurrency::PressureLevel level);

signals:
    void phaseChanged();
    void completedChanged();
    void totalChanged();
    void currentFileChanged();
    void errorsChanged();
    void successFilenamesChanged();
    void lastSourceFolderChanged();
    void isCancelRequestedChanged();
    void currentCapChanged();
    void baseCapChanged();

private:
    struct Run;
    struct Result {
        std::string filename; // the photo's name when its render ended
        bool success = false;
        // Its success is in the log but the photo could not be replaced.
        bool installFailed = false;
        std::string reason = {}; // why it was not written, when it was not
        std::optional<BatchProgressLog::Entry> logged = std::nullopt;
        // After a logged success, the line that says its render was dropped.
        std::optional<BatchProgressLog::Entry> dropped = std::nullopt;
    };

    void startFile(std::size_t index);
    void fill();
    void takeResult(const Result& result);
    void finish();
    void clearLeftovers(const std::filesystem::path& folder, RatingStore& store);
    // Installs the staged renders of `entries`' successes (BatchStaging::recover
    // over the pending `edits`) and records in `log`, and in `entries`, those
    // dropped for good.
    static BatchStaging::Recovery recoverStaged(const std::filesystem::path& folder, const BatchProgressLog& log,
                                                std::vector<BatchProgressLog::Entry>& entries,
                                                const PendingEditMap& edits);
    void checkpoint(Checkpoint point, const std::string& name) const;
    void recordPlan(const std::vector<BatchPlan::PlannedPhoto>& photos);
    static Result processFile(const Options& options, const Run& run, const BatchPlan::PlannedPhoto& planned);

    void setPhase(Phase phase);
    void setCompleted(int completed);
    void setTotal(int total);
    void setCurrentFile(const QString& file);
    void setCurrentCap(int cap);
    void setBaseCap(int cap);
    void setCancelRequested(bool requested);

    Options options_;
    QThreadPool pool_;
    std::shared_ptr<const Run> run_;
    std::unique_ptr<MemoryPressureObserver> pressureObserver_;
    std::unique_ptr<QObject> pressureStream_;
    std::unique_ptr<ResponsivenessProbe> probe_;
    QMetaObject::Connection editsWatch_;

    Phase phase_ = Phase::idle;
    int completed_ = 0;
    int total_ = 0;
    QString currentFile_;
    QStringList errors_;
    QStringList successFilenames_;
    std::optional<ApplyMode> lastMode_;
    std::optional<std::filesystem::path> lastSourceFolder_;
    bool isCancelRequested_ = false;
    int currentCap_ = 1;
    int baseCap_ = 1;
    int inFlight_ = 0;
    std::size_t cursor_ = 0;
    std::vector<BatchProgressLog::Entry> runEntries_; // this run's lines, as appended
    std::map<std::string, std::string> failureReasons_;
    std::set<std::string> installFailures_;
    std::int64_t longestLagMs_ = 0;
};

} // namespace zarid
