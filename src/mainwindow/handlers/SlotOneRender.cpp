/*
 * Turns changes in the host's state into renders and decides which result becomes the image.
 * refresh() either clears everything or builds a job stamped with the current generation, which
 * start() hands to the pool at once or which waits behind the running one. The worker posts its
 * result back as a queued call, and finished() publishes or drops it before starting the waiting
 * job. Cancelling only sets a flag, so a cancelled render still occupies running_ until its queued
 * call arrives.
 */
#include "mainwindow/handlers/SlotOneRender.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/Date.hpp"
#include "editor/EditedFileWriter.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid::mainwindow {

// A render on the pool: its stop flag and the wait of the destructor.
struct SlotOneRender::Running {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    void markDone() {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

SlotOneRender::SlotOneRender(SlotOneHost& host, QObject* parent) : SlotOneRender(host, &SlotOneRender::renderEdited, parent) {}

SlotOneRender::SlotOneRender(SlotOneHost& host, Renderer renderer, QObject* parent)
    : QObject(parent), host_(host), renderer_(std::move(renderer)) {}

// Blocks until the worker has left the renderer and posted its result, so a renderer that refers
// to its owner's data is not still running afterwards. The posted call then finds `self` null and
// does nothing.
SlotOneRender::~SlotOneRender() {
    if (running_) {
        running_->cancelled = true;
        running_->wait();
    }
}

std::optional<QImage> SlotOneRender::renderEdited(std::shared_ptr<const Rgba8Image> photo, const PendingEdit& edit,
                                                  const std::atomic<bool>& cancelled) {
    if (!photo || cancelled) return std::nullopt;
    auto rendered = EditedFileWriter::renderFinal(EditedFileWriter::renderParams(std::move(photo), nullptr, edit));
    if (!rendered || cancelled) return std::nullopt;
    QImage image(rendered->width, rendered->height, QImage::Format_RGB888);
    const auto rowBytes = static_cast<std::size_t>(rendered->width) * 3;
    // Copied row by row because QImage pads each scan line to 32 bits while the source rows are
    // packed: a width of 5 gives 15 bytes of pixels in a 16-byte line.
    for (int y = 0; y < rendered->height; ++y)
        std::memcpy(image.scanLine(y), rendered->pixels.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return image;
}

void SlotOneRender::setImage(std::optional<QImage> image) {
    const bool was = image_.has_value();
    image_ = std::move(image);
    // Clearing an image that is already absent emits nothing; replacing one image by another does
    // emit.
    if (was || image_) emit imageChanged();
}

void SlotOneRender::dropWork() {
    waiting_.reset();
    if (running_) running_->cancelled = true;
}

void SlotOneRender::refresh() {
    ++generation_;
    const auto photo = host_.documentImage();
    if (host_.viewMode() != ViewMode::editor || host_.activePanel() != InspectorPanel::templates ||
        !host_.editState().hasEdits() || !photo) {
        dropWork();
        setImage(std::nullopt);
        return;
    }
    Job job{photo, PendingEdit::from(host_.editState(), Date::now()), host_.documentFileURL(), generation_};
    if (running_) {
        // The newest request waits; the running render is no longer wanted.
        running_->cancelled = true;
        waiting_ = std::move(job);
        return;
    }
    start(std::move(job));
}

void SlotOneRender::invalidate() {
    ++generation_;
    dropWork();
    setImage(std::nullopt);
}

void SlotOneRender::start(Job job) {
    auto running = std::make_shared<Running>();
    running_ = running;
    ++started_;
    QPointer<SlotOneRender> self(this);
    auto renderer = renderer_;
    QThreadPool::globalInstance()->start([self, running, renderer, job = std::move(job)]() mutable {
        std::optional<QImage> result = renderer(job.photo, job.edit, running->cancelled);
        if (running->cancelled) result.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, running, job, result = std::move(result)]() mutable {
                if (self && self->running_ == running) self->finished(job, std::move(result));
            },
            Qt::QueuedConnection);
        // Comes after the post, so the destructor cannot return while the worker still needs the
        // application object.
        running->markDone();
    });
}

void SlotOneRender::finished(const Job& job, std::optional<QImage> result) {
    const bool cancelled = running_->cancelled;
    // Released before anything below, since start() sets running_ anew for the waiting job.
    running_.reset();
    // Still the open photo and the latest generation: publish, an absent
    // result clearing the slot.
    if (!cancelled && host_.documentFileURL() == job.fileURL && generation_ == job.generation) setImage(std::move(result));
    if (waiting_) {
        Job next = std::move(*waiting_);
        waiting_.reset();
        // A job can go stale while it waits, so it is held to the same test as a result.
        if (next.generation == generation_ && host_.documentFileURL() == next.fileURL) start(std::move(next));
    }
}

} // namespace zarid::mainwindow
