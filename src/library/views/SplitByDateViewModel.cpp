/*
 * Turns a split plan and the state of a SplitRunner into the texts and rows of a dialog.
 * recomputePlan runs the planner on another thread and stores its result in plan_, planError_ and
 * blockers_, while runnerChanged answers the runner's signals; both end in changed, after which
 * the getters build their texts from the current state. The buttons only emit requests, so whoever
 * receives those must drive the runner. generation_ decides which planner result still counts.
 */
#include "SplitByDateViewModel.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "library/maintenance/SplitPlanner.hpp"

namespace zarid {

namespace {

// Only exactly 1 takes the singular, so 0 gives "0 photos".
QString plural(std::int64_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Carries the planner's outcome back from its thread. A missing plan marks a failure, even if the
// error text is empty.
struct PlanResult {
    std::optional<SplitPlan> plan;
    QString error;
};

} // namespace

// Uses planSplit as the planner; the other constructor accepts any callable in its place.
SplitByDateViewModel::SplitByDateViewModel(Path sourceFolder, SplitRunner& runner, QObject* parent)
    : SplitByDateViewModel(std::move(sourceFolder), runner, planSplit, parent) {}

SplitByDateViewModel::SplitByDateViewModel(Path sourceFolder, SplitRunner& runner, Planner planner, QObject* parent)
    : QObject(parent), source_(std::move(sourceFolder)), runner_(runner), planner_(std::move(planner)),
      bucketRows_(new SplitRowsModel(this)), createdRows_(new SplitRowsModel(this)) {
    // One slot serves all six signals, since it reads the runner's whole state afresh rather than
    // relying on what a signal carries.
    for (auto signal : {&SplitRunner::phaseChanged, &SplitRunner::progressChanged, &SplitRunner::failuresChanged,
                        &SplitRunner::outcomeChanged, &SplitRunner::createdFoldersChanged,
                        &SplitRunner::startupFailureChanged})
        connect(&runner_, signal, this, &SplitByDateViewModel::runnerChanged);
    // A failure the runner already has is recorded as known before the first runnerChanged, which
    // would otherwise take it for a new one and put it into planError_.
    if (runner_.startupFailure()) lastStartupFailure_ = runner_.startupFailure()->what();
    runnerChanged();
}

SplitByDateViewModel::~SplitByDateViewModel() = default;

// ---- Texts ----

QString SplitByDateViewModel::planSummaryLine(std::int64_t n, std::int64_t b, std::int64_t m) {
    // 12 photos in 3 folders of which 1 exists give "12 photos → 3 folders (1 merging)"; with none
    // merging the bracket is left out.
    QString s = plural(n, "photo", "photos") + QStringLiteral(" \u2192 ") + plural(b, "folder", "folders");
    if (m > 0) s += QStringLiteral(" (") + QString::number(m) + QStringLiteral(" merging)");
    return s;
}

QString SplitByDateViewModel::bucketDetail(std::int64_t g, bool preExisted, std::int64_t existing) {
    QString s = plural(g, "photo", "photos");
    // One photo going to a folder that already holds 4 files gives "1 photo → 4 existing".
    if (preExisted) s += QStringLiteral(" \u2192 ") + QString::number(existing) + QStringLiteral(" existing");
    return s;
}

QString SplitByDateViewModel::blockerLineFor(std::int64_t files) {
    return plural(files, "file", "files") + QStringLiteral(" need to be downloaded");
}

QString SplitByDateViewModel::folderProgressLineFor(std::int64_t created, std::int64_t total) {
    return QStringLiteral("Creating folders ") + QString::number(created) + QStringLiteral(" of ") + QString::number(total);
}

QString SplitByDateViewModel::groupCountLineFor(std::int64_t done, std::int64_t total) {
    return QString::number(done) + QStringLiteral(" / ") + QString::number(total);
}

QString SplitByDateViewModel::summaryTextFor(const SplitOutcome& o) {
    const char* noun = o.movedGroups == 1 ? "photo" : "photos";
    if (o.cancelled)
        return QStringLiteral("Moved ") + QString::number(o.movedGroups) + QStringLiteral(" of ") +
               QString::number(o.totalGroups) + QLatin1Char(' ') + QLatin1String(noun) + QStringLiteral(" before stopping.");
    return QStringLiteral("Moved ") + QString::number(o.movedGroups) + QLatin1Char(' ') + QLatin1String(noun) +
           QLatin1Char('.');
}

QString SplitByDateViewModel::failureLineFor(std::int64_t failures) {
    return QString::number(failures) + QStringLiteral(" groups had errors");
}

// ---- State ----

QString SplitByDateViewModel::folderName() const {
    // A path that ends in a separator has no file name: for "/photos/2024/" the parent path is
    // "/photos/2024", which gives "2024".
    const Path f = source_.has_filename() ? source_ : source_.parent_path();
    return QString::fromStdString(f.filename().string());
}

QString SplitByDateViewModel::granularity() const { return QString::fromLatin1(splitGranularityText(granularity_)); }

void SplitByDateViewModel::setGranularity(const QString& text) {
    const auto g = splitGranularityFromText(text.toStdString());
    // Unknown text and the present value are both ignored, so setting the same value again starts
    // no new plan.
    if (!g || *g == granularity_) return;
    granularity_ = *g;
    emit granularityChanged();
    recomputePlan();
}

QString SplitByDateViewModel::face() const {
    switch (runner_.phase()) {
    case SplitRunner::Phase::idle: return QStringLiteral("idle");
    case SplitRunner::Phase::finished: return QStringLiteral("finished");
    // Covers the phases between idle and finished, cancelling among them.
    default: return QStringLiteral("running");
    }
}

QString SplitByDateViewModel::title() const {
    switch (runner_.phase()) {
    case SplitRunner::Phase::idle: return QStringLiteral("Split by Date");
    case SplitRunner::Phase::finished:
        return runner_.outcome() && runner_.outcome()->cancelled ? QStringLiteral("Stopped") : QStringLiteral("Done");
    default: return QStringLiteral("Splitting\u2026");
    }
}

QString SplitByDateViewModel::preview() const {
    // The order decides what shows. An error wins even over a valid plan, as after a failed start,
    // and blockers come before the plan because plan_ is set in that case too.
    if (!planError_.isEmpty()) return QStringLiteral("error");
    if (blockers_ > 0) return QStringLiteral("blockers");
    if (!plan_) return QStringLiteral("planning");
    return QStringLiteral("plan");
}

QString SplitByDateViewModel::blockerLine() const { return blockers_ > 0 ? blockerLineFor(blockers_) : QString(); }

QString SplitByDateViewModel::summaryLine() const {
    if (!plan_) return {};
    std::int64_t merging = 0;
    // Counts the buckets whose folder existed before the split.
    for (const auto& b : plan_->buckets) merging += b.preExisted ? 1 : 0;
    return planSummaryLine(plan_->totalGroups, static_cast<std::int64_t>(plan_->buckets.size()), merging);
}

QString SplitByDateViewModel::folderProgressLine() const {
    const auto created = static_cast<std::int64_t>(runner_.createdFolders().size());
    // Without a plan the total falls back to the number created so far, so 3 folders read as "3 of
    // 3".
    return folderProgressLineFor(created, plan_ ? static_cast<std::int64_t>(plan_->buckets.size()) : created);
}

QString SplitByDateViewModel::groupCountLine() const {
    return groupCountLineFor(runner_.completedGroups(), runner_.totalGroups());
}

double SplitByDateViewModel::progressFraction() const {
    // Avoids dividing by zero before the runner knows its total. Later 5 of 20 groups give 0.25.
    if (runner_.totalGroups() < 1) return 0;
    return static_cast<double>(runner_.completedGroups()) / static_cast<double>(runner_.totalGroups());
}

QString SplitByDateViewModel::currentFilename() const {
    return runner_.currentFilename() ? QString::fromStdString(*runner_.currentFilename()) : QString();
}

QString SplitByDateViewModel::stopTitle() const {
    return runner_.phase() == SplitRunner::Phase::cancelling ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop");
}

QString SplitByDateViewModel::summaryText() const {
    return runner_.outcome() ? summaryTextFor(*runner_.outcome()) : QString();
}

QString SplitByDateViewModel::failureLine() const {
    if (!runner_.outcome() || runner_.outcome()->failures.empty()) return {};
    return failureLineFor(static_cast<std::int64_t>(runner_.outcome()->failures.size()));
}

QString SplitByDateViewModel::startupFailureText() const {
    // An outcome means that the run did start, so it hides the failure text. A failure without a
    // message gets a general sentence, so that empty text here can only mean no failure.
    if (runner_.outcome() || !runner_.startupFailure()) return {};
    const QString text = QString::fromStdString(runner_.startupFailure()->what());
    return text.isEmpty() ? QStringLiteral("Couldn't start the split.") : text;
}

void SplitByDateViewModel::runnerChanged() {
    std::vector<SplitRowsModel::Row> rows;
    // The rows are rebuilt in full from the runner each time, whichever signal came.
    for (const auto& r : runner_.createdFolders()) rows.push_back({QString::fromStdString(r.name), {}, r.merged});
    createdRows_->setRows(std::move(rows));
    // A new startup failure text shows in place of the preview too.
    std::optional<std::string> failure;
    if (runner_.startupFailure()) failure = runner_.startupFailure()->what();
    // This slot also runs on every progress signal. Comparing with the last failure keeps an old
    // one from being written into planError_ again after recomputePlan has cleared it.
    if (failure != lastStartupFailure_) {
        lastStartupFailure_ = failure;
        // A failure that goes away leaves planError_ as it is; the next recomputePlan clears it.
        if (failure) planError_ = QString::fromStdString(*failure);
    }
    emit changed();
}

// ---- Plan ----

void SplitByDateViewModel::appeared() { recomputePlan(); }

void SplitByDateViewModel::disappeared() {
    ++generation_; // a computation still running is dropped
    planning_ = false;
}

void SplitByDateViewModel::recomputePlan() {
    // Each call makes the earlier ones outdated. If the granularity changes while plan 4 is being
    // computed, this becomes 5, and the result of 4 is dropped when it arrives.
    const std::uint64_t generation = ++generation_;
    plan_.reset();
    planError_.clear();
    blockers_ = 0;
    planning_ = true;
    bucketRows_->setRows({});
    // Sent before the work starts, so the old plan disappears and the preview reads "planning" at
    // once.
    emit changed();

    auto* watcher = new QFutureWatcher<PlanResult>(this);
    QPointer<SplitByDateViewModel> self(this);
    connect(watcher, &QFutureWatcher<PlanResult>::finished, this, [self, watcher, generation] {
        // The watcher is released before the check below, so that results that are dropped free
        // theirs too.
        watcher->deleteLater();
        if (!self || generation != self->generation_) return;
        PlanResult result = watcher->result();
        self->planning_ = false;
        if (!result.plan) {
            self->planError_ = result.error;
        } else {
            self->plan_ = std::move(result.plan);
            // A plan with blockers is still stored along with its rows; the count alone makes
            // preview() answer "blockers".
            self->blockers_ = static_cast<std::int64_t>(self->plan_->cloudOnlyBlockers.size());
            std::vector<SplitRowsModel::Row> rows;
            for (const auto& b : self->plan_->buckets)
                rows.push_back({QString::fromStdString(b.folderName),
                                bucketDetail(static_cast<std::int64_t>(b.groups.size()), b.preExisted, b.preExistingFileCount),
                                b.preExisted});
            self->bucketRows_->setRows(std::move(rows));
        }
        emit self->changed();
    });
    // The planner, folder and granularity are copied into the task, so later changes to this
    // object do not reach it. It is not stopped when outdated: it runs to its end and only its
    // result is ignored.
    watcher->setFuture(QtConcurrent::run([planner = planner_, folder = source_, g = granularity_] {
        PlanResult r;
        try {
            r.plan = planner(folder, g);
        } catch (const std::exception& e) {
            r.error = QString::fromStdString(e.what());
        }
        return r;
    }));
}

// ---- Actions ----

void SplitByDateViewModel::start() {
    // plan_ is empty while a plan is being computed and after the planner failed, so the button
    // does nothing then.
    if (plan_) emit startRequested();
}

void SplitByDateViewModel::stop() {
    if (stopEnabled()) emit stopRequested();
}

void SplitByDateViewModel::cancel() { emit cancelRequested(); }

void SplitByDateViewModel::done() { emit doneRequested(); }

void SplitByDateViewModel::dismiss() {
    // Closing the dialog means done after a run and cancel before one. During a run it does
    // nothing, so closing cannot end a split halfway.
    switch (runner_.phase()) {
    case SplitRunner::Phase::finished: emit doneRequested(); break;
    case SplitRunner::Phase::idle: emit cancelRequested(); break;
    default: break;
    }
}

} // namespace zarid
