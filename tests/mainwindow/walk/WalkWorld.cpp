/*
 * Fakes the batch renderer with renders that stop at two waits, and builds and tears down one main
 * window with its owners around them. A pool thread enters render(), parks until a release or an
 * open gate lets it through, writes the source bytes plus a tag, and then stops in beforeInstall()
 * on the same thread until its serial is let go. The walk drives those waits with release() and
 * install() and collects finished renders with take(). One mutex guards the gate's state and one
 * condition variable wakes both waits, while a thread-local carries the render from the first wait
 * to the second.
 */
#include "mainwindow/walk/WalkWorld.hpp"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "mainwindow/MainViewServices.hpp"

namespace zarid::walk {

namespace {
constexpr std::string_view kUidTag = "#ZWU";
} // namespace

std::string uidTag(std::uint64_t uid) { return std::string(kUidTag) + std::to_string(uid) + ";"; }

// Searches from the end, so the last tag wins: bytes ending in "#ZWU3;#ZWU12;" give 12, the copy's
// own number. A render's "#ZWW" trailer does not match. A tag with no digit after it gives
// nullopt.
std::optional<std::uint64_t> uidOf(const std::string& bytes) {
    const auto at = bytes.rfind(kUidTag);
    if (at == std::string::npos) return std::nullopt;
    std::uint64_t uid = 0;
    std::size_t i = at + kUidTag.size();
    if (i >= bytes.size() || bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) uid = uid * 10 + std::uint64_t(bytes[i] - '0');
    return uid;
}

// An unopenable file gives nullopt, while an empty one gives an empty string.
std::optional<std::string> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the state is tested matters: buffered bytes may reach the disk only here, and
    // a failed flush shows in the stream's state.
    out.close();
    return static_cast<bool>(out);
}

// ---- The gate ----

namespace {
// The render a pool thread ran last, until its install hook takes it.
thread_local std::optional<RenderEvent> lastRender;
} // namespace

bool RenderGate::render(const fs::path& source, const fs::path& destination, const PendingEdit& edit) {
    // A render reads its photo as it starts and then takes its time: what
    // happens to the file meanwhile does not change what it read.
    const auto bytes = readBytes(source);
    RenderEvent event{0, source, destination, edit.levels.exposure, bytes ? uidOf(*bytes) : std::nullopt, {}};
    {
        std::unique_lock lock(mutex_);
        // Numbered under the lock, after the read, so serials follow the order in which renders
        // reach the gate.
        event.serial = ++serials_;
        event.tag = "#ZWW" + std::to_string(event.serial) + ";";
        ++parked_;
        starting_.emplace(event.serial, event);
        wake_.notify_all();
        // release() wakes every parked thread, but each unit of budget lets one through. With
        // three parked and a budget of 2, two pass and the third finds 0 and sleeps again. An open
        // gate spends no budget.
        wake_.wait(lock, [this] { return open_ || budget_ > 0; });
        if (!open_) --budget_;
        --parked_;
        starting_.erase(event.serial);
    }
    // Pool threads are reused. Without this reset, a render that fails below would leave an
    // earlier render's event for beforeInstall() to wait on.
    lastRender.reset();
    // An unreadable source is reported only after the wait, so a failing render also parks and
    // uses up its release.
    if (!bytes) return false;
    if (!writeBytes(destination, *bytes + event.tag)) return false;
    lastRender = event;
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    return true;
}

void RenderGate::beforeInstall() {
    if (!lastRender) return;
    // Taking the event out empties the thread-local, so a second call on this thread without a new
    // render returns at once.
    const RenderEvent event = *std::exchange(lastRender, std::nullopt);
    std::unique_lock lock(mutex_);
    installing_.emplace(event.serial, event);
    wake_.notify_all();
    wake_.wait(lock, [&] { return open_ || letInstall_.count(event.serial) > 0; });
    // Both entries go under one lock, which keeps the subtraction in waiting() right.
    letInstall_.erase(event.serial);
    installing_.erase(event.serial);
}

int RenderGate::parked() const {
    std::lock_guard lock(mutex_);
    return parked_;
}

int RenderGate::waiting() const {
    std::lock_guard lock(mutex_);
    // A render let go by install() stays in installing_ until its thread wakes, so it is
    // subtracted: 1 parked, 2 installing and 1 of them let go give 2.
    return parked_ + int(installing_.size()) - int(letInstall_.size());
}

std::vector<RenderEvent> RenderGate::started() const {
    std::lock_guard lock(mutex_);
    std::vector<RenderEvent> out;
    for (const auto& [serial, e] : starting_) out.push_back(e);
    return out;
}

std::vector<RenderEvent> RenderGate::awaitingInstall() const {
    std::lock_guard lock(mutex_);
    std::vector<RenderEvent> out;
    for (const auto& [serial, e] : installing_)
        if (!letInstall_.count(serial)) out.push_back(e);
    // In the order of the files, not of the threads that happened to come first.
    std::sort(out.begin(), out.end(), [](const RenderEvent& a, const RenderEvent& b) { return a.destination < b.destination; });
    return out;
}

bool RenderGate::install(std::uint64_t serial) {
    std::lock_guard lock(mutex_);
    // Refusing unknown serials keeps letInstall_ a subset of installing_. Letting the same serial
    // go twice counts once, as it is a set.
    if (!installing_.count(serial)) return false;
    letInstall_.insert(serial);
    wake_.notify_all();
    return true;
}

int RenderGate::release(int count) {
    std::lock_guard lock(mutex_);
    // Only renders not yet covered by unspent budget can be released: with 3 parked and a budget
    // of 1, release(5) adds 2 and returns 2. A negative count gives 0.
    const int n = std::max(0, std::min(count, parked_ - budget_));
    budget_ += n;
    wake_.notify_all();
    return n;
}

int RenderGate::unclaimed() const {
    std::lock_guard lock(mutex_);
    return budget_;
}

void RenderGate::setOpen(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    // Renders that passed an open gate left the budget unspent; kept, it would let later renders
    // through a closed gate.
    if (!open) budget_ = 0;
    wake_.notify_all();
}

std::vector<RenderEvent> RenderGate::take() {
    std::lock_guard lock(mutex_);
    std::vector<RenderEvent> done, kept;
    // A render still held at the install hook stays in events_ for a later call.
    for (auto& e : events_) (installing_.count(e.serial) ? kept : done).push_back(std::move(e));
    events_ = std::move(kept);
    // In the order of the files, not of the threads that happened to finish first.
    std::sort(done.begin(), done.end(),
              [](const RenderEvent& a, const RenderEvent& b) { return a.destination < b.destination; });
    return done;
}

// ---- One window ----

World::World(const WorldSetup& setup) {
    settings = std::make_unique<QSettings>(QString::fromStdString(setup.settingsFile.string()), QSettings::IniFormat);
    PhotoLibrary::Options libraryOptions;
    libraryOptions.scheduler = clock;
    libraryOptions.aspectRatio = [](const fs::path&) -> std::optional<double> { return 1.5; };
    libraryOptions.trash = [trash = setup.trash](const fs::path& file, std::string& error) {
        std::error_code ec;
        // The name is a hash of the full path, so photos of the same name from two folders do not
        // collide in the trash. A rename cannot cross file systems, so the trash must share one
        // with the sources.
        fs::rename(file, trash / (std::to_string(std::hash<std::string>()(file.string())) + file.extension().string()), ec);
        if (ec) error = ec.message();
        return !ec;
    };
    library = std::make_unique<PhotoLibrary>(libraryOptions);
    LibrarySources::Options sourceOptions;
    sourceOptions.settings = settings.get();
    sourceOptions.readers.image = [](const fs::path&) -> std::optional<double> { return 1.5; };
    sourceOptions.trash = libraryOptions.trash;
    sources = new LibrarySources(*library, sourceOptions);
    for (const auto& folder : setup.sources) sources->addSource(folder, false);

    document = std::make_unique<ImageDocument>();
    session = std::make_unique<EditorSession>();
    session->setDocument(document.get());
    session->setSettings(settings.get());
    layout = std::make_unique<LibraryLayoutSettings>(settings.get());
    photos = std::make_unique<PhotoOperations>(*sources);
    preview = std::make_unique<PreviewPanelViewModel>(*library, *photos);
    preview->setActive(false);

    MainView::Services s = test::servicesOf(
        {*library, *document, *session, *layout, *settings, *setup.clipboard, *photos, clock});
    s.analytics = [](const QString&, const QJsonObject&) {};
    s.sources = sources;
    // The callbacks below hold shared ownership, so the gate outlives the setup for as long as one
    // of them exists.
    std::shared_ptr<RenderGate> gate = setup.gate;
    s.batchOptions.renderer = [gate](const fs::path& source, const fs::path& destination, const PendingEdit& edit) {
        return gate->render(source, destination, edit);
    };
    // The moment between a render's last check and its install.
    s.batchOptions.checkpoint = [gate](BatchApplyRunner::Checkpoint point, const std::string&) {
        if (point == BatchApplyRunner::Checkpoint::installing) gate->beforeInstall();
    };
    // Three renders at once on every machine, whatever its memory.
    s.batchOptions.installedMemory = std::uint64_t(16) << 30;
    s.batchOptions.monitor = setup.monitor;
    s.batchOptions.availableBytes = [](const fs::path&) -> std::optional<std::int64_t> { return std::int64_t(1) << 40; };
    s.batchOptions.invalidateThumbnail = [](const fs::path&) {};
    s.splitOptions.scheduler = splitClock;
    // The split's disk work stays on the calling thread, so splitClock alone decides when it moves
    // on.
    s.splitOptions.diskWorkOffThread = false;
    view = std::make_unique<MainView>(std::move(s));
    BatchApplyRunner* runner = view->batchApply()->runner();
    // The view is the connection's context object, so the connection ends with it.
    QObject::connect(runner, &BatchApplyRunner::phaseChanged, view.get(), [this, runner] {
        if (runner->phase() == BatchApplyRunner::Phase::running && runner->activeSourceFolder())
            startedApplies.push_back(*runner->activeSourceFolder());
        if (runner->phase() == BatchApplyRunner::Phase::finished && !runner->lastSourceFolder().isEmpty())
            finishedApplies.push_back(fs::path(runner->lastSourceFolder().toStdString()));
    });
}

World::~World() {
    // Gone without a flush: the window, the editor, the library and its store
    // (whose pending save is dropped), in the application's order.
    view.reset();
    // The order follows who points at whom: the session was given the document, and photos and the
    // preview refer to the library or its sources.
    preview.reset();
    session.reset();
    document.reset();
    photos.reset();
    layout.reset();
    library.reset();
    settings.reset();
}

} // namespace zarid::walk
