/*
 * Feeds the download dialog with text and state derived on demand from two sources: the runner's
 * phase, counters and outcome, and a preview counted on a worker thread. The runner's four signals
 * are all forwarded as changed(), which makes QML read the properties again. appeared() starts a
 * count and disappeared() invalidates it, with generation_ deciding whether a result still
 * applies. User actions are checked against the current state and leave as request signals;
 * nothing here starts or stops the runner itself.
 */
#include "DownloadFromiCloudViewModel.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "core/DiskSpace.hpp"

namespace zarid {

namespace {

// Only exactly 1 takes the singular, so zero reads "0 files".
QString plural(std::int64_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// A path ending in a slash has no filename, so its parent is used: "/a/b/" becomes "/a/b" and
// yields "b". The root yields an empty string.
QString lastComponent(const std::filesystem::path& p) {
    const auto f = p.has_filename() ? p : p.parent_path();
    return QString::fromStdString(f.filename().string());
}

} // namespace

// Supplies the standard previewer, which resolves the target to its files and adds up their sizes.
// The other constructor accepts a different one.
DownloadFromiCloudViewModel::DownloadFromiCloudViewModel(DownloadTarget target, DownloadRunner& runner, QObject* parent)
    : DownloadFromiCloudViewModel(std::move(target), runner,
                                  [](const DownloadTarget& t) {
                                      const auto files = filesToDownload(t);
                                      return Preview{static_cast<std::int64_t>(files.size()), totalSize(files)};
                                  },
                                  parent) {}

DownloadFromiCloudViewModel::DownloadFromiCloudViewModel(DownloadTarget target, DownloadRunner& runner,
                                                         Previewer previewer, QObject* parent)
    : QObject(parent), target_(std::move(target)), runner_(runner), previewer_(std::move(previewer)) {
    // A loop works because the four signals share one pointer type. The runner is kept by
    // reference and must outlive this object.
    for (auto signal : {&DownloadRunner::phaseChanged, &DownloadRunner::progressChanged,
                        &DownloadRunner::failuresChanged, &DownloadRunner::outcomeChanged})
        connect(&runner_, signal, this, &DownloadFromiCloudViewModel::changed);
}

DownloadFromiCloudViewModel::~DownloadFromiCloudViewModel() = default;

// ---- Texts ----

QString DownloadFromiCloudViewModel::subtitleFor(const DownloadTarget& t) {
    if (t.kind == DownloadTarget::Kind::folder) return lastComponent(t.folder);
    // front() is reached only when there is exactly one item; other sizes, zero included, use the
    // counted form with the folder's name.
    if (t.urls.size() == 1) return lastComponent(t.urls.front());
    return QString::number(t.urls.size()) + QStringLiteral(" items in ") + lastComponent(t.folder);
}

QString DownloadFromiCloudViewModel::previewLineFor(std::int64_t count, std::int64_t bytes) {
    return plural(count, "file", "files") + QStringLiteral(" (") + QString::fromStdString(formatByteCount(bytes)) + QStringLiteral(") to download");
}

QString DownloadFromiCloudViewModel::summaryTextFor(const DownloadRunner::DownloadOutcome& o) {
    const char* noun = o.downloadedFiles == 1 ? "file" : "files";
    // Tested before the empty case, so a cancelled run with no files still reports the stop.
    if (o.cancelled)
        return QStringLiteral("Downloaded ") + QString::number(o.downloadedFiles) + QStringLiteral(" of ") +
               QString::number(o.totalFiles) + QLatin1Char(' ') + QLatin1String(noun) +
               QStringLiteral(" before stopping. The rest will keep downloading in the background.");
    if (o.totalFiles == 0) return QStringLiteral("Nothing to download \u2014 every file is already local.");
    return QStringLiteral("Downloaded ") + QString::number(o.downloadedFiles) + QLatin1Char(' ') + QLatin1String(noun) +
           QLatin1Char('.');
}

QString DownloadFromiCloudViewModel::failureLineFor(std::int64_t f) {
    return plural(f, "file", "files") + QStringLiteral(" couldn't start downloading");
}

// ---- State ----

QString DownloadFromiCloudViewModel::subtitle() const { return subtitleFor(target_); }

// QML compares these strings, and dismissible() depends on "running". The default branch covers
// downloading and cancelling alike, so the dialog stays on its running face while a stop takes
// effect.
QString DownloadFromiCloudViewModel::face() const {
    switch (runner_.phase()) {
    case DownloadRunner::Phase::idle: return QStringLiteral("idle");
    case DownloadRunner::Phase::finished: return QStringLiteral("finished");
    default: return QStringLiteral("running");
    }
}

QString DownloadFromiCloudViewModel::title() const {
    switch (runner_.phase()) {
    case DownloadRunner::Phase::idle: return QStringLiteral("Download from iCloud");
    case DownloadRunner::Phase::finished:
        // A finished phase without an outcome reads as "Done".
        return runner_.outcome() && runner_.outcome()->cancelled ? QStringLiteral("Stopped") : QStringLiteral("Done");
    default: return QStringLiteral("Downloading\u2026");
    }
}

QString DownloadFromiCloudViewModel::preview() const {
    // An empty count_ means the count is still pending, which differs from a count of zero.
    if (!count_) return QStringLiteral("counting");
    return *count_ < 1 ? QStringLiteral("nothing") : QStringLiteral("files");
}

QString DownloadFromiCloudViewModel::previewLine() const {
    return count_ && *count_ >= 1 ? previewLineFor(*count_, bytes_) : QString();
}

QString DownloadFromiCloudViewModel::countLine() const {
    return QString::number(runner_.completedFiles()) + QStringLiteral(" / ") + QString::number(runner_.totalFiles());
}

double DownloadFromiCloudViewModel::progressFraction() const {
    // Avoids dividing by zero before the total is known. Otherwise 3 of 12 files gives 0.25.
    if (runner_.totalFiles() < 1) return 0;
    return static_cast<double>(runner_.completedFiles()) / static_cast<double>(runner_.totalFiles());
}

QString DownloadFromiCloudViewModel::currentFilename() const {
    return runner_.currentFilename() ? QString::fromStdString(*runner_.currentFilename()) : QString();
}

QString DownloadFromiCloudViewModel::stopTitle() const {
    // stopEnabled() is false in this phase, so the button shows the new text and a second stop is
    // ignored.
    return runner_.phase() == DownloadRunner::Phase::cancelling ? QStringLiteral("Stopping\u2026")
                                                                 : QStringLiteral("Stop");
}

QString DownloadFromiCloudViewModel::summaryText() const {
    return runner_.outcome() ? summaryTextFor(*runner_.outcome()) : QString();
}

QString DownloadFromiCloudViewModel::failureLine() const {
    if (!runner_.outcome() || runner_.outcome()->failures.empty()) return {};
    return failureLineFor(static_cast<std::int64_t>(runner_.outcome()->failures.size()));
}

// ---- Preview and actions ----

void DownloadFromiCloudViewModel::appeared() {
    // Marks this count as the current one. If the dialog closes before it ends, generation_ moves
    // from 1 to 2, and the result tagged 1 is dropped.
    const std::uint64_t generation = ++generation_;
    // Clearing the old count puts the preview back to "counting" and makes canStart() false until
    // the new result arrives.
    count_.reset();
    bytes_ = 0;
    emit changed();
    auto* watcher = new QFutureWatcher<Preview>(this);
    QPointer<DownloadFromiCloudViewModel> self(this);
    // Connected before setFuture, so even a count that ends at once is noticed.
    connect(watcher, &QFutureWatcher<Preview>::finished, this, [self, watcher, generation] {
        // Runs ahead of the staleness check, so watchers of dropped counts are released too.
        watcher->deleteLater();
        if (!self || generation != self->generation_) return;
        const Preview p = watcher->result();
        self->count_ = p.count;
        self->bytes_ = p.bytes;
        emit self->changed();
    });
    // The worker gets its own copies of the previewer and target and never touches this object,
    // which may be destroyed while the count runs.
    watcher->setFuture(QtConcurrent::run([previewer = previewer_, target = target_] { return previewer(target); }));
}

// The worker is not interrupted; its result just no longer matches the generation. A count already
// stored stays until the next appeared().
void DownloadFromiCloudViewModel::disappeared() { ++generation_; }

// Does nothing while the count is pending or when it found no files.
void DownloadFromiCloudViewModel::start() {
    if (canStart()) emit startRequested();
}

void DownloadFromiCloudViewModel::stop() {
    if (stopEnabled()) emit stopRequested();
}

// Closing means "done" after a run and "cancel" before one. During a run it is ignored.
void DownloadFromiCloudViewModel::dismiss() {
    switch (runner_.phase()) {
    case DownloadRunner::Phase::finished: emit doneRequested(); break;
    case DownloadRunner::Phase::idle: emit cancelRequested(); break;
    default: break;
    }
}

} // namespace zarid
