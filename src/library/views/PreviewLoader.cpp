/*
 * Runs picture decodes one after another on a private thread and reports them by signal. A request
 * starts at once when nothing runs, otherwise it takes the single waiting place; the handler in
 * start reports a finished decode and then starts the waiting path. The worker gets copies of the
 * decoder and the path and touches neither running_ nor waiting_.
 */
#include "library/views/PreviewLoader.hpp"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QtConcurrent>

#include "core/Log.hpp"
#include "core/ScratchMemory.hpp"
#include "library/services/ThumbnailDecoder.hpp"

namespace zarid {

namespace {
constexpr const char* kPreviewLoaderLog = "PreviewPanel";
}

PreviewLoader::PreviewLoader(Decoder decoder, QObject* parent) : QObject(parent), decoder_(std::move(decoder)) {
    if (!decoder_) decoder_ = &PreviewLoader::decodePreviewImage;
    pool_.setMaxThreadCount(1);
}

// A running decode is not interrupted: destruction blocks until it has ended.
PreviewLoader::~PreviewLoader() { pool_.waitForDone(); }

QImage PreviewLoader::decodePreviewImage(const std::filesystem::path& file) {
    QImage image = decodeThumbnail(file, kMaxPixels);
    // A preview's scratch blocks (the file, and its pixels at half or full
    // scale: tens of MB) are not kept waiting for the next one, which may
    // never come; thumbnail decodes map what they need again.
    scratch::releaseIdle();
    const std::string name = log::priv(file.filename().string());
    if (image.isNull()) log::error(kPreviewLoaderLog, "Failed to create thumbnail for preview: " + name);
    return image;
}

void PreviewLoader::request(const QString& path) {
    if (!running_) {
        start(path);
        return;
    }
    // If A runs, B waits and C is asked for, B is dropped and C takes its place.
    if (waiting_) {
        log::debug(kPreviewLoaderLog, "preview task: stale or cancelled " + log::priv(waiting_->toStdString()));
        emit dropped(*waiting_);
    }
    waiting_ = path;
}

void PreviewLoader::cancelWaiting() {
    if (!waiting_) return;
    log::debug(kPreviewLoaderLog, "preview task: stale or cancelled " + log::priv(waiting_->toStdString()));
    emit dropped(*waiting_);
    waiting_.reset();
}

void PreviewLoader::start(const QString& path) {
    running_ = path;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // Cleared before the signal, so a receiver of finished already sees isRunning() as false.
        running_.reset();
        emit finished(path, image);
        if (waiting_) {
            // Copied out first, because the reset destroys the string that start needs.
            const QString next = *waiting_;
            waiting_.reset();
            start(next);
        }
    });
    const std::filesystem::path file(path.toStdString());
    // The decoder is captured by value, so the task does not reach into this object from the other
    // thread.
    watcher->setFuture(QtConcurrent::run(&pool_, [decoder = decoder_, file] {
        QElapsedTimer timer;
        timer.start();
        QImage image = decoder(file);
        log::debug(kPreviewLoaderLog, "preview decode end: " + log::priv(file.filename().string()) +
                             " elapsed=" + std::to_string(timer.elapsed()) + "ms result=" + (image.isNull() ? "nil" : "ok"));
        return image;
    }));
}

} // namespace zarid
