#pragma once
// What the folder walk runs the main window in: a renderer whose renders wait
// at a gate until the walk lets them go (so a run can be stopped or killed
// between any two files, the same way on every machine), and one incarnation
// of the window's owners over the walk's folders. Dropping a World is the
// walk's "kill": nothing is flushed on the way out.
#include <QSettings>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apply/BatchApplyRunner.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/LibraryLayoutSettings.hpp"
#include "library/views/PreviewPanelViewModel.hpp"
#include "mainwindow/MainView.hpp"
#include "platform/FileClipboard.hpp"
#include "platform/MemoryPressureMonitor.hpp"

namespace zarid::walk {

namespace fs = std::filesystem;

// Every photo of the walk is a camera sample with a trailer after its last
// byte: "#ZWU<n>;" names the photo (a copy gets a tag of its own appended),
// "#ZWW<n>;" marks one write of the fake renderer. Decoders stop at the
// image's end marker and never see it.
std::string uidTag(std::uint64_t uid);
std::optional<std::uint64_t> uidOf(const std::string& bytes);
std::optional<std::string> readBytes(const fs::path& file);
bool writeBytes(const fs::path& file, const std::string& bytes);

// One render of the fake renderer: started (parked at the gate), or done.
struct RenderEvent {
    std::uint64_t serial = 0; // in the order the renders started
    fs::path source;
    fs::path destination;
    double exposure = 0;
    std::optional<std::uint64_t> sourceUid; // the photo it read
    std::string tag;                        // what it appended
};

class RenderGate {
public:
    // The batch runner's renderer, on its pool threads: reads the source,
    // waits until let go, then writes the bytes it read and a tag of its own
    // to the destination.
    bool render(const fs::path& source, const fs::path& destination, const PendingEdit& edit);
    // The runner's hook on a render thread at the moment between a render's
    // last check and its install: the render waits there until the walk lets
    // it go by its serial, so a step can act in that moment. A hook that
    // fires on a thread whose render did not reach the renderer goes on.
    void beforeInstall();

    // Renders waiting to be let go at the first gate.
    int parked() const;
    // Renders waiting at either gate.
    int waiting() const;
    // The renders waiting at the first gate, and those waiting to install.
    std::vector<RenderEvent> started() const;
    std::vector<RenderEvent> awaitingInstall() const;
    // Lets up to `count` waiting renders go on; returns how many.
    int release(int count);
    // Lets the render `serial` install; false when it does not wait.
    bool install(std::uint64_t serial);
    int unclaimed() const;
    // While open every render goes on at once (a window that is going away).
    void setOpen(bool open);
    // The renders that wrote their file and wait at no gate.
    std::vector<RenderEvent> take();

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int parked_ = 0;
    int budget_ = 0;
    bool open_ = false;
    std::uint64_t serials_ = 0;
    std::map<std::uint64_t, RenderEvent> starting_;  // at the first gate
    std::map<std::uint64_t, RenderEvent> installing_; // at the install hook
    std::set<std::uint64_t> letInstall_;
    std::vector<RenderEvent> events_;
};

struct WorldSetup {
    fs::path settingsFile;
    fs::path trash; // where deleted photos and folders go
    std::vector<fs::path> sources;
    platform::FileClipboard* clipboard = nullptr;
    std::shared_ptr<RenderGate> gate;
    MemoryPressureMonitor* monitor = nullptr;
};

class World {
public:
    explicit World(const WorldSetup& setup);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The debounced sidecar saves, the end of a load and the toasts run on
    // `clock`; the split runs on `splitClock`, one step at a time.
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<test::ManualScheduler> splitClock = std::make_shared<test::ManualScheduler>();
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<PhotoLibrary> library;
    LibrarySources* sources = nullptr; // owned by the library
    std::unique_ptr<ImageDocument> document;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<LibraryLayoutSettings> layout;
    std::unique_ptr<PhotoOperations> photos;
    // The library's preview panel: its stars, flag and inline rename (its
    // picture is never decoded).
    std::unique_ptr<PreviewPanelViewModel> preview;
    std::unique_ptr<MainView> view;
    // The source folders of the applies that started and that came to their
    // end, in order.
    std::vector<fs::path> startedApplies;
    std::vector<fs::path> finishedApplies;
};

} // namespace zarid::walk
