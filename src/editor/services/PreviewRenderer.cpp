/*
 * Turns an edit request into a preview image off the main thread and publishes it back there. A
 * request cancels the previous task, exits early when there is nothing to show, and otherwise
 * queues a worker that sleeps out the debounce, takes or makes the downscaled base, runs the
 * pipeline and posts the result. Renderer fields are touched on the main thread alone: the worker
 * gets copies and sends every change back as a queued closure. Those closures reach the renderer
 * through a weak pointer to the shared block, so late ones do nothing once the renderer is gone.
 */
#include "editor/services/PreviewRenderer.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/PreviewPipeline.hpp"
#include "editor/RenderContext.hpp"

namespace zarid {

namespace {

constexpr const char* kPreviewRendererCategory = "PreviewRenderer";

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string formatDouble(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// One thread for preview tasks (the bands of a render spread over every core
// through the shared executor); a newer task waits for an older one's next
// cancellation check at most.
QThreadPool& previewPool() {
    // The shared band executor first: statics go in reverse order, so the
    // pool (whose destructor waits for running tasks) goes before it.
    BandExecutor::shared();
    static QThreadPool pool;
    // The initializer of a function static runs once, so the limit is set before the first caller
    // gets the pool. With two threads, a new task can sleep out its debounce while a cancelled one
    // is still on its way to its next check.
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    (void)configured;
    return pool;
}

// Output pixels of finished previews come back here when the last QImage
// that shows them goes, so the next preview reuses memory instead of asking
// the system for fresh pages.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
public:
    std::unique_ptr<Rgba8Image> take(int width, int height) {
        std::lock_guard lock(mutex_);
        // Only an exact size match is reused. A recycled image still holds the pixels of its
        // earlier use, so the caller has to overwrite all of them.
        for (auto it = free_.begin(); it != free_.end(); ++it)
            if ((*it)->width() == width && (*it)->height() == height) {
                auto image = std::move(*it);
                free_.erase(it);
                return image;
            }
        return std::make_unique<Rgba8Image>(width, height);
    }
    void give(std::unique_ptr<Rgba8Image> image) {
        std::lock_guard lock(mutex_);
        // At most three images wait here; a fourth is simply freed when the parameter goes out of
        // scope.
        if (free_.size() < 3) free_.push_back(std::move(image));
    }
    // A QImage over the pixels that hands them back to the pool when freed.
    QImage wrap(std::unique_ptr<Rgba8Image> image) {
        // Travels through QImage's cleanup pointer and owns the pixels while any QImage shares
        // them. The pool is held weakly, so an image that outlives it frees its pixels instead of
        // returning them. weak_from_this() needs the pool to be owned by a shared_ptr, as it is in
        // Shared.
        struct Holder {
            std::weak_ptr<BufferPool> pool;
            std::unique_ptr<Rgba8Image> image;
        };
        auto* holder = new Holder{weak_from_this(), std::move(image)};
        Rgba8Image& img = *holder->image;
        return QImage(
            img.row(0), img.width(), img.height(), qsizetype(img.stride()), QImage::Format_RGBA8888,
            [](void* info) {
                // Runs on whichever thread drops the last QImage sharing the pixels, which is why
                // the pool needs its mutex.
                auto* h = static_cast<Holder*>(info);
                if (auto pool = h->pool.lock()) pool->give(std::move(h->image));
                delete h;
            },
            holder);
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Rgba8Image>> free_;
};

} // namespace

// What tasks reach the renderer through. Only touched on the main thread,
// except `pool` (thread-safe); `renderer` is cleared when it goes away.
struct PreviewRenderer::Shared {
    PreviewRenderer* renderer = nullptr;
    std::shared_ptr<BufferPool> pool = std::make_shared<BufferPool>();
    RenderContext context;
};

// The cancellation handle of one request, shared by the main thread, which cancels, and the
// worker, which sleeps on it and polls it. The flag is atomic because the pipeline reads it
// without the mutex.
struct PreviewRenderer::Task {
    std::string id;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;

    void cancel() {
        {
            // Setting the flag under the mutex keeps a sleeper from missing the wake-up between
            // testing the flag and starting to wait.
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }
    // Sleeps `d`; false when cancelled meanwhile.
    bool sleep(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so a task cancelled before it started returns at
        // once, and spurious wake-ups go back to sleep.
        wake.wait_for(lock, d, [&] { return cancelled.load(); });
        return !cancelled;
    }
};

PreviewRenderer::PreviewRenderer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->renderer = this;
}

PreviewRenderer::~PreviewRenderer() {
    // The destructor does not wait for the worker. Clearing the back pointer turns closures that
    // are already queued into no-ops.
    if (task_) task_->cancel();
    shared_->renderer = nullptr;
}

void PreviewRenderer::setDisplayImage(const QImage& image) {
    // Equal images (the same pixels, or both null) notify nobody.
    if (displayImage_.cacheKey() == image.cacheKey() || (displayImage_.isNull() && image.isNull())) return;
    displayImage_ = image;
    emit displayImageChanged();
}

void PreviewRenderer::setTask(std::shared_ptr<Task> task) {
    if (task_ == task) return;
    task_ = std::move(task);
}

QImage PreviewRenderer::cachedImage(const QImage& source) const {
    // The optionals are empty until something is stored, and an empty optional never equals a
    // value, so the first lookup misses and yields a null image.
    if (cachedGeneration_ == source.cacheKey() && cachedSourceSize_ == source.size() && !cachedDownscaled_.isNull())
        return cachedDownscaled_;
    return {};
}

void PreviewRenderer::storeCache(const QImage& downscaled, const QImage& source) {
    cachedDownscaled_ = downscaled;
    cachedGeneration_ = source.cacheKey();
    cachedSourceSize_ = source.size();
}

void PreviewRenderer::clearCache() {
    if (cachedDownscaled_.isNull() && !cachedGeneration_ && !cachedSourceSize_) return;
    cachedDownscaled_ = QImage();
    cachedGeneration_.reset();
    cachedSourceSize_.reset();
}

void PreviewRenderer::reset() {
    log::debug(kPreviewRendererCategory, std::string("reset — task was ") + (task_ ? "active" : "nil"));
    // Cancel before letting go of the task: a publish already queued checks this flag, and would
    // otherwise bring the old preview back after the reset.
    if (task_) task_->cancel();
    setTask(nullptr);
    clearCache();
    setDisplayImage(QImage());
}

void PreviewRenderer::requestRender(const QImage& source, const LevelsState& levels, const EffectsState& effects) {
    auto task = std::make_shared<Task>();
    task->id = Uuid::random().toString().substr(0, 6);
    const std::string& id = task->id;
    log::debug(kPreviewRendererCategory, "preview[" + id + "] enter lvl=" + (levels.isModified() ? "true" : "false") +
                              " fx=" + (effects.hasActiveAmount() ? "true" : "false") +
                              " bm=" + formatDouble(effects.blackMist));
    // This comes before the early exits below, so clearing the preview also stops an older render
    // from publishing over it.
    if (task_) {
        task_->cancel();
        log::debug(kPreviewRendererCategory, "preview[" + id + "] cancelled previous task");
    }
    if (source.isNull()) {
        log::debug(kPreviewRendererCategory, "preview[" + id + "] no source, displayImage=nil");
        setDisplayImage(QImage());
        return;
    }
    if (!preview::hasEdits(levels, effects)) {
        log::debug(kPreviewRendererCategory, "preview[" + id + "] no edits, displayImage=nil");
        setDisplayImage(QImage());
        return;
    }
    // Looked up here because the cache fields belong to the main thread; the worker receives the
    // hit, or a null image, by value.
    const QImage cachedHit = cachedImage(source);
    setTask(task);

    std::weak_ptr<Shared> weakShared = shared_;
    std::shared_ptr<Shared> shared = shared_; // the pool and context outlive the renderer while the task runs
    const auto debounce = debounce_;
    // Posts to the application object instead of the renderer, which may be gone by then. Closures
    // from one task run in the order posted, so the cache is filled before the preview is
    // published.
    auto onMain = [](std::function<void()> fn) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    };
    // Captures by value: the edit states are copied although they arrive as references, and the
    // source QImage shares its pixels, keeping them alive for the task.
    previewPool().start([=]() {
        QThread::currentThread()->setPriority(QThread::HighestPriority);
        // Taken before the debounce, so the logged time includes the sleep and any downscale as
        // well as the pipeline.
        const auto start = std::chrono::steady_clock::now();
        auto finished = [=] {
            onMain([=] {
                if (auto s = weakShared.lock(); s && s->renderer) ++s->renderer->completedRenders_;
            });
        };
        if (!task->sleep(debounce)) return;

        QImage base = cachedHit;
        if (base.isNull()) {
            QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
            // The view only points into `rgba`, which therefore has to stay alive until the
            // downscale is done.
            Rgba8View view{rgba.constBits(), rgba.width(), rgba.height(), qsizetype(rgba.bytesPerLine())};
            auto small = preview::downscaledForPreview(view);
            if (small) {
                base = shared->pool->wrap(std::make_unique<Rgba8Image>(std::move(*small)));
            } else {
                // Without a smaller copy, the converted source itself becomes the base and is
                // cached like one.
                base = rgba;
            }
            if (task->cancelled) return;
            log::debug(kPreviewRendererCategory, "preview[" + task->id + "] downscaled " + sizeText(source.width(), source.height()) +
                                      " -> " + sizeText(base.width(), base.height()));
            // Cancellation is not checked here, since the copy stays valid for its source whatever
            // the edit: moving a slider again can reuse it, and another source fails the key test.
            onMain([=] {
                auto s = weakShared.lock();
                if (!s || !s->renderer) return;
                ++s->renderer->downscaleCount_;
                s->renderer->storeCache(base, source);
            });
        }

        // Render into recycled pixels; the QImage hands them back when freed.
        auto out = shared->pool->take(base.width(), base.height());
        // Shares ownership of the pixels that `view` points at, so they can be held for as long as
        // the pipeline needs them.
        auto keep = std::make_shared<QImage>(base);
        Rgba8View view{base.constBits(), base.width(), base.height(), qsizetype(base.bytesPerLine())};
        const bool ok = preview::renderPreviewPipeline(view, keep, levels, effects, &task->cancelled,
                                                       shared->context, out->mutableView());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        log::debug(kPreviewRendererCategory, "preview[" + task->id + "] render=" + std::to_string(ms.count()) +
                                  "ms result=" + (ok ? "ok" : "nil") + " base=" + sizeText(base.width(), base.height()));
        // Counted before the checks below, so cancelled and failed renders that got through the
        // pipeline are included, while those stopped earlier are not.
        finished();
        // Tested before `ok`, so that a failure of a cancelled render is not logged as an error.
        if (task->cancelled) {
            shared->pool->give(std::move(out));
            return;
        }
        if (!ok) {
            shared->pool->give(std::move(out));
            log::error(kPreviewRendererCategory, "preview[" + task->id + "] pipeline returned nil — keeping previous preview");
            return;
        }
        QImage result = shared->pool->wrap(std::move(out));
        onMain([=] {
            auto s = weakShared.lock();
            // The flag is read again because a newer request may have cancelled this task after
            // the closure was queued. Requests run on this same thread, so it cannot change
            // between the test and the publish.
            if (task->cancelled || !s || !s->renderer) return;
            s->renderer->setDisplayImage(result);
        });
    });
}

} // namespace zarid
