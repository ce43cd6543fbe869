#pragma once
// Renders the editor's preview while the user moves sliders: the light and
// effects chains on a copy of the canvas's source whose short side is at most
// 1500 pixels. Requests are debounced by 30 ms, each new one cancels the one
// before, and only the newest can publish `displayImage`. The downscaled copy
// is cached per source; the cache is keyed by the source's generation (its
// QImage cache key, which changes whenever the pixels change and is never
// reused), not by where the image lives in memory.
#include <QImage>
#include <QObject>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>

#include "edit/EffectsState.hpp"
#include "edit/LevelsState.hpp"

namespace zarid {

class PreviewRenderer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage displayImage READ displayImage NOTIFY displayImageChanged)
    Q_PROPERTY(bool hasDisplayImage READ hasDisplayImage NOTIFY displayImageChanged)

public:
    explicit PreviewRenderer(QObject* parent = nullptr);
    ~PreviewRenderer() override;

    // The last published preview (null when there is none), in
    // QImage::Format_RGBA8888, sRGB.
    QImage displayImage() const { return displayImage_; }
    bool hasDisplayImage() const { return !displayImage_.isNull(); }

    // The cached downscaled copy and the generation and size of the source it
    // was made from.
    QImage cachedDownscaled() const { return cachedDownscaled_; }
    std::optional<qint64> cachedSourceGeneration() const { return cachedGeneration_; }
    std::optional<QSize> cachedSourceSize() const { return cachedSourceSize_; }
    bool hasTask() const { return task_ != nullptr; }

    // Starts a render of `source` with the edit, or clears the preview when
    // there is no source or nothing is edited. Main thread.
    void requestRender(const QImage& source, const LevelsState& levels, const EffectsState& effects);
    // Cancels the running task and empties every property.
    Q_INVOKABLE void reset();
    // Forgets the cached downscaled copy; the preview and the task stay.
    Q_INVOKABLE void clearCache();

    // The cached copy when it belongs to `source`.
    QImage cachedImage(const QImage& source) const;
    void storeCache(const QImage& downscaled, const QImage& source);

    // The debounce before a render starts (30 ms; tests may change it).
    void setDebounce(std::chrono::milliseconds debounce) { debounce_ = debounce; }
    // Renders that reached the end of their task (published or not), and
    // downscales made; for tests and diagnostics.
    int completedRenders() const { return completedRenders_; }
    int downscaleCount() const { return downscaleCount_; }

signals:
    void displayImageChanged();

private:
    struct Task;
    struct Shared;
    void setDisplayImage(const QImage& image);
    void setTask(std::shared_ptr<Task> task);

    QImage displayImage_;
    QImage cachedDownscaled_;
    std::optional<qint64> cachedGeneration_;
    std::optional<QSize> cachedSourceSize_;
    std::shared_ptr<Task> task_;
    std::shared_ptr<Shared> shared_; // what tasks reach the renderer through
    std::chrono::milliseconds debounce_{30};
    int completedRenders_ = 0;
    int downscaleCount_ = 0;
};

} // namespace zarid
