#pragma once
// The edited copy of the open photo that slot 1 of a social template shows
// while the editor's templates panel is active. The five change handlers
// (mode, panel, document file, decoded photo, edit state) start a render or
// clear the image; a generation counter and the document's file decide
// whether a finished render is still wanted.
//
// One render runs at a time and the latest request waits behind it: a newer
// request replaces the waiting one and tells the running render to stop, so
// a slider drag runs at most two renders and publishes the last edit.
// Renders run on the thread pool; everything else on the main thread.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "edit/EditState.hpp"
#include "edit/PendingEdit.hpp"
#include "editor/InspectorPanel.hpp"
#include "mainwindow/handlers/ViewMode.hpp"

namespace zarid {
struct Rgba8Image;
}

namespace zarid::mainwindow {

class SlotOneHost {
public:
    virtual ~SlotOneHost() = default;
    virtual ViewMode viewMode() const = 0;
    virtual InspectorPanel activePanel() const = 0;
    virtual const EditState& editState() const = 0;
    // The document's decoded photo (null without one) and its file.
    virtual std::shared_ptr<const Rgba8Image> documentImage() const = 0;
    virtual QUrl documentFileURL() const = 0;
};

class SlotOneRender : public QObject {
    Q_OBJECT

public:
    // Renders the edit over the photo; nothing when it fails or when
    // `cancelled` was set (it may be checked at any point). Any thread.
    using Renderer = std::function<std::optional<QImage>(std::shared_ptr<const Rgba8Image> photo, const PendingEdit& edit,
                                                         const std::atomic<bool>& cancelled)>;

    explicit SlotOneRender(SlotOneHost& host, QObject* parent = nullptr);
    SlotOneRender(SlotOneHost& host, Renderer renderer, QObject* parent = nullptr);
    // Waits for a running render; its result is dropped.
    ~SlotOneRender() override;

    const std::optional<QImage>& image() const { return image_; }
    std::int64_t generation() const { return generation_; }
    // Renders started and not yet back (0 or 1), and whether one waits.
    int inFlight() const { return running_ ? 1 : 0; }
    bool hasWaitingRender() const { return waiting_.has_value(); }
    // Renders started so far, for diagnostics.
    std::uint64_t rendersStarted() const { return started_; }

    // The change handlers.
    void viewModeChanged() { refresh(); }
    void activePanelChanged() { refresh(); }
    void documentFileChanged() { invalidate(); }
    void documentImageChanged() { refresh(); }
    void editStateChanged() { refresh(); }

    void refresh();
    void invalidate();

    // The full-size render of the edit, in sRGB.
    static std::optional<QImage> renderEdited(std::shared_ptr<const Rgba8Image> photo, const PendingEdit& edit,
                                              const std::atomic<bool>& cancelled);

signals:
    void imageChanged();

private:
    struct Job {
        std::shared_ptr<const Rgba8Image> photo;
        PendingEdit edit;
        QUrl fileURL;
        std::int64_t generation = 0;
    };
    struct Running;

    void setImage(std::optional<QImage> image);
    void start(Job job);
    void finished(const Job& job, std::optional<QImage> result);
    void dropWork();

    SlotOneHost& host_;
    Renderer renderer_;
    std::optional<QImage> image_;
    std::int64_t generation_ = 0;
    std::shared_ptr<Running> running_;
    std::optional<Job> waiting_;
    std::uint64_t started_ = 0;
};

} // namespace zarid::mainwindow
