#include "apply/BatchApplyRunner.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include "apply/BatchPlan.hpp"
#include "apply/BatchStaging.hpp"
#include "apply/MemoryPressureObserver.hpp"
#include "apply/ResponsivenessProbe.hpp"
#include "core/DiskSpace.hpp"
#include "core/FileStamp.hpp"
#include "core/Log.hpp"
#include "core/MemoryScaledBudget.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/PixelMemory.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/ImageDimensions.hpp"
#include "library/SidecarEntries.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "platform/ThreadPriority.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBatchApplyRunnerLog = "BatchApplyRunner";
constexpr int kMaxRenderThreads = 4;
constexpr int kMaxUnsettledReads = 8;
constexpr const char* kRenderFailed = "render failed";
constexpr const char* kSourceChanged = "the photo is not the size its edit was made for";
constexpr const char* kPhotoGone = "the photo is no longer in the folder";
constexpr const char* kPhotoRewritten = "the photo was changed by another program";
constexpr const char* kChangedSinceStart = "the photo was changed by another program since the apply started";
constexpr const char* kHardLinked = "the photo has more than one name";
constexpr const char* kSymbolicLink = "the name is a link to another file";
constexpr const char* kEditChanged = "its edit changed while it was being applied";
constexpr const char* kEditRemoved = "its edit was removed while it was being applied";
constexpr const char* kPlanNotRecorded = "the apply could not record its plan";

// Why the entry at `path` may not be written (a link, or a file with more
// names than this one: writing one name would change or part the other);
// nothing for a plain file, or when nothing is there (the install's own
// check finds where the photo went).
const char* unwritableKind(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) return kSymbolicLink;
    if (st.st_nlink > 1) return kHardLinked;
    return nullptr;
}

// Whether the photo is still the size its edit records (an edit that records
// none, or a file whose size cannot be read, is left to the renderer).
bool sourceMatchesEdit(const fs::path& source, const PendingEdit& edit) {
    if (edit.crop.sourceWidth <= 0 || edit.crop.sourceHeight <= 0) return true;
    const auto size = displayPixelSize(source);
    if (!size) return true;
    return std::lround(size->width) == std::lround(edit.crop.sourceWidth) &&
           std::lround(size->height) == std::lround(edit.crop.sourceHeight);
}

std::string describe(const ApplyMode& mode) {
    return mode.isOverwrite() ? "overwrite" : "export(" + log::priv(mode.targetFolder.string()) + ")";
}

std::string threadLabel() {
    const QString name = QThread::currentThread()->objectName();
    return name.isEmpty() ? std::string("thread") : name.toStdString();
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool servesFolder(const RatingStore* store, const fs::path& folder) {
    return store && store->currentDirectory() && BatchPlan::samePath(*store->currentDirectory(), folder);
}

} // namespace

// ---- Errors ----

BatchApplyRunner::BatchError BatchApplyRunner::BatchError::insufficientDiskSpace(std::int64_t needed,
                                                                                 std::int64_t available) {
    return {Kind::insufficientDiskSpace, "Not enough disk space. Need ~" + formatByteCount(needed) + ", only " +
                                             formatByteCount(available) + " available."};
}

BatchApplyRunner::BatchError BatchApplyRunner::BatchError::folderCreateFailed(const fs::path& folder,
                                                                              const std::string& underlying) {
    return {Kind::folderCreateFailed, "Failed to create " + folder.filename().string() + ": " + underlying};
}

BatchApplyRunner::BatchError BatchApplyRunner::BatchError::exportTargetRefused(const fs::path& folder) {
    return {Kind::exportTargetRefused,
            "Can't write to " + folder.filename().string() + ": edited photos go into a folder inside the photos' folder."};
}

BatchApplyRunner::BatchError BatchApplyRunner::BatchError::progressLogUnusable(const std::string& underlying) {
    return {Kind::progressLogUnusable,
            "The progress record of an earlier apply in this folder can't be used: " + underlying};
}

BatchApplyRunner::BatchError BatchApplyRunner::BatchError::batchNotRecorded() {
    return {Kind::batchNotRecorded,
            "Couldn't record the apply in the folder's sidecar file, so nothing was written."};
}

// ---- One run ----

namespace {

// The folder's pending edits as the user has them now, for the render
// threads: kept up to date from the store on the GUI thread while the store
// holds the run's folder.
class EditBook {
public:
    explicit EditBook(PendingEditMap edits) : edits_(std::move(edits)) {}
    void set(PendingEditMap edits) {
        std::lock_guard lock(mutex_);
        edits_ = std::move(edits);
    }
    PendingEditMap all() const {
        std::lock_guard lock(mutex_);
        return edits_;
    }
    std::optional<PendingEdit> at(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto it = edits_.find(name);
        return it == edits_.end() ? std::nullopt : std::optional<PendingEdit>(it->second);
    }

private:
    mutable std::mutex mutex_;
    PendingEditMap edits_;
};

// The edit the photo planned as `planned` holds now, read under its planned
// name and the name it has now (`name`): the planned edit while either still
// has it (a rename by the window moves it along); the newest one when the
// photo kept its name and the user changed its edit; nothing, with the
// reason, when the edit went or cannot be told apart from another photo's.
// Over the originals (`overwrite`) also nothing when the photo now lies under
// a name that holds another edit (another program gave it the name of a
// photo with an edit of its own): written with its planned edit, it would
// keep that other edit pending under its name, and the next apply would
// write it on top.
struct CurrentEdit {
    std::optional<PendingEdit> edit;
    const char* reason = nullptr;
};
CurrentEdit currentEdit(const EditBook& book, const BatchPlan::PlannedPhoto& planned, const std::string& name,
                        bool overwrite) {
    const auto atPlanned = book.at(planned.name);
    const auto atName = name == planned.name ? atPlanned : book.at(name);
    if (overwrite && name != planned.name && atName && atName->lastModified != planned.edit.lastModified)
        return {std::nullopt, kEditChanged};
    if (atPlanned && atPlanned->lastModified == planned.edit.lastModified) return {atPlanned};
    if (atName && atName->lastModified == planned.edit.lastModified) return {atName};
    if (name == planned.name && atPlanned) return {atPlanned};
    if (!atPlanned && !atName) return {std::nullopt, kEditRemoved};
    return {std::nullopt, kEditChanged};
}

// Opens once the run's plan is on disk: no photo takes its render before.
class PlanGate {
public:
    void open(bool recorded) {
        std::lock_guard lock(mutex_);
        open_ = true;
        recorded_ = recorded;
        wake_.notify_all();
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // Whether the plan was recorded; waits for the fingerprints being made.
    bool wait() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return open_; });
        return recorded_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
    bool recorded_ = false;
};

} // namespace

struct BatchApplyRunner::Run {
    fs::path source;
    fs::path destination;
    ApplyMode mode;
    PendingEditMap edits; // as given: the edits this run renders
    std::vector<BatchPlan::PlannedPhoto> work;
    BatchProgressLog log;
    QPointer<RatingStore> store;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<EditBook> book;
    std::shared_ptr<PlanGate> plan = std::make_shared<PlanGate>();

    Run(fs::path src, fs::path dst, ApplyMode m, PendingEditMap e, std::vector<BatchPlan::PlannedPhoto> w, RatingStore* s)
        : source(std::move(src)), destination(std::move(dst)), mode(std::move(m)), edits(std::move(e)),
          work(std::move(w)), log(source), store(s), started(std::chrono::steady_clock::now()),
          book(std::make_shared<EditBook>(edits)) {}
};

BatchApplyRunner::BatchApplyRunner(QObject* parent) : BatchApplyRunner(Options{}, parent) {}

BatchApplyRunner::BatchApplyRunner(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (!options_.renderer) options_.renderer = &ImageDocument::renderToOutputInPool;
    if (!options_.availableBytes) options_.availableBytes = [](const fs::path& p) { return availableBytes(p); };
    if (!options_.invalidateThumbnail) {
        options_.invalidateThumbnail = [](const fs::path& p) {
            ThumbnailCache::shared().invalidate(QString::fromStdString(p.string()));
        };
    }
    pool_.setMaxThreadCount(
        BatchConcurrency::bandedCap(kMaxRenderThreads, options_.processors.value_or(QThread::idealThreadCount())));
    // The renders run as utility work (each task sets its thread): the
    // user's batch keeps its share of the processor beside other jobs, and
    // the window's thread still runs first when it wakes. The shared band
    // executor is made here, on the window's thread, so that its workers
    // (which the preview uses too) are normal threads, not batch ones.
    BandExecutor::shared();
    pool_.setObjectName(QStringLiteral("com.zarid.BatchApplyRunner"));
}

BatchApplyRunner::~BatchApplyRunner() {
    isCancelRequested_ = true;
    pool_.waitForDone();
    if (probe_) probe_->stop();
}

std::optional<fs::path> BatchApplyRunner::activeSourceFolder() const {
    if (!run_ || (phase_ != Phase::running && phase_ != Phase::cancelling)) return std::nullopt;
    return run_->source;
}

QString BatchApplyRunner::lastSourceFolder() const {
    return lastSourceFolder_ ? QString::fromStdString(lastSourceFolder_->string()) : QString();
}

void BatchApplyRunner::checkpoint(Checkpoint point, const std::string& name) const {
    if (options_.checkpoint) options_.checkpoint(point, name);
}

BatchStaging::Recovery BatchApplyRunner::recoverStaged(const fs::path& folder, const BatchProgressLog& log,
                                                       std::vector<BatchProgressLog::Entry>& entries,
                                                       const PendingEditMap& edits) {
    auto recovery = BatchStaging::recover(folder, entries, edits);
    // The renders a recovery could not install and did not keep are gone
    // for good: the log says so, beside their successes.
    const auto drops = BatchPlan::droppedRenders(folder, entries, recovery.failed, kPhotoGone);
    if (drops.empty()) return recovery;
    try {
        log.appendAll(drops);
    } catch (const std::exception& e) {
        log::error(kBatchApplyRunnerLog, std::string("could not record the dropped renders: ") + e.what());
    }
    entries.insert(entries.end(), drops.begin(), drops.end());
    return recovery;
}

void BatchApplyRunner::clearLeftovers(const fs::path& folder, RatingStore& store) {
    // Only a folder that records no batch: a recorded one waits for its resume.
    bool recorded = false;
    if (servesFolder(&store, folder)) {
        recorded = store.batchInProgress().has_value();
    } else {
        const auto read = SidecarFile::read(folder);
        recorded = read.status == SidecarFile::ReadResult::Status::unreadable ||
                   (read.status == SidecarFile::ReadResult::Status::loaded && read.metadata.batchInProgress);
    }
    if (recorded) return;
    const BatchProgressLog log(folder);
    try {
        if (log.exists()) {
            log.remove();
            log::info(kBatchApplyRunnerLog, "removed the progress log of a finished apply");
        }
    } catch (const std::exception& e) {
        log::error(kBatchApplyRunnerLog, std::string("could not remove a stale progress log: ") + e.what());
    }
    BatchStaging::removeAll(folder);
}

void BatchApplyRunner::run(const fs::path& sourceFolder, const ApplyMode& mode, const PendingEditMap& pendingEdits,
                           RatingStore& store) {
    log::info(kBatchApplyRunnerLog, "run() called: " + std::to_string(pendingEdits.size()) + " edits, mode=" + describe(mode));
    if (phase_ == Phase::running || phase_ == Phase::cancelling) return;
    if (pendingEdits.empty()) {
        clearLeftovers(sourceFolder, store);
        return;
    }

    // Where the files go. An export must land in a real folder directly
    // inside the source folder.
    fs::path destination = sourceFolder;
    if (mode.isExport()) {
        const fs::path& target = mode.targetFolder;
        if (!BatchPlan::isExportTargetAllowed(sourceFolder, target)) throw BatchError::exportTargetRefused(target);
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec) throw BatchError::folderCreateFailed(target, ec.message());
        if (!BatchPlan::isExportTargetAllowed(sourceFolder, target)) throw BatchError::exportTargetRefused(target);
        destination = target;
    }

    const std::vector<std::string> names = BatchPlan::sortedNames(pendingEdits);
    const std::int64_t needed = BatchPlan::requiredBytes(sourceFolder, names);
    if (const auto available = options_.availableBytes(destination); available && *available < needed)
        throw BatchError::insufficientDiskSpace(needed, *available);

    const int base = BatchConcurrency::baseCap(options_.installedMemory.value_or(installedPhysicalMemory()));

    // The progress log counts only while the sidecar records a batch: a log
    // without a record is what a finished run left, and starts afresh.
    const bool storeServes = servesFolder(&store, sourceFolder);
    bool recorded = false;
    if (storeServes) {
        recorded = store.batchInProgress().has_value();
    } else {
        const auto read = SidecarFile::read(sourceFolder);
        recorded = read.status == SidecarFile::ReadResult::Status::loaded && read.metadata.batchInProgress;
    }
    BatchProgressLog progressLog(sourceFolder);
    std::vector<BatchProgressLog::Entry> earlier;
    std::vector<BatchProgressLog::Entry> recordedPlan;
    std::vector<BatchProgressLog::Entry> stillProven; // what an unrecorded log proves
    if (progressLog.exists()) {
        BatchProgressLog::TolerantRead read;
        try {
            read = progressLog.readDecodable();
        } catch (const std::exception& e) {
            throw BatchError::progressLogUnusable(e.what());
        }
        if (recorded) {
            earlier = std::move(read.entries);
            recordedPlan = std::move(read.plan);
        } else if (!read.entries.empty() || !read.plan.empty()) {
            // A log without a record: a finished run's (its edits are gone)
            // or one whose sidecar another program put back. It counts only
            // where it proves a write of the edit pending now.
            stillProven = BatchPlan::provenWrites(sourceFolder, pendingEdits, read.entries);
            log::info(kBatchApplyRunnerLog, "progress log without a batch record: " + std::to_string(stillProven.size()) +
                                                " writes still proven, the rest starts afresh");
        }
    }
    if (earlier.empty() && recordedPlan.empty()) {
        try {
            progressLog.reset();
            // The writes it proves stay on record: those photos are not written again.
            progressLog.appendAll(stillProven);
            earlier = std::move(stillProven);
        } catch (const std::exception& e) {
            // A stale log that stays would be taken for this run's progress.
            if (progressLog.exists() && fs::file_size(progressLog.path()) > 0)
                throw BatchError::progressLogUnusable(e.what());
            log::error(kBatchApplyRunnerLog, std::string("could not reset the progress log: ") + e.what());
        }
    }

    // Record the run before anything is rendered, and make sure it is on disk.
    const BatchState state{Date::now(), mode, static_cast<std::int64_t>(pendingEdits.size()), sourceFolder};
    const std::optional<BatchState> previous = storeServes ? store.batchInProgress() : std::nullopt;
    bool stored = false;
    if (storeServes) {
        stored = store.setBatchInProgress(state);
        store.flush();
    } else {
        stored = SidecarEntries::rewrite(sourceFolder, [&](DirectoryMetadata& metadata) { metadata.batchInProgress = state; });
    }
    const auto check = SidecarFile::read(sourceFolder);
    if (!stored || check.status != SidecarFile::ReadResult::Status::loaded || !check.metadata.batchInProgress ||
        check.metadata.batchInProgress->startedAt != state.startedAt) {
        if (storeServes) store.setBatchInProgress(previous);
        log::error(kBatchApplyRunnerLog, "the batch record could not be saved; nothing was written");
        throw BatchError::batchNotRecorded();
    }
    checkpoint(Checkpoint::recorded, {});

    // Staged files of an interrupted run: a logged success is installed now,
    // anything else goes, and so does what a write killed before its rename
    // left of the names this run writes. Then each photo is known by its
    // file: one the log says this apply wrote already is not written again,
    // whatever its name.
    const auto recovery = recoverStaged(sourceFolder, progressLog, earlier, pendingEdits);
    BatchStaging::removeStaleTemporaries(sourceFolder, destination, mode.isOverwrite(), names);
    if (mode.isExport()) BatchStaging::removeAll(destination);
    installFailures_ = std::set<std::string>(recovery.failed.begin(), recovery.failed.end());
    runEntries_.clear();
    failureReasons_.clear();
    // A resumed apply goes by the plan it recorded, not by what the folder
    // holds under the names now.
    auto resumption = recordedPlan.empty()
                          ? BatchPlan::workList(sourceFolder, BatchPlan::plan(sourceFolder, names, pendingEdits), earlier)
                          : BatchPlan::workListFromPlan(sourceFolder, names, pendingEdits, recordedPlan, earlier,
                                                        kChangedSinceStart);
    const std::size_t alreadyDone = names.size() - resumption.work.size();
    // The photos the record does not hold as they are now are planned now.
    std::vector<BatchPlan::PlannedPhoto> toRecord;
    for (const auto& photo : resumption.work) {
        const bool known = photo.file && std::any_of(recordedPlan.begin(), recordedPlan.end(), [&](const auto& line) {
                               return *line.photo == *photo.file;
                           });
        if (photo.file && !known) toRecord.push_back(photo);
    }

    run_ = std::make_shared<const Run>(sourceFolder, destination, mode, pendingEdits, std::move(resumption.work),
                                       &store);
    QObject::disconnect(editsWatch_);
    editsWatch_ = connect(&store, &RatingStore::pendingEditsChanged, this,
                          [book = run_->book, source = sourceFolder, watched = QPointer<RatingStore>(&store)] {
                              if (servesFolder(watched.data(), source)) book->set(watched->pendingEdits());
                          });
    recordPlan(toRecord);
    cursor_ = 0;
    inFlight_ = 0;
    setBaseCap(base);
    setCurrentCap(base);
    setPhase(Phase::running);
    setTotal(static_cast<int>(names.size()));
    setCompleted(static_cast<int>(std::min(alreadyDone, names.size())));
    setCurrentFile({});
    // The photos an earlier attempt failed to write are not tried again, and
    // fail again in this run's result.
    QStringList failedBefore;
    for (const auto& [name, reason] : resumption.failedBefore) {
        failedBefore.append(QString::fromStdString(name));
        if (!reason.empty()) failureReasons_[name] = reason;
    }
    if (errors_ != failedBefore) {
        errors_ = failedBefore;
        emit errorsChanged();
    }
    if (!successFilenames_.isEmpty()) {
        successFilenames_.clear();
        emit successFilenamesChanged();
    }
    lastMode_.reset();
    if (lastSourceFolder_) {
        lastSourceFolder_.reset();
        emit lastSourceFolderChanged();
    }
    setCancelRequested(false);

    pressureObserver_ = std::make_unique<MemoryPressureObserver>(options_.monitor);
    auto stream = pressureObserver_->levels();
    auto* raw = stream.get();
    connect(raw, &MemoryPressureStream::ready, this, [this, raw] {
        MemoryPressureObserver::Level level;
        while (raw->next(level)) applyPressureLevel(level);
    });
    pressureStream_ = std::move(stream);

    log::debug(kBatchApplyRunnerLog, "signpost begin batch count=" + std::to_string(run_->work.size()));
    longestLagMs_ = 0;
    if (options_.probeResponsiveness) {
        probe_ = std::make_unique<ResponsivenessProbe>(this);
        probe_->start();
    }
    log::info(kBatchApplyRunnerLog, "runLoop start: count=" + std::to_string(run_->work.size()) + " queue=main cap=" +
                        std::to_string(currentCap_));
    QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
}

// Records each photo of `photos` as planned, with the fingerprint of its
// content and its edit's version, before any render is installed: the pool
// reads them (a few at once, ahead of the renders, which read the same files
// from the page cache), then one append puts the plan on disk.
void BatchApplyRunner::recordPlan(const std::vector<BatchPlan::PlannedPhoto>& photos) {
    const auto gate = run_->plan;
    if (photos.empty()) {
        gate->open(true);
        return;
    }
    struct Planning {
        std::vector<BatchProgressLog::Entry> lines;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
    };
    auto planning = std::make_shared<Planning>();
    for (const auto& photo : photos)
        planning->lines.push_back({photo.name, false, Date::now(), std::nullopt, photo.file, std::nullopt,
                                   photo.edit.lastModified, std::nullopt, std::nullopt, true});
    const fs::path source = run_->source;
    const BatchProgressLog progress = run_->log;
    const int readers = std::clamp(pool_.maxThreadCount() / 2, 1, static_cast<int>(photos.size()));
    for (int i = 0; i < readers; ++i) {
        pool_.start(
            [this, planning, gate, source, progress] {
                auto& lines = planning->lines;
                for (std::size_t at = planning->next++; at < lines.size(); at = planning->next++) {
                    auto& line = lines[at];
                    const fs::path path = source / line.filename;
                    line.fingerprint = fileFingerprint(path);
                    // Changed while it was read: known by its identity only.
                    if (line.fingerprint && fileStamp(path) != line.photo) line.fingerprint.reset();
                    if (++planning->done < lines.size()) continue;
                    bool recorded = true;
                    try {
                        progress.appendAll(lines);
                    } catch (const std::exception& e) {
                        log::error(kBatchApplyRunnerLog, std::string("could not record the apply's plan: ") + e.what());
                        recorded = false;
                    }
                    gate->open(recorded);
                    // A run whose photos all ended before (none waits for
                    // the plan to install) finishes now.
                    QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
                }
            },
            1);
    }
}

void BatchApplyRunner::cancel() {
    if (phase_ != Phase::running) return;
    setCancelRequested(true);
    setPhase(Phase::cancelling);
}

void BatchApplyRunner::applyPressureLevel(BatchConcurrency::PressureLevel level) {
    setCurrentCap(BatchConcurrency::capFor(level, baseCap_));
    log::info(kBatchApplyRunnerLog, "memory pressure " + std::string(BatchConcurrency::levelName(level)) + " \xE2\x86\x92 cap=" +
                        std::to_string(currentCap_));
}

void BatchApplyRunner::fill() {
    if (!run_) return;
    // Edits written a band at a time hold little memory: more of them run at
    // once; another edit starts only below the cap for whole pictures.
    const int banded = BatchConcurrency::bandedCap(currentCap_, options_.processors.value_or(QThread::idealThreadCount()));
    while (!isCancelRequested_ && cursor_ < run_->work.size()) {
        const std::size_t index = cursor_;
        const std::string& name = run_->work[index].name;
        const int cap = EditedFileWriter::writesInBands(run_->work[index].edit)
                            ? banded
                            : BatchConcurrency::wholePictureCap(currentCap_, baseCap_);
        if (inFlight_ >= cap) break;
        ++cursor_;
        if (!isBatchFileName(name)) {
            // Not a plain file name: it fails here and is touched nowhere.
            log::error(kBatchApplyRunnerLog, "refused a pending edit under a name that is no plain file name");
            setCompleted(std::min(completed_ + 1, total_));
            errors_.append(QString::fromStdString(name));
            emit errorsChanged();
            continue;
        }
        startFile(index);
    }
    // The finish settles the edits by the plan: not before it is on disk.
    if (inFlight_ == 0 && (isCancelRequested_ || cursor_ >= run_->work.size()) && run_->plan->isOpen()) finish();
}

void BatchApplyRunner::startFile(std::size_t index) {
    ++inFlight_;
    auto run = run_;
    setCurrentFile(QString::fromStdString(run->work[index].name));
    pool_.start([this, run, index] {
        thread_local const bool utility = (platform::thread::runAsUtility(), true);
        (void)utility;
        const Result result = processFile(options_, *run, run->work[index]);
        QMetaObject::invokeMethod(this, [this, result] { takeResult(result); }, Qt::QueuedConnection);
    });
}

BatchApplyRunner::Result BatchApplyRunner::processFile(const Options& options, const Run& run,
                                                      const BatchPlan::PlannedPhoto& planned) {
    Result result{planned.name};
    const bool overwrite = run.mode.isOverwrite();
    PendingEdit edit = planned.edit; // the newest the photo has when its render starts
    std::string name = planned.name;
    fs::path source = run.source / name;
    // The render goes to a staged file: beside the photo over the originals,
    // in the export folder for an export, so that a render dropped on the
    // way never takes the place of what the name held. It is named after the
    // name the run planned, which no other photo of the run has: a photo that
    // takes the name of one still being rendered never shares its file.
    const fs::path target = BatchStaging::stagedPath(overwrite ? run.source : run.destination, planned.name);
    log::debug(kBatchApplyRunnerLog, "signpost begin render.image " + log::priv(name));
    log::info(kBatchApplyRunnerLog, "detached render start: " + log::priv(name) + " queue=" + threadLabel());
    const auto started = std::chrono::steady_clock::now();
    bool ok = false;
    const char* reason = kRenderFailed;
    std::optional<FileStamp> written;
    std::optional<FileStamp> read; // the photo as its render read it
    std::optional<std::string> writtenPrint;
    // The photo the edit was made for, wherever it is in the folder now (a
    // rename moved its edit with it), never another file under its name. A
    // photo that left its name while it was read is read again where it went;
    // so is one that a neighbour's install took out of its name and put back
    // while it was read (that does not count as a move).
    int unsettled = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<fs::path> located;
        std::optional<FileStamp> now;
        std::optional<FileStamp> there;
        std::uint64_t undone = 0;
        {
            const BatchStaging::SettledLookups settled;
            if (planned.file) located = findFile(run.source, *planned.file, run.source / name);
            if (located) name = located->filename().string();
            source = run.source / name;
            undone = settled.undoneSwaps(source);
            if (located) now = fileStamp(source);
            if (!now && planned.file) there = fileStamp(source);
        }
        if (!located || !now) {
            if (there && there->sameFile(*planned.file)) {
                // Rewritten in place since the run planned it: not what the edit was made on.
                log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(name) + " was changed by another program");
                reason = kPhotoRewritten;
            } else {
                log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(planned.name) + " is no longer in the folder");
                reason = kPhotoGone;
            }
            break;
        }
        if (const char* why = unwritableKind(source)) {
            log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(name) + ": " + why);
            reason = why;
            break;
        }
        const auto current = currentEdit(*run.book, planned, name, overwrite);
        if (!current.edit) {
            log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(name) + ": " + current.reason);
            reason = current.reason;
            break;
        }
        edit = *current.edit;
        if (!sourceMatchesEdit(source, edit)) {
            // The file under this name is not the photo the edit was made on
            // (replaced behind Zarid's back): its crop would cut the wrong photo.
            log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(name) + " is not the size its edit was made for");
            reason = kSourceChanged;
            break;
        }
        try {
            ok = options.renderer(source, target, edit);
        } catch (const std::exception& e) {
            log::error(kBatchApplyRunnerLog, std::string("render threw: ") + e.what());
        }
        bool moved = false;
        bool unsettledRead = false;
        if (ok) {
            const BatchStaging::SettledLookups settled;
            moved = fileStamp(source) != now;
            unsettledRead = settled.undoneSwaps(source) != undone;
        }
        if (moved || unsettledRead) {
            // Renamed or replaced while it was read, or maybe out of its name
            // for a moment: the render may hold another file's pixels.
            log::info(kBatchApplyRunnerLog, "the photo " + log::priv(name) + " changed place during its render: again");
            ok = false;
            std::error_code ec;
            fs::remove(target, ec);
            reason = kPhotoGone;
            // Swaps are undone only when another program put a file under a
            // photo's name: few, but not counted against the photo's moves.
            if (!moved && ++unsettled <= kMaxUnsettledReads) --attempt;
            continue;
        }
        if (ok && overwrite) {
            if (const auto ec = BatchStaging::seal(target, source)) {
                log::error(kBatchApplyRunnerLog, "could not seal the staged file of " + log::priv(name) + ": " + ec.message());
                ok = false;
            }
        }
        if (ok) {
            // What will hold the edit: the staged render once installed, or
            // the photo itself for an export.
            written = overwrite ? fileStamp(target) : now;
            // What the file that holds the edit holds, read back while it is
            // still in the page cache: known by it wherever it goes.
            writtenPrint = fileFingerprint(overwrite ? target : source);
            if (!written || !writtenPrint) ok = false;
            read = now;
        }
        break;
    }
    result.filename = name;
    if (!ok) {
        std::error_code ec;
        fs::remove(target, ec);
    }
    const auto renderMs = millisecondsSince(started);
    log::info(kBatchApplyRunnerLog, "detached render end: " + log::priv(name) + " ok=" + (ok ? "1" : "0"));
    log::debug(kBatchApplyRunnerLog, std::string("signpost end render.image ok=") + (ok ? "1" : "0") +
                         " ms=" + std::to_string(renderMs));
    log::info(kBatchApplyRunnerLog, "addTask body resume after render: " + log::priv(name) + " queue=" + threadLabel() +
                        " renderMs=" + std::to_string(renderMs));
    if (options.checkpoint) options.checkpoint(Checkpoint::rendered, name);
    // Nothing takes a render before the run's plan is on disk.
    if (ok && !run.plan->wait()) {
        ok = false;
        reason = kPlanNotRecorded;
        std::error_code ec;
        fs::remove(target, ec);
    }
    // The last checks before the render takes the photo's place: still a
    // plain file of one name, and still the edit the user has now.
    const auto stillToWrite = [&]() -> const char* {
        // Where the photo is now (the install follows a rename); a photo not
        // found is left to the install's own check.
        std::optional<fs::path> at;
        {
            const BatchStaging::SettledLookups settled;
            at = findFile(run.source, *planned.file, source);
        }
        if (!at) return nullptr;
        if (const char* why = unwritableKind(*at)) return why;
        const auto current = currentEdit(*run.book, planned, at->filename().string(), overwrite);
        if (!current.edit) return current.reason;
        return current.edit->lastModified == edit.lastModified ? nullptr : kEditChanged;
    };
    const auto drop = [&](const char* why) {
        log::error(kBatchApplyRunnerLog, "not applied: " + log::priv(name) + ": " + why);
        std::error_code removed;
        fs::remove(target, removed);
        ok = false;
        reason = why;
    };
    if (ok) {
        if (const char* why = stillToWrite()) drop(why);
    }
    if (ok && !overwrite) {
        if (options.checkpoint) options.checkpoint(Checkpoint::installing, name);
        // The photo read is still the file the export was made of.
        if (fileStamp(source) != read) {
            drop(kPhotoRewritten);
        } else if (const char* why = stillToWrite()) {
            drop(why);
        }
    }
    if (ok && !overwrite) {
        // An export takes its name now; a repeat of it later writes the same file.
        if (const auto ec = BatchStaging::publish(target, run.destination / name)) {
            log::error(kBatchApplyRunnerLog, "could not name the export of " + log::priv(name) + ": " + ec.message());
            std::error_code removed;
            fs::remove(target, removed);
            ok = false;
        }
    }

    BatchProgressLog::Entry entry{name,         ok, Date::now(), ok ? std::nullopt : std::optional<std::string>(reason),
                                  planned.file, written, edit.lastModified, std::nullopt, ok ? writtenPrint : std::nullopt};
    if (!ok) result.reason = reason;
    try {
        run.log.append(entry);
    } catch (const std::exception& e) {
        log::error(kBatchApplyRunnerLog, "BatchProgressLog.append failed for " + log::priv(name) + ": " + e.what());
        // Without its success on disk a photo is not replaced: it fails and keeps its edit.
        if (ok && overwrite) {
            std::error_code ec;
            fs::remove(target, ec);
        }
        result.success = false;
        return result;
    }
    result.logged = entry;
    if (options.checkpoint) options.checkpoint(Checkpoint::logged, name);

    if (ok && overwrite) {
        // The swap below checks the photo once more, in the same step.
        if (options.checkpoint) options.checkpoint(Checkpoint::installing, name);
        if (const char* why = stillToWrite()) {
            // Its success is logged, but the render it names is gone: the
            // log says so, and the success proves nothing.
            drop(why);
            result.reason = why;
            result.success = false;
            const BatchProgressLog::Entry dropped{name, false, Date::now(), std::string(why), planned.file, written,
                                                  edit.lastModified};
            try {
                run.log.append(dropped);
                result.dropped = dropped;
            } catch (const std::exception& e) {
                log::error(kBatchApplyRunnerLog, "BatchProgressLog.append failed for " + log::priv(name) + ": " + e.what());
            }
            return result;
        }
        auto ec = BatchStaging::installOver(target, source, *planned.file);
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::file_exists) {
            // Renamed since its render started: the render follows it.
            std::optional<fs::path> moved;
            {
                const BatchStaging::SettledLookups settled;
                moved = findFile(run.source, *planned.file);
            }
            if (moved) {
                result.filename = moved->filename().string();
                ec = BatchStaging::installOver(target, *moved, *planned.file);
            }
        }
        if (ec) {
            // The success is logged; the staged file stays for another attempt.
            log::error(kBatchApplyRunnerLog, "could not replace " + log::priv(name) + " with its render: " + ec.message());
            result.installFailed = true;
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::file_exists) result.reason = kPhotoGone;
            ok = false;
        } else if (options.checkpoint) {
            options.checkpoint(Checkpoint::installed, result.filename);
        }
    }
    result.success = ok;
    return result;
}

void BatchApplyRunner::takeResult(const Result& result) {
    log::info(kBatchApplyRunnerLog, "for-await result: " + log::priv(result.filename) + " ok=" + (result.success ? "1" : "0") +
                        " inFlight=" + std::to_string(inFlight_));
    --inFlight_;
    setCompleted(std::min(completed_ + 1, total_));
    if (result.logged) runEntries_.push_back(*result.logged);
    if (result.dropped) runEntries_.push_back(*result.dropped);
    if (!result.reason.empty()) failureReasons_[result.filename] = result.reason;
    if (!result.success) {
        errors_.append(QString::fromStdString(result.filename));
        emit errorsChanged();
    }
    if (result.installFailed) installFailures_.insert(result.filename);
    fill();
}

void BatchApplyRunner::finish() {
    const auto run = run_;
    if (!run) return;
    QObject::disconnect(editsWatch_);
    setCurrentFile({});

    // What this apply wrote: the log's lines (earlier attempts included), or
    // this run's own when the log cannot be read.
    bool logReadable = true;
    std::vector<BatchProgressLog::Entry> entries;
    std::vector<BatchProgressLog::Entry> plan;
    try {
        auto read = run->log.readDecodable();
        entries = std::move(read.entries);
        plan = std::move(read.plan);
    } catch (const std::exception& e) {
        logReadable = false;
        log::error(kBatchApplyRunnerLog, std::string("the progress log cannot be read at the finish: ") + e.what());
        entries = runEntries_;
    }
    // A logged success whose staged file is still there is installed now;
    // when that fails the photo counts as failed.
    const auto recovery = recoverStaged(run->source, run->log, entries, run->book->all());
    std::vector<std::string> writtenAs; // the names this run's files had
    for (const auto& entry : entries) writtenAs.push_back(entry.filename);
    for (const auto& photo : run->work) writtenAs.push_back(photo.name);
    BatchStaging::removeStaleTemporaries(run->source, run->destination, run->mode.isOverwrite(), writtenAs);
    if (run->mode.isExport()) BatchStaging::removeAll(run->destination);
    for (const auto& name : recovery.failed) installFailures_.insert(name);
    for (const auto& name : recovery.installed) {
        installFailures_.erase(name);
        if (errors_.removeAll(QString::fromStdString(name)) > 0) emit errorsChanged();
    }
    // The photos that hold what this apply wrote, under their names now.
    std::vector<std::string> successes = BatchPlan::writtenNames(run->source, entries);
    const std::set<std::string> written(successes.begin(), successes.end());
    for (const auto& name : installFailures_) {
        const QString qname = QString::fromStdString(name);
        if (!written.count(name) && !errors_.contains(qname)) {
            errors_.append(qname);
            emit errorsChanged();
        }
    }

    // A success whose render never took its photo's place (the photo went
    // before its install) proves no write.
    const auto proofs = BatchPlan::proofs(run->source, entries, installFailures_, written);

    // The sidecar: a pending edit goes only where its file holds exactly that
    // edit, and follows a photo another program moved (BatchPlan::settledEdits);
    // the record goes too (kept while the log cannot be read: the log still
    // counts).
    bool saved = false;
    RatingStore* store = run->store.data();
    if (servesFolder(store, run->source)) {
        const PendingEditMap before = store->pendingEdits();
        const PendingEditMap after = BatchPlan::settledEdits(run->source, before, plan, proofs, run->edits);
        // The names the finish changes, with the edit each is given (none: cleared).
        std::map<std::string, std::optional<PendingEdit>> changed;
        for (const auto& [name, edit] : before)
            if (!after.count(name)) changed.emplace(name, std::nullopt);
        for (const auto& [name, edit] : after) {
            const auto was = before.find(name);
            if (was == before.end() || was->second.lastModified != edit.lastModified) changed.emplace(name, edit);
        }
        {
            RatingStore::ChangeBatch batch(*store);
            for (const auto& [name, edit] : changed) store->setPendingEdit(edit, name, false);
        }
        if (logReadable) store->setBatchInProgress(std::nullopt);
        store->flush();
        const auto check = SidecarFile::read(run->source);
        saved = check.status == SidecarFile::ReadResult::Status::absent && after.empty();
        if (check.status == SidecarFile::ReadResult::Status::loaded) {
            // Every name the finish changed holds on disk what it was given.
            saved = !(logReadable && check.metadata.batchInProgress);
            for (const auto& [name, edit] : changed) {
                const auto disk = check.metadata.pendingEdits.find(name);
                const bool onDisk = disk != check.metadata.pendingEdits.end();
                if (onDisk != edit.has_value() || (onDisk && disk->second.lastModified != edit->lastModified))
                    saved = false;
            }
        }
    } else {
        // Another folder is open (or the store is gone): write the source
        // folder's sidecar itself; an unreadable one is left alone.
        saved = SidecarEntries::rewrite(run->source, [&](DirectoryMetadata& metadata) {
            metadata.pendingEdits = BatchPlan::settledEdits(run->source, metadata.pendingEdits, plan, proofs, run->edits);
            if (logReadable) metadata.batchInProgress.reset();
        });
    }
    if (!saved) log::error(kBatchApplyRunnerLog, "the sidecar could not be saved at the finish; the progress log stays");
    checkpoint(Checkpoint::finishSaved, {});

    if (run->mode.isOverwrite())
        for (const auto& name : successes) options_.invalidateThumbnail(run->source / name);

    if (saved && logReadable) {
        try {
            run->log.remove();
        } catch (const std::exception& e) {
            log::error(kBatchApplyRunnerLog, std::string("could not delete the progress log: ") + e.what());
        }
        BatchStaging::removeAll(run->source);
        checkpoint(Checkpoint::logDeleted, {});
    }

    // The renders' pooled buffers go back to the system with the run.
    PixelMemory::trimPool();
    pressureStream_.reset();
    pressureObserver_.reset();
    if (probe_) {
        probe_->stop();
        longestLagMs_ = probe_->longestLagMs();
        probe_.reset();
    }
    log::debug(kBatchApplyRunnerLog, "signpost end batch ms=" + std::to_string(millisecondsSince(run->started)));

    QStringList published;
    for (const auto& name : successes) published.append(QString::fromStdString(name));
    successFilenames_ = published;
    emit successFilenamesChanged();
    lastMode_ = run->mode;
    lastSourceFolder_ = run->source;
    emit lastSourceFolderChanged();
    run_.reset();
    setCancelRequested(false);
    setPhase(Phase::finished);
}

bool BatchApplyRunner::isPlanRecorded() const { return !run_ || run_->plan->isOpen(); }

std::string BatchApplyRunner::failureReason(const std::string& name) const {
    const auto it = failureReasons_.find(name);
    return it == failureReasons_.end() || it->second == kRenderFailed ? std::string() : it->second;
}

// ---- Setters ----

void BatchApplyRunner::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void BatchApplyRunner::setCompleted(int completed) {
    if (completed_ == completed) return;
    completed_ = completed;
    emit completedChanged();
}

void BatchApplyRunner::setTotal(int total) {
    if (total_ == total) return;
    total_ = total;
    emit totalChanged();
}

void BatchApplyRunner::setCurrentFile(const QString& file) {
    if (currentFile_ == file) return;
    currentFile_ = file;
    emit currentFileChanged();
}

void BatchApplyRunner::setCurrentCap(int cap) {
    if (currentCap_ == cap) return;
    currentCap_ = cap;
    emit currentCapChanged();
}

void BatchApplyRunner::setBaseCap(int cap) {
    if (baseCap_ == cap) return;
    baseCap_ = cap;
    emit baseCapChanged();
}

void BatchApplyRunner::setCancelRequested(bool requested) {
    if (isCancelRequested_ == requested) return;
    isCancelRequested_ = requested;
    emit isCancelRequestedChanged();
}

} // namespace zarid
