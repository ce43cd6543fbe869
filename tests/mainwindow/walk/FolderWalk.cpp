#include "mainwindow/walk/FolderWalk.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "library/FolderCovering.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/services/RatingStore.hpp"
#include "library/services/SplitRunner.hpp"
#include "mainwindow/walk/WalkWorld.hpp"

namespace zarid::walk {

namespace {

using namespace std::chrono_literals;
using Phase = BatchApplyRunner::Phase;

struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Small photos of three cameras and several sizes and capture dates.
constexpr const char* kSamples[] = {
    "fujifilm/X-T50-Clarity-5.JPG",      "fujifilm/X-S10-Clarity-5.JPG", "fujifilm/X-E2S-Automodus.JPG",
    "ricoh-pentax/exiv2-bug884a_Pentax_istDL.jpg", "fujifilm/X-T50-CC-off-weak.JPG", "fujifilm/X-S10-FS-CLASSIC_NEG.JPG",
};

// ---- The model ----

struct Photo {
    std::uint64_t uid = 0;
    fs::path path;
    int sample = 0;
    std::string trailer;   // what follows the sample's bytes
    bool output = false;   // written by an export, not one of the walk's photos
    std::int64_t rating = 0;
    std::optional<ImageFlag> flag;
    std::optional<double> edit; // the pending edit's exposure
    std::uint64_t version = 0;  // a new one with every change of the edit
    std::set<std::uint64_t> overwritten; // edit versions written into the file itself
    std::uint64_t lastWrite = 0;          // the edit version its file holds (0: none)
    // A second name another program gave the file of this photo: the bytes
    // carry that photo's tag (the two are told apart by their names).
    std::optional<std::uint64_t> linkOf;
    // Counts what another program did to the file that changes how it is
    // known (a new time, a new inode): an apply's plan knows it as it was.
    std::uint64_t epoch = 0;
};

// A pending edit as a run found it when it started.
struct Pending {
    std::uint64_t uid = 0;
    std::uint64_t version = 0;
    double exposure = 0;
    std::string name; // the photo's name then
    std::uint64_t epoch = 0; // the photo's file as the run knew it
};

// A line of the plan an apply records before it writes: the photo, its name
// and its edit then, as it knew the file, and the bytes the file held.
struct PlanLine {
    std::uint64_t uid = 0;
    std::string name;
    std::uint64_t version = 0;
    std::uint64_t epoch = 0;
    std::string content;
};

// A write as the log records it: the edit's version and the bytes of the
// file that holds it.
struct Write {
    std::uint64_t version = 0;
    std::string content;
};

// What the sidecar keeps under the name of a photo that another program
// took away or renamed: the photo's entries as they were (and which edit).
struct Orphan {
    ImageRating rating;
    std::optional<double> edit;
    std::uint64_t uid = 0;
    std::uint64_t version = 0;
};

// An apply of one folder from its confirmation until its record goes (its
// end, or Discard), across stops of the window and resumes.
struct Episode {
    int id = 0;
    ApplyMode mode;                            // the latest run's
    std::map<std::uint64_t, Pending> planned;  // the latest run's edits, by photo
    std::set<std::pair<std::uint64_t, std::uint64_t>> written;     // (uid, version)
    std::set<std::pair<std::uint64_t, std::uint64_t>> overwritten; // of those, into the photo itself
    // The plan's lines: the first run's, and those a resume adds for a photo
    // it does not know by its file as it is now. The writes, by the photo
    // and the file as the run that wrote it knew it: the edit's version.
    std::vector<PlanLine> plan;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Write> writtenFrom;
    // The names the progress log records the writes under (the photo's name
    // when it was read), with the edit: (name, version).
    std::set<std::pair<std::string, std::uint64_t>> logged, loggedOver;
    // Planned photos another program touched, moved away and back, or whose
    // name took other entries since: the run may prove them or leave them.
    std::set<std::uint64_t> disturbed;
    // The folder's sidecar from before the apply (its record left out), and
    // the entries it holds by name as the model had them then.
    std::optional<DirectoryMetadata> before;
    std::map<std::string, Orphan> entriesBefore;
    bool wrote(std::uint64_t uid) const {
        return std::any_of(written.begin(), written.end(), [uid](const auto& w) { return w.first == uid; });
    }
};

// Ratings another program wrote into the open folder's sidecar, which the
// store takes in at its next save: what the entries were then and what the
// other program made of them.
struct OutsideWrite {
    fs::path folder;
    std::map<std::string, ImageRating> base, theirs;
};

// What a step may do to where the photos are.
struct Motion {
    enum class Kind { none, rename, move, copy, split, remove };
    Kind kind = Kind::none;
    std::set<std::uint64_t> uids;
    fs::path folder;       // where moves and copies go, the folder split
    std::string newName;   // a rename that succeeds
    // Copies made through a link another program put under a photo's name:
    // the bytes of the file it points to.
    std::vector<std::string> throughLinks;
};

// A render as it started: the photo it read and that photo's edit then.
struct Start {
    std::uint64_t uid = 0;
    std::uint64_t version = 0;
    std::optional<double> edit;
};

// A symbolic link another program put under a photo's name, to a file
// outside the walk's folders.
struct Symlink {
    fs::path target;
    std::string bytes;
};

// Entries of one folder's sidecar, by file name, as the walk compares them.
struct Entries {
    std::map<std::string, ImageRating> ratings; // no empty ones
    std::map<std::string, double> edits;        // exposures
    bool batch = false;
};

std::string flagText(const std::optional<ImageFlag>& flag) { return flag ? imageFlagText(*flag) : "-"; }

// ---- The walk ----

class Walk {
public:
    explicit Walk(const WalkOptions& options) : options_(options), rng_(options.seed) {}

    WalkReport run();

private:
    // ---- Set-up, kill and waiting ----
    void makeFolders();
    void build();
    void killWindow();
    void settle();
    template <class Done>
    void waitUntil(Done done, const char* what, int ms = 20000);
    void waitForDecode();

    // ---- Views of the window ----
    MainView& view() const { return *world_->view; }
    PhotoLibrary& library() const { return *world_->library; }
    RatingStore& store() const { return *library().ratingStore(); }
    BatchApplyRunner& runner() const { return *view().batchApply()->runner(); }
    mainwindow::ViewMode mode() const { return view().viewMode(); }
    const mainwindow::DialogState& dialogState() const { return view().dialogs()->state(); }
    std::string dialogRow() const { return view().dialogs()->host().dialogRow().toStdString(); }
    bool applyActive() const { return runner().phase() == Phase::running || runner().phase() == Phase::cancelling; }
    bool key(int k, int modifiers = 0) { return view().handleKey(k, modifiers, false, false); }

    // ---- Choosing ----
    int pick(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % std::uint64_t(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T>
    const T& pickOf(const std::vector<T>& items) { return items[std::size_t(pick(int(items.size())))]; }
    void step(int index);
    void note(const std::string& text);
    [[noreturn]] void fail(const std::string& what) const { throw Broken(what); }
    std::string rel(const fs::path& p) const;

    // ---- Steps ----
    Motion openFolder();
    Motion selectPhoto();
    Motion selectSeveral();
    Motion openEditor();
    Motion changeMode();
    Motion escape();
    Motion stepPhoto();
    Motion changeValue();
    Motion undoOrRedo(bool redo);
    Motion rateOrFlag();
    Motion rateInPreview();
    Motion rename();
    Motion copyEdits();
    Motion pasteEdits();
    Motion copyFiles();
    Motion pasteFiles();
    Motion moveOrCopyTo(bool move);
    Motion duplicate();
    Motion splitByDate();
    Motion startApply();
    Motion answerApplyChoice(TwoOptionDialogModel* dialog, const std::function<ApplyMode()>& chosen);
    Motion answerApplyDialog();
    Motion answerCollision();
    Motion answerResume();
    Motion answerSplitRecovery();
    Motion answerAlert();
    Motion letRendersGo();
    Motion stopApply();
    Motion timePasses();
    Motion kill();
    Motion toggleOverlay();
    Motion resetAll();
    Motion deletePhotos();
    Motion answerConfirmation();
    Motion deleteBehindTheWindow();
    Motion renameBehindTheWindow();
    Motion replaceBehindTheWindow();
    Motion writeSidecarBehindTheWindow();
    // What other programs do to a photo of a waiting or running apply: a
    // new modification time, or a move to another place and back (a new
    // inode, the same bytes and time).
    Motion touchBehindTheWindow();
    Motion moveAwayAndBack();
    Motion symlinkUnderPendingName();
    Motion hardLinkUnderPendingName();
    // Photos an apply planned in folders the window does not show.
    std::vector<std::uint64_t> plannedOutOfSight() const;
    Motion restoreOldSidecar();
    // At the moment between a render's last check and its install.
    Motion letInstallsGo();
    Motion touchAtInstall();
    Motion moveAwayAndBackAtInstall();
    Motion replaceAtInstall();
    Motion pasteEditsWhilePhotoWaits();
    // Photos whose render waits to install, as the model knows them.
    std::vector<std::uint64_t> photosAwaitingInstall() const;
    void touch(Photo& p);
    void moveAndBack(Photo& p);
    void replace(std::uint64_t uid);
    void disturb(const Photo& p);
    void dropLinksOutsideApplies();
    // The photo of the walk whose name `path` is when it is a second name
    // of another's file (after the step's own rename).
    Photo* linkAt(const fs::path& path, const Motion& motion);
    bool hasSecondName(std::uint64_t uid) const;
    // The file `f` is among what a step moves or copies: the photo under the
    // name (a second name's file is another photo's), or for a copy the file
    // a link there points to.
    void takeAlong(Motion& m, const fs::path& f);
    // Runs the split on the screen: `steps` of its steps, then to its end
    // (and Done) unless the window is killed on the way.
    Motion driveSplit(const fs::path& folder, int steps, bool stop, bool killOnTheWay);

    // ---- The model ----
    Photo* photoAt(const fs::path& path);
    Photo& photo(std::uint64_t uid);
    std::vector<fs::path> photoFolders() const;
    std::string contentOf(const Photo& p) const { return samples_[std::size_t(p.sample)] + p.trailer; }
    void setEdit(Photo& p, std::optional<double> exposure);
    double nextExposure();
    void startRun(const fs::path& folder, const ApplyMode& mode);
    void clearWritten(const fs::path& folder, const Episode& episode, bool onDiscard);
    void editsFollowTheirPhotos(const fs::path& folder, const Episode& episode);
    void followEditor();
    void takeStarts();
    // startedAtKill: the renders not seen starting began while the window
    // went, when no step changed an edit: with the edits of that moment.
    void takeRenders(bool startedAtKill = false);
    void takeFinishedApplies();
    // Whether an apply of `folder` started since the last look.
    bool applyStarted(const fs::path& folder);
    Entries expectedEntries(const fs::path& folder) const;
    // A photo came to `path` through the window: it takes none of the entries
    // left under the name.
    void arrived(const fs::path& path);
    bool awaitsSplitRecovery(const fs::path& folder) const;
    // An apply of the folder runs or its interrupted one waits: no photo may
    // leave it or arrive in it through the window, nor may it be split.
    bool held(const fs::path& folder) const { return episodes_.count(folder) > 0; }
    // The window refused a move, copy or split that involves `held`: its
    // alert shows (and is dismissed).
    void expectRefusal(const std::vector<fs::path>& held);
    bool refusalShows() const;
    // Photos of the walk in folders that are not open, for another program.
    std::vector<std::uint64_t> photosBehindTheWindow() const;
    // A photo came under `path` behind the window's back: the entries the
    // sidecar holds under the name are its own now (it takes an orphan's).
    void takeEntriesUnder(Photo& p);
    // The photo's entries stay under its name when another program takes it
    // away or renames it.
    void leaveOrphan(const Photo& p);
    void forget(std::uint64_t uid);
    // Photos may leave these folders (checked in order, up to the first that
    // holds still): in each, a photo whose file holds exactly its pending
    // edit loses it first (the progress log of an apply whose record another
    // program took away proves the write).
    void photosLeave(const std::vector<fs::path>& folders);
    // The store took in what another program wrote into the open folder's
    // sidecar (or the window went): each entry the app left alone since
    // takes the other program's value.
    void foldOutsideWrite(bool force);
    void setRatingUnder(const fs::path& folder, const std::string& name, const ImageRating& rating);

    // ---- Checks ----
    void check(const Motion& motion, bool diskOfOpenFolder);
    void checkFiles(const Motion& motion);
    void checkSidecars(bool diskOfOpenFolder);
    void compareEntries(const fs::path& folder, const Entries& actual, const char* where);
    void checkEditor();
    void checkPromptsOnOpen(const fs::path& folder);
    void probeKeys();

    WalkOptions options_;
    std::mt19937_64 rng_;
    std::unique_ptr<QTemporaryDir> temp_;
    fs::path root_;
    std::vector<fs::path> sourceFolders_;
    std::vector<std::string> samples_;
    platform::MemoryFileClipboard clipboard_;
    std::shared_ptr<RenderGate> gate_ = std::make_shared<RenderGate>();
    std::unique_ptr<MemoryPressureMonitor> quietMonitor_;
    std::unique_ptr<World> world_;
    WalkReport report_;

    std::map<std::uint64_t, Photo> photos_;
    std::set<fs::path> photoFolders_;
    std::set<fs::path> outputFolders_;
    std::map<fs::path, Episode> episodes_;
    // Entries left under the names of photos another program deleted or
    // renamed, by folder: they stay until a photo arrives under the name.
    std::map<fs::path, std::map<std::string, Orphan>> orphans_;
    // Photos gone from the disk (a render may have read them before).
    std::map<std::uint64_t, Photo> gone_;
    std::optional<OutsideWrite> unfolded_;
    std::map<std::uint64_t, Start> starts_; // by render serial
    std::map<fs::path, Symlink> symlinks_;
    // Photos whose file has two names now (the photo, its second name).
    std::set<std::pair<std::uint64_t, std::uint64_t>> hardLinks_;
    int nextForeign_ = 1;
    bool storeHashMoved_ = false; // the store's saved hash changed since

    std::set<fs::path> interruptedSplits_;
    std::optional<double> editClipboard_;
    std::optional<std::uint64_t> editorUid_;
    std::vector<std::optional<double>> undo_, redo_;
    std::uint64_t nextUid_ = 1;
    std::uint64_t nextVersion_ = 1;
    int nextEpisode_ = 1;
    int exposureStep_ = 0;
    bool openedFolder_ = false; // the step opened a folder: its prompts are checked
};

// ---- Set-up ----

void Walk::makeFolders() {
    temp_ = std::make_unique<QTemporaryDir>();
    if (!temp_->isValid()) fail("no temporary folder");
    root_ = fs::canonical(fs::path(temp_->path().toStdString()));
    for (const char* sample : kSamples) {
        const auto bytes = readBytes(options_.samples / sample);
        if (!bytes) fail(std::string("sample missing: ") + sample);
        samples_.push_back(*bytes);
    }
    // Two folders whose photos share names, as cameras name them.
    const std::pair<const char*, int> folders[] = {{"A", 5}, {"B", 4}};
    for (const auto& [name, count] : folders) {
        const fs::path folder = root_ / "photos" / name;
        fs::create_directories(folder);
        sourceFolders_.push_back(folder);
        photoFolders_.insert(folder);
        for (int i = 1; i <= count; ++i) {
            Photo p;
            p.uid = nextUid_++;
            p.sample = pick(int(std::size(kSamples)));
            p.trailer = uidTag(p.uid);
            char file[32];
            std::snprintf(file, sizeof file, "DSCF%04d.JPG", i);
            p.path = folder / file;
            if (!writeBytes(p.path, contentOf(p))) fail("could not write " + p.path.string());
            photos_.emplace(p.uid, p);
        }
    }
    quietMonitor_ = std::make_unique<MemoryPressureMonitor>(
        MemoryPressureSources{QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent")}, 3'600'000);
}

void Walk::build() {
    WorldSetup setup;
    setup.settingsFile = root_ / "settings.ini";
    setup.trash = root_ / "trash";
    fs::create_directories(setup.trash);
    setup.sources = sourceFolders_;
    setup.clipboard = &clipboard_;
    setup.gate = gate_;
    setup.monitor = quietMonitor_.get();
    world_ = std::make_unique<World>(setup);
    QObject::connect(world_->library->ratingStore(), &RatingStore::lastSavedHashChanged, world_->view.get(),
                     [this] { storeHashMoved_ = true; });
    settle();
}

// The window goes as a killed process would: the user was idle for a second
// (the sidecar's delayed save ran), renders already under way finish, and
// nothing else is written.
void Walk::killWindow() {
    takeStarts();
    world_->clock->advance(1100ms);
    gate_->setOpen(true);
    world_.reset();
    gate_->setOpen(false);
    takeRenders(/*startedAtKill=*/true);
    // The new window reads every sidecar as it is on disk.
    foldOutsideWrite(true);
    editorUid_.reset();
    undo_.clear();
    redo_.clear();
    editClipboard_.reset(); // the edit clipboard lives in memory
    build();
}

template <class Done>
void Walk::waitUntil(Done done, const char* what, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Background work done: scans and counts, decodes, plans and roll-backs,
// the queued ends of loads; every render still under way waits at the gate.
void Walk::settle() {
    const auto quiet = [this] {
        World& w = *world_;
        if (w.sources->pendingTasks() > 0 || w.document->isLoading()) return false;
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) return false;
        if (view().handlers().split().isRollingBack()) return false;
        BatchApplyRunner& r = runner();
        // (The plan's fingerprints too: a file changed before they are
        // read is known to the plan by its identity alone.)
        if ((r.phase() == Phase::running || r.phase() == Phase::cancelling) &&
            (r.inFlight() != gate_->waiting() || gate_->unclaimed() > 0 || !r.isPlanRecorded()))
            return false;
        return true;
    };
    for (int calm = 0; calm < 3;) {
        QCoreApplication::processEvents();
        world_->clock->advance(0ms);
        if (quiet()) {
            ++calm;
            continue;
        }
        calm = 0;
        waitUntil(quiet, "the window's background work");
    }
}

void Walk::waitForDecode() {
    waitUntil([this] { return !world_->document->isLoading(); }, "the photo's decode");
    settle();
}

std::string Walk::rel(const fs::path& p) const {
    const auto r = p.lexically_relative(root_ / "photos");
    return r.empty() || r.native().rfind("..", 0) == 0 ? p.string() : r.string();
}

void Walk::note(const std::string& text) {
    if (report_.steps.empty()) return;
    report_.steps.back() += " " + text;
}

// ---- The model ----

Photo* Walk::photoAt(const fs::path& path) {
    for (auto& [uid, p] : photos_)
        if (p.path == path) return &p;
    return nullptr;
}

Photo& Walk::photo(std::uint64_t uid) {
    auto it = photos_.find(uid);
    if (it == photos_.end()) fail("no photo #" + std::to_string(uid) + " in the model");
    return it->second;
}

std::vector<fs::path> Walk::photoFolders() const {
    std::vector<fs::path> out;
    for (const auto& f : photoFolders_)
        if (fs::is_directory(f)) out.push_back(f);
    return out;
}

void Walk::setEdit(Photo& p, std::optional<double> exposure) {
    p.edit = exposure;
    p.version = nextVersion_++;
}

double Walk::nextExposure() {
    // Values not used before (for a long while): -1.99 … -0.01, 0.01 … 1.99.
    exposureStep_ = exposureStep_ % 398 + 1;
    const int k = exposureStep_ <= 199 ? exposureStep_ : 199 - exposureStep_;
    return k / 100.0;
}

void Walk::startRun(const fs::path& folder, const ApplyMode& mode) {
    auto [it, added] = episodes_.try_emplace(folder);
    Episode& e = it->second;
    if (added) {
        e.id = nextEpisode_++;
        // The run saved the sidecar with its record before its first render:
        // without the record that is the sidecar from before the apply (kept
        // for another program that puts it back), unless another writer's
        // entries are still on their way into the store.
        const auto read = SidecarFile::read(folder);
        if (read.status == SidecarFile::ReadResult::Status::loaded && !(unfolded_ && unfolded_->folder == folder)) {
            e.before = read.metadata;
            e.before->batchInProgress.reset();
            for (const auto& [uid, p] : photos_)
                if (!p.output && p.path.parent_path() == folder)
                    e.entriesBefore[p.path.filename().string()] = Orphan{ImageRating{p.flag, p.rating}, p.edit, p.uid, p.version};
            if (auto o = orphans_.find(folder); o != orphans_.end())
                for (const auto& [name, entry] : o->second) e.entriesBefore[name] = entry;
        }
    }
    e.mode = mode;
    e.planned.clear();
    for (const auto& [uid, p] : photos_)
        if (!p.output && p.path.parent_path() == folder && p.edit)
            e.planned[uid] = Pending{uid, p.version, *p.edit, p.path.filename().string(), p.epoch};
    // The first run records every photo it plans; a resume those still to
    // write that no line knows as their files are now, unless their names
    // are the plan's (a file there the plan does not know is not written).
    std::set<std::string> plannedNames;
    for (const PlanLine& line : e.plan) plannedNames.insert(line.name);
    for (const auto& [uid, pending] : e.planned) {
        const Photo& p = photo(uid);
        const bool known = std::any_of(e.plan.begin(), e.plan.end(),
                                       [&](const PlanLine& l) { return l.uid == uid && l.epoch == p.epoch; });
        const bool anyLine = std::any_of(e.plan.begin(), e.plan.end(), [&](const PlanLine& l) { return l.uid == uid; });
        if (added || (!known && !e.wrote(uid) && (anyLine || !plannedNames.count(pending.name))))
            e.plan.push_back(PlanLine{uid, pending.name, pending.version, p.epoch, contentOf(p)});
    }
    if (mode.isExport()) outputFolders_.insert(mode.targetFolder);
    note("[run " + std::to_string(e.id) + (mode.isExport() ? " export to " + rel(mode.targetFolder) : " overwrite") +
         ", " + std::to_string(e.planned.size()) + " edits]");
}

// The photos the apply wrote lose their pending edit when its file holds
// exactly that edit: at the end those the apply wrote; on Discard (and when an
// apply in the other mode settles the interrupted one) those it wrote over,
// none for an export. An edit changed after its photo was written was never
// applied: it stays pending. So does the edit a photo took over with its
// name (replaced by another program): that file was never written. An edit
// left under a name no file has any more (another program renamed or
// deleted the file) goes when the apply wrote that very edit under that name
// (the log knows no more of it).
void Walk::clearWritten(const fs::path& folder, const Episode& episode, bool onDiscard) {
    const auto& cleared = onDiscard ? episode.overwritten : episode.written;
    const auto& logged = onDiscard ? episode.loggedOver : episode.logged;
    // A photo whose file holds exactly its pending edit (written by an apply
    // whose record another program took away, which kept the write) loses it.
    for (auto& [uid, p] : photos_)
        if (!p.output && p.path.parent_path() == folder && p.edit && p.overwritten.count(p.version) &&
            episode.planned.count(uid)) {
            setEdit(p, std::nullopt);
            if (editorUid_ == uid) {
                undo_.clear();
                redo_.clear();
            }
        }
    for (const auto& [uid, version] : cleared) {
        auto it = photos_.find(uid);
        if (it != photos_.end() && it->second.edit && it->second.version == version) {
            setEdit(it->second, std::nullopt);
            if (editorUid_ == uid) {
                undo_.clear();
                redo_.clear();
            }
        }
    }
    auto orphans = orphans_.find(folder);
    if (orphans == orphans_.end()) return;
    for (auto o = orphans->second.begin(); o != orphans->second.end();) {
        // (A link under the name is a file there: not the one written.)
        if (o->second.edit && logged.count({o->first, o->second.version}) && !symlinks_.count(folder / o->first))
            o->second.edit.reset();
        o = o->second.rating.isEmpty() && !o->second.edit ? orphans->second.erase(o) : std::next(o);
    }
}

// Then an edit still as the plan made it for a photo that another program
// moved under another name follows the photo: it goes when the photo holds
// it (written with it, wherever it is now), and moves to the photo's name
// when the photo was not written and that name keeps no edit of its own (a
// photo under two names keeps none there). The plan's lines are taken in
// order, each name once.
void Walk::editsFollowTheirPhotos(const fs::path& folder, const Episode& episode) {
    auto orphans = orphans_.find(folder);
    // The edit under `name` when it has `version`: a photo's or an orphan's.
    const auto holderPhoto = [&](const std::string& name, std::uint64_t version) -> Photo* {
        Photo* p = photoAt(folder / name);
        return p && !p->output && p->edit && p->version == version ? p : nullptr;
    };
    const auto holderOrphan = [&](const std::string& name, std::uint64_t version) -> Orphan* {
        if (orphans == orphans_.end() || photoAt(folder / name)) return nullptr;
        auto it = orphans->second.find(name);
        return it != orphans->second.end() && it->second.edit && it->second.version == version ? &it->second : nullptr;
    };
    const auto dropEdit = [&](const std::string& name, std::uint64_t version) {
        if (Photo* p = holderPhoto(name, version)) {
            setEdit(*p, std::nullopt);
            if (editorUid_ == p->uid) {
                undo_.clear();
                redo_.clear();
            }
        } else if (Orphan* o = holderOrphan(name, version)) {
            o->edit.reset();
            if (o->rating.isEmpty()) orphans->second.erase(name);
        }
    };
    std::set<std::string> handled;
    struct Move {
        std::string from;
        std::uint64_t version = 0;
        double exposure = 0;
        std::uint64_t to = 0; // the photo
    };
    std::vector<Move> moves;
    for (const PlanLine& line : episode.plan) {
        if (handled.count(line.name)) continue;
        Photo* holder = holderPhoto(line.name, line.version);
        Orphan* orphan = holder ? nullptr : holderOrphan(line.name, line.version);
        if (!holder && !orphan) continue;
        handled.insert(line.name);
        // The file that holds what the line's photo became, known by its
        // bytes wherever it is in the folder (under a second name too).
        const auto fileWith = [&](const std::string& content) -> Photo* {
            for (auto& [uid, q] : photos_)
                if (!q.output && q.path.parent_path() == folder && contentOf(q) == content) return &q;
            return nullptr;
        };
        const auto write = episode.writtenFrom.find({line.uid, line.epoch});
        if (const Photo* at = write != episode.writtenFrom.end() ? fileWith(write->second.content) : nullptr) {
            if (at->path.filename() != line.name && write->second.version == line.version) {
                note("{" + line.name + "'s edit is done: its photo is " + rel(at->path) + "}");
                dropEdit(line.name, line.version);
            }
            continue;
        }
        // Not written from this line, or its write is nowhere: the photo as
        // planned, a file of one name.
        Photo* p = fileWith(line.content);
        if (!p || p->path.filename() == line.name || p->linkOf || hasSecondName(p->uid)) continue;
        moves.push_back(Move{line.name, line.version, holder ? *holder->edit : *orphan->edit, p->uid});
    }
    // A move goes through where its name keeps no edit once the others
    // have left; one that cannot keeps its edit, which may hold back another.
    for (bool changed = true; changed;) {
        std::map<std::uint64_t, int> arriving;
        for (const Move& m : moves) ++arriving[m.to];
        std::vector<bool> held;
        for (const Move& m : moves) {
            const Photo& to = photo(m.to);
            const std::string name = to.path.filename().string();
            const bool leaves = std::any_of(moves.begin(), moves.end(), [&](const Move& o) { return o.from == name; });
            held.push_back(arriving[m.to] > 1 || (to.edit && !leaves));
        }
        std::vector<Move> kept;
        for (std::size_t i = 0; i < moves.size(); ++i)
            if (!held[i]) kept.push_back(moves[i]);
        changed = kept.size() != moves.size();
        moves = std::move(kept);
    }
    for (const Move& m : moves) dropEdit(m.from, m.version);
    for (const Move& m : moves) {
        Photo& to = photo(m.to);
        note("{" + m.from + "'s edit follows its photo to " + rel(to.path) + "}");
        to.edit = m.exposure;
        to.version = m.version;
        if (editorUid_ == to.uid) {
            undo_.clear();
            redo_.clear();
        }
    }
}

// The editor's photo is the one the document shows; a new one starts with
// an empty history.
void Walk::followEditor() {
    const QUrl url = world_->document->fileURL();
    std::optional<std::uint64_t> now;
    if (!url.isEmpty())
        if (Photo* p = photoAt(fs::path(url.toLocalFile().toStdString()))) now = p->uid;
    if (now != editorUid_) {
        undo_.clear();
        redo_.clear();
    }
    editorUid_ = now;
}

// The renders that started since the last look: the edit their photo held
// then (a step changes edits or starts renders, never both).
void Walk::takeStarts() {
    for (RenderEvent e : gate_->started()) {
        if (starts_.count(e.serial)) continue;
        // A second name's bytes carry the other photo's tag: the name tells.
        if (Photo* second = linkAt(e.source, {})) e.sourceUid = second->uid;
        Start start;
        if (e.sourceUid && photos_.count(*e.sourceUid)) {
            const Photo& p = photo(*e.sourceUid);
            start = Start{p.uid, p.version, p.edit};
        }
        starts_.emplace(e.serial, start);
    }
}

// What the fake renderer wrote since the last step: each write belongs to a
// confirmed apply of its own folder, in that apply's mode, and to a photo the
// run planned (whatever its name now), once in the apply. Over the originals
// a render is installed only onto the photo it read, and only when that is
// the planned photo, and with the newest edit the user made on it, unchanged
// since its render started (an edit the photo took with a name another
// program gave it is not the user's: the planned one may be written then,
// unless that name holds an edit, which the written photo would keep).
// The model learns from the photo's file whether it was installed: a photo
// renamed during the run, one another program touched or moved and put back,
// or one whose edit changed may be refused, listed and left with its edit;
// one that kept its planned name and its edit, and that no other program
// touched, must be written.
void Walk::takeRenders(bool startedAtKill) {
    for (RenderEvent e : gate_->take()) {
        if (Photo* second = linkAt(e.source, {})) e.sourceUid = second->uid;
        // (No photo #0: a render not seen starting matches no photo.)
        Start start;
        if (const auto seen = starts_.find(e.serial); seen != starts_.end()) {
            start = seen->second;
            starts_.erase(seen);
        } else if (startedAtKill && e.sourceUid && photos_.count(*e.sourceUid)) {
            // Every render under way was seen at its gate before the window
            // went; this one began as it went, with the edit its photo holds.
            const Photo& p = photo(*e.sourceUid);
            start = Start{p.uid, p.version, p.edit};
        }
        const fs::path folder = e.source.parent_path();
        const bool overwrite = e.destination.parent_path() == folder;
        auto ep = episodes_.find(folder);
        if (ep == episodes_.end()) fail("a render wrote " + rel(e.destination) + " but no apply of " + rel(folder) + " was confirmed");
        Episode& episode = ep->second;
        if (overwrite != episode.mode.isOverwrite())
            fail("a render wrote " + rel(e.destination) + " in the wrong mode for the apply confirmed in " + rel(folder));
        if (!overwrite && e.destination.parent_path() != episode.mode.targetFolder)
            fail("an export render wrote " + rel(e.destination) + ", outside the chosen folder " + rel(episode.mode.targetFolder));
        const std::string read = e.sourceUid ? "photo #" + std::to_string(*e.sourceUid) : std::string("no photo of the walk");
        const auto planned = e.sourceUid ? episode.planned.find(*e.sourceUid) : episode.planned.end();
        const auto wrongEdit = [&](const Pending& pending, const std::optional<double>& newest) {
            return "the render of " + read + " (" + rel(e.source) + ") used exposure " + std::to_string(e.exposure) +
                   ", not the newest edit the user made on it (" +
                   (newest ? std::to_string(*newest) : std::string("none")) + "; planned " +
                   std::to_string(pending.exposure) + " as " + pending.name + ")";
        };
        if (overwrite) {
            Photo* p = planned != episode.planned.end() && photos_.count(planned->first) ? &photo(planned->first) : nullptr;
            if (!p) {
                // Read a file that is not the planned photo (any more): it
                // must not be installed anywhere (the files tell).
                note("{rendered " + rel(e.source) + ", " + read + ", not to be installed}");
                continue;
            }
            const Pending pending = planned->second;
            const bool disturbed = episode.disturbed.count(p->uid) > 0;
            const std::uint64_t startVersion = start.uid == p->uid ? start.version : pending.version;
            const auto bytes = readBytes(p->path);
            if (!bytes || *bytes != contentOf(*p) + e.tag) {
                // A photo renamed during the run may be listed as failed (it
                // was not where its render expected it at some moment); so
                // may one whose edit the user changed since the run planned
                // it or its render started, and one another program touched.
                // One that kept its planned name and its edit must be written.
                const bool editChanged = p->version != startVersion || p->version != pending.version;
                if (p->path == e.source && p->path.filename() == pending.name && !disturbed && !editChanged)
                    fail("the render of " + rel(e.source) + " was not installed, though the photo stayed where it was read");
                note("{render of " + rel(e.source) + " not installed: the photo is " + rel(p->path) +
                     (editChanged ? ", its edit changed" : "") + (disturbed ? ", touched by another program" : "") + "}");
                continue;
            }
            // Installed: with the photo's newest edit, the one it held when
            // the render started; or, where another program gave the photo a
            // name with other entries, with the planned edit. Never into a
            // photo another program moved under a name that holds another
            // edit: that edit would stay pending on a written photo, and the
            // next apply would write it on top.
            if (hasSecondName(p->uid)) fail("a render was installed into " + rel(p->path) + ", one file under two names");
            if (p->path.filename() != pending.name && p->edit && p->version != pending.version)
                fail("a render of " + read + " (planned as " + pending.name + ") was installed into " + rel(p->path) +
                     ", whose name holds another edit (" + std::to_string(*p->edit) + ")");
            const bool newest = p->edit && p->version == startVersion && std::abs(e.exposure - *p->edit) < 1e-9;
            const bool plannedForTheFile = disturbed && std::abs(e.exposure - pending.exposure) < 1e-9;
            if (!newest && !plannedForTheFile) fail(wrongEdit(pending, p->edit) + ", installed into " + rel(p->path));
            const std::uint64_t version = newest ? p->version : pending.version;
            if (episode.wrote(pending.uid)) fail("photo #" + std::to_string(pending.uid) + " (" + rel(p->path) + ") was written a second time in one apply");
            if (p->overwritten.count(version)) fail("the same edit was written into " + rel(p->path) + " a second time");
            p->overwritten.insert(version);
            p->lastWrite = version;
            p->trailer += e.tag;
            episode.written.insert({pending.uid, version});
            episode.overwritten.insert({pending.uid, version});
            episode.writtenFrom[{pending.uid, pending.epoch}] = Write{version, contentOf(*p)};
            episode.logged.insert({e.source.filename().string(), version});
            episode.loggedOver.insert({e.source.filename().string(), version});
            note("{wrote " + rel(p->path) + "}");
            continue;
        }
        // An export is rendered into a staged file of the export folder and
        // then takes there the name its photo was read under.
        const fs::path exported = e.destination.parent_path() / e.source.filename();
        // A render of a file that is no planned photo now (a second name put
        // under a planned name while it read) must leave no file.
        if (const auto there = readBytes(exported);
            planned == episode.planned.end() && !(there && there->find(e.tag) != std::string::npos)) {
            note("{render of " + rel(e.source) + ", " + read + ", not exported}");
            continue;
        }
        if (planned == episode.planned.end())
            fail("an export wrote " + rel(exported) + " from " + read + " (" + rel(e.source) + "), which the run did not plan");
        const Pending pending = planned->second;
        const Photo source = photos_.count(pending.uid) ? photo(pending.uid) : gone_.at(pending.uid);
        // A render the run dropped (its photo changed place while it was
        // read: it is read again where it went) left no file.
        const auto bytes = readBytes(exported);
        if (!bytes || *bytes != contentOf(source) + e.tag) {
            note("{render of " + rel(e.source) + " dropped}");
            continue;
        }
        // The edit planned, or the one the photo held as its render started.
        const bool startEdit = start.uid == pending.uid && start.edit && std::abs(e.exposure - *start.edit) < 1e-9;
        if (std::abs(e.exposure - pending.exposure) > 1e-9 && !startEdit) fail(wrongEdit(pending, source.edit));
        const std::uint64_t version = std::abs(e.exposure - pending.exposure) < 1e-9 ? pending.version : start.version;
        if (episode.wrote(pending.uid)) fail("photo #" + std::to_string(pending.uid) + " (" + rel(e.source) + ") was exported a second time in one apply");
        // The export replaces what the target folder held under the name.
        for (auto it = photos_.begin(); it != photos_.end(); ++it) {
            if (it->second.path != exported) continue;
            if (!it->second.output) fail("an export wrote over the photo " + rel(exported));
            photos_.erase(it);
            break;
        }
        Photo out;
        out.uid = nextUid_++;
        out.path = exported;
        out.sample = source.sample;
        out.trailer = source.trailer + e.tag + uidTag(out.uid);
        out.output = true;
        if (!writeBytes(exported, *bytes + uidTag(out.uid))) fail("could not mark " + rel(exported));
        photos_.emplace(out.uid, out);
        episode.written.insert({pending.uid, version});
        episode.writtenFrom[{pending.uid, pending.epoch}] = Write{version, contentOf(source)};
        episode.logged.insert({e.source.filename().string(), version});
        note("{wrote " + rel(exported) + "}");
    }
}

bool Walk::applyStarted(const fs::path& folder) {
    const auto started = std::exchange(world_->startedApplies, {});
    return std::find(started.begin(), started.end(), folder) != started.end();
}

void Walk::takeFinishedApplies() {
    for (const fs::path& folder : std::exchange(world_->finishedApplies, {})) {
        auto it = episodes_.find(folder);
        if (it == episodes_.end()) fail("an apply of " + rel(folder) + " ended that was never confirmed");
        note("[run " + std::to_string(it->second.id) + " ended]");
        // The editor's photo rewritten by the run is read again, its history emptied.
        if (it->second.mode.isOverwrite() && editorUid_)
            for (const auto& [uid, version] : it->second.written)
                if (uid == *editorUid_) {
                    undo_.clear();
                    redo_.clear();
                }
        clearWritten(folder, it->second, false);
        editsFollowTheirPhotos(folder, it->second);
        episodes_.erase(it);
    }
}

void Walk::arrived(const fs::path& path) {
    auto it = orphans_.find(path.parent_path());
    if (it != orphans_.end()) it->second.erase(path.filename().string());
}

void Walk::leaveOrphan(const Photo& p) {
    const ImageRating rating{p.flag, p.rating};
    if (!rating.isEmpty() || p.edit)
        orphans_[p.path.parent_path()][p.path.filename().string()] = Orphan{rating, p.edit, p.uid, p.version};
}

void Walk::takeEntriesUnder(Photo& p) {
    disturb(p);
    p.rating = 0;
    p.flag.reset();
    p.edit.reset();
    p.version = nextVersion_++;
    auto folder = orphans_.find(p.path.parent_path());
    if (folder == orphans_.end()) return;
    auto it = folder->second.find(p.path.filename().string());
    if (it == folder->second.end()) return;
    p.rating = it->second.rating.rating;
    p.flag = it->second.rating.flag;
    p.edit = it->second.edit;
    // The same edit (as the sidecar holds it), on another file.
    if (p.edit) p.version = it->second.version;
    folder->second.erase(it);
}

// Something another program did to a photo a run planned.
void Walk::disturb(const Photo& p) {
    if (auto ep = episodes_.find(p.path.parent_path()); ep != episodes_.end() && ep->second.planned.count(p.uid))
        ep->second.disturbed.insert(p.uid);
}

void Walk::photosLeave(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        if (held(folder)) return;
        for (auto& [uid, p] : photos_) {
            if (p.output || p.path.parent_path() != folder || !p.edit || p.lastWrite != p.version) continue;
            note("{" + rel(p.path) + " holds its edit: cleared}");
            setEdit(p, std::nullopt);
            if (editorUid_ == uid) {
                undo_.clear();
                redo_.clear();
            }
        }
    }
}

void Walk::forget(std::uint64_t uid) {
    auto it = photos_.find(uid);
    if (it == photos_.end()) return;
    if (editorUid_ == uid) editorUid_.reset();
    for (auto l = hardLinks_.begin(); l != hardLinks_.end();)
        l = l->first == uid || l->second == uid ? hardLinks_.erase(l) : std::next(l);
    gone_.insert_or_assign(uid, it->second);
    photos_.erase(it);
}

void Walk::setRatingUnder(const fs::path& folder, const std::string& name, const ImageRating& rating) {
    if (Photo* p = photoAt(folder / name); p && !p->output) {
        p->rating = rating.rating;
        p->flag = rating.flag;
        return;
    }
    auto& orphans = orphans_[folder];
    auto it = orphans.find(name);
    if (it == orphans.end()) {
        if (!rating.isEmpty()) orphans[name] = Orphan{rating, std::nullopt, 0, 0};
        return;
    }
    it->second.rating = rating;
    if (it->second.rating.isEmpty() && !it->second.edit) orphans.erase(it);
}

// The store takes another writer's changes in when it saves (its delayed
// save, a flush as another folder opens, the end of an apply) and merges them
// by name: an entry the app changed since it last saved keeps the app's
// value, any other takes the file's. Until then the store shows what it held.
// A photo the app renamed or moved before that leaves the other writer's
// entry under its old name (the app never saw it). A window that goes reads
// the file afresh when it comes back.
void Walk::foldOutsideWrite(bool force) {
    if (!unfolded_) return;
    if (!force && world_ && store().currentDirectory() == unfolded_->folder && !storeHashMoved_) return;
    const OutsideWrite w = *std::exchange(unfolded_, std::nullopt);
    const Entries now = expectedEntries(w.folder);
    for (const auto& [name, theirs] : w.theirs) {
        const ImageRating mine = now.ratings.count(name) ? now.ratings.at(name) : ImageRating{};
        const ImageRating base = w.base.count(name) ? w.base.at(name) : ImageRating{};
        if (!(mine == base)) continue;
        setRatingUnder(w.folder, name, theirs);
    }
    note("{the store took in the other writer's entries of " + rel(w.folder) + "}");
}

Entries Walk::expectedEntries(const fs::path& folder) const {
    Entries e;
    for (const auto& [uid, p] : photos_) {
        if (p.output || p.path.parent_path() != folder) continue;
        const std::string name = p.path.filename().string();
        const ImageRating r{p.flag, p.rating};
        if (!r.isEmpty()) e.ratings[name] = r;
        if (p.edit) e.edits[name] = *p.edit;
    }
    if (auto it = orphans_.find(folder); it != orphans_.end())
        for (const auto& [name, entry] : it->second) {
            if (!entry.rating.isEmpty()) e.ratings[name] = entry.rating;
            if (entry.edit) e.edits[name] = *entry.edit;
        }
    e.batch = episodes_.count(folder) > 0;
    return e;
}

// An interrupted split's folder and its date folders: their entries are on
// the way (the recovery carries them) until the prompt is answered.
bool Walk::awaitsSplitRecovery(const fs::path& folder) const {
    return interruptedSplits_.count(folder) || interruptedSplits_.count(folder.parent_path());
}

// ---- Checks ----

void Walk::check(const Motion& motion, bool diskOfOpenFolder) {
    // A split saves the store before it moves anything (taking another
    // writer's entries in) and carries the entries from the file; a move or
    // rename carries the store's entries and saves after.
    if (motion.kind == Motion::Kind::split) foldOutsideWrite(false);
    checkFiles(motion);
    foldOutsideWrite(false);
    checkSidecars(diskOfOpenFolder);
    checkEditor();
    if (openedFolder_) {
        openedFolder_ = false;
        if (const auto& open = library().currentFolderURL()) checkPromptsOnOpen(*open);
    }
    probeKeys();
}

// Every photo is where its step may have put it, with its bytes as the model
// has them: nothing changed that no confirmed overwrite apply wrote, nothing
// lost, nothing copied that no copy made.
void Walk::checkFiles(const Motion& motion) {
    std::map<std::uint64_t, std::vector<fs::path>> found;
    std::map<fs::path, std::string> bytesAt;
    std::vector<fs::path> linkedCopies;
    for (auto it = fs::recursive_directory_iterator(root_ / "photos"); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        if (p.filename().string().front() == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            const auto link = symlinks_.find(p);
            std::error_code ec;
            if (link == symlinks_.end()) fail("a link appeared that no step made: " + rel(p));
            if (fs::read_symlink(p, ec) != link->second.target) fail("the link " + rel(p) + " points elsewhere");
            if (readBytes(link->second.target) != link->second.bytes)
                fail("the file the link " + rel(p) + " points to was written (through the link?)");
            continue;
        }
        if (it->is_directory()) {
            if (photoFolders_.count(p) || outputFolders_.count(p)) continue;
            if (motion.kind == Motion::Kind::split && p.parent_path() == motion.folder) {
                photoFolders_.insert(p);
                continue;
            }
            fail("a folder appeared that no step made: " + rel(p));
        }
        auto bytes = readBytes(p);
        if (!bytes) fail("cannot read " + rel(p));
        if (Photo* second = linkAt(p, motion)) {
            found[second->uid].push_back(p);
            bytesAt[p] = std::move(*bytes);
            continue;
        }
        const auto uid = uidOf(*bytes);
        if (!uid && motion.kind == Motion::Kind::copy && p.parent_path() == motion.folder &&
            std::find(motion.throughLinks.begin(), motion.throughLinks.end(), *bytes) != motion.throughLinks.end()) {
            linkedCopies.push_back(p);
            continue;
        }
        if (uid && gone_.count(*uid))
            fail(rel(p) + " holds photo #" + std::to_string(*uid) + " (" + rel(gone_.at(*uid).path) +
                 "), which was gone from the disk (a render of it written over what took its place?)");
        if (!uid || !photos_.count(*uid)) fail("a file appeared that is no photo of the walk: " + rel(p));
        found[*uid].push_back(p);
        bytesAt[p] = std::move(*bytes);
    }
    for (const auto& [path, link] : symlinks_)
        if (!fs::is_symlink(path)) fail("the link under " + rel(path) + " was replaced by a file (written through?)");
    std::vector<std::pair<std::uint64_t, fs::path>> copies;
    for (auto& [uid, p] : photos_) {
        const auto at = found.find(uid);
        if (at == found.end()) {
            if (motion.kind == Motion::Kind::remove && motion.uids.count(uid)) continue;
            fail("photo #" + std::to_string(uid) + " (" + rel(p.path) + ") is gone");
        }
        std::vector<fs::path> paths = at->second;
        fs::path now;
        if (std::find(paths.begin(), paths.end(), p.path) != paths.end()) {
            now = p.path;
        } else if (paths.size() == 1) {
            now = paths.front();
        } else {
            fail("photo #" + std::to_string(uid) + " left " + rel(p.path) + " and is now in several places");
        }
        for (const auto& other : paths)
            if (other != now) copies.emplace_back(uid, other);
        if (now != p.path) {
            const fs::path from = p.path.parent_path(), to = now.parent_path();
            bool allowed = false;
            switch (motion.kind) {
            case Motion::Kind::rename: allowed = motion.uids.count(uid) && now == from / motion.newName; break;
            case Motion::Kind::move: allowed = motion.uids.count(uid) && to == motion.folder; break;
            case Motion::Kind::split:
                allowed = !p.output && (from == motion.folder || from.parent_path() == motion.folder) &&
                          (to == motion.folder || to.parent_path() == motion.folder);
                break;
            default: break;
            }
            if (!allowed) fail(rel(p.path) + " moved to " + rel(now) + " without a step that moves it there");
            p.path = now;
            arrived(now);
        }
        if (bytesAt[now] != contentOf(p))
            fail(rel(now) + " changed on disk (" + std::to_string(bytesAt[now].size()) + " bytes, expected " +
                 std::to_string(contentOf(p).size()) + ")");
    }
    if (motion.kind == Motion::Kind::remove)
        for (auto uid : motion.uids)
            if (!found.count(uid)) forget(uid);
    // Copies are new photos without entries; each gets a name of its own.
    for (const auto& [uid, where] : copies) {
        const bool allowed = motion.kind == Motion::Kind::copy && motion.uids.count(uid) && where.parent_path() == motion.folder;
        if (!allowed) fail("a copy of " + rel(photo(uid).path) + " appeared at " + rel(where) + " without a step that copies");
        Photo copy;
        copy.uid = nextUid_++;
        copy.path = where;
        copy.sample = photo(uid).sample;
        copy.trailer = photo(uid).trailer + uidTag(copy.uid);
        if (!writeBytes(where, contentOf(copy))) fail("could not mark the copy " + rel(where));
        photos_.emplace(copy.uid, copy);
        arrived(where);
        note("{copy " + rel(where) + "}");
    }
    // A copy through a link: a new photo of the sample the file holds.
    for (const fs::path& where : linkedCopies) {
        const std::string bytes = *readBytes(where);
        Photo copy;
        copy.uid = nextUid_++;
        copy.path = where;
        copy.sample = -1;
        for (std::size_t k = 0; k < samples_.size(); ++k)
            if (bytes.size() > samples_[k].size() && bytes.compare(0, samples_[k].size(), samples_[k]) == 0 &&
                bytes[samples_[k].size()] == '#')
                copy.sample = int(k);
        if (copy.sample < 0) fail("the copy " + rel(where) + " through a link holds no sample");
        copy.trailer = bytes.substr(samples_[std::size_t(copy.sample)].size()) + uidTag(copy.uid);
        if (!writeBytes(where, contentOf(copy))) fail("could not mark the copy " + rel(where));
        photos_.emplace(copy.uid, copy);
        arrived(where);
        note("{copy through a link " + rel(where) + "}");
    }
    if (motion.kind == Motion::Kind::rename && !motion.newName.empty())
        for (auto uid : motion.uids)
            if (photo(uid).path.filename() != motion.newName) fail("the rename to " + motion.newName + " did not happen");
}

void Walk::compareEntries(const fs::path& folder, const Entries& actual, const char* where) {
    Entries expected = expectedEntries(folder);
    // Another writer's ratings the store has not taken in: the file holds
    // them (the store saved nothing since, or it would have taken them in).
    if (unfolded_ && unfolded_->folder == folder && std::string(where) == "on disk")
        for (const auto& [name, r] : unfolded_->theirs) {
            if (r.isEmpty()) expected.ratings.erase(name);
            else expected.ratings[name] = r;
        }
    std::ostringstream out;
    std::set<std::string> names;
    for (const auto& [n, r] : expected.ratings) names.insert(n);
    for (const auto& [n, r] : actual.ratings) names.insert(n);
    for (const auto& n : names) {
        const auto e = expected.ratings.count(n) ? expected.ratings.at(n) : ImageRating{};
        const auto a = actual.ratings.count(n) ? actual.ratings.at(n) : ImageRating{};
        if (!(e == a))
            out << " " << n << ": rating " << a.rating << " flag " << flagText(a.flag) << ", expected rating " << e.rating
                << " flag " << flagText(e.flag) << ";";
    }
    names.clear();
    for (const auto& [n, x] : expected.edits) names.insert(n);
    for (const auto& [n, x] : actual.edits) names.insert(n);
    for (const auto& n : names) {
        const bool e = expected.edits.count(n), a = actual.edits.count(n);
        if (e && a && std::abs(expected.edits.at(n) - actual.edits.at(n)) < 1e-9) continue;
        out << " " << n << ": edit " << (a ? std::to_string(actual.edits.at(n)) : std::string("none")) << ", expected "
            << (e ? std::to_string(expected.edits.at(n)) : std::string("none")) << ";";
    }
    if (expected.batch != actual.batch)
        out << " apply record " << (actual.batch ? "present" : "absent") << ", expected " << (expected.batch ? "present" : "absent") << ";";
    if (!out.str().empty()) fail(std::string("the sidecar of ") + rel(folder) + " (" + where + ") differs:" + out.str());
}

// Every folder's entries are its photos' own: in the store for the open
// folder, on disk for the others (and for the open one when it was saved).
void Walk::checkSidecars(bool diskOfOpenFolder) {
    const auto& open = library().currentFolderURL();
    std::vector<fs::path> folders(photoFolders_.begin(), photoFolders_.end());
    folders.insert(folders.end(), outputFolders_.begin(), outputFolders_.end());
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder) || awaitsSplitRecovery(folder)) continue;
        const bool isOpen = open && *open == folder && store().currentDirectory() == folder;
        if (isOpen) {
            Entries a;
            for (const auto& [n, r] : store().ratings())
                if (!r.isEmpty()) a.ratings[n] = r;
            for (const auto& [n, e] : store().pendingEdits()) a.edits[n] = e.levels.exposure;
            a.batch = store().batchInProgress().has_value();
            compareEntries(folder, a, "in the store");
            if (!diskOfOpenFolder) continue;
        }
        const auto read = SidecarFile::read(folder);
        if (read.status == SidecarFile::ReadResult::Status::unreadable) fail("the sidecar of " + rel(folder) + " is unreadable");
        Entries a;
        for (const auto& [n, r] : read.metadata.images)
            if (!r.isEmpty()) a.ratings[n] = r;
        for (const auto& [n, e] : read.metadata.pendingEdits) a.edits[n] = e.levels.exposure;
        a.batch = read.metadata.batchInProgress.has_value();
        compareEntries(folder, a, "on disk");
    }
}

// The editor shows the selected photo of the open folder, with its own edit,
// or nothing; outside the editor it holds no photo.
void Walk::checkEditor() {
    const QUrl url = world_->document->fileURL();
    const QUrl loaded = world_->session->lastLoadedDocumentURL();
    if (!loaded.isEmpty() && loaded != url)
        fail("the session's edit belongs to " + loaded.toLocalFile().toStdString() + " while the editor shows " +
             url.toLocalFile().toStdString());
    if (url.isEmpty()) return;
    const fs::path shown(url.toLocalFile().toStdString());
    if (mode() != mainwindow::ViewMode::editor) fail("outside the editor the editor still holds " + rel(shown));
    const auto selected = library().selectedImageURL();
    if (!selected || *selected != shown)
        fail("the editor shows " + rel(shown) + " while the selected photo is " + (selected ? rel(*selected) : "none"));
    if (library().currentFolderURL() != shown.parent_path()) fail("the editor shows a photo of a folder that is not open");
    if (!world_->document->hasImage() || world_->session->suppressAutoSave()) return;
    Photo* p = photoAt(shown);
    if (!p) fail("the editor shows " + rel(shown) + ", which is no photo of the walk");
    const double shownExposure = world_->session->editState().levels.exposure;
    if (std::abs(shownExposure - p->edit.value_or(0)) > 1e-9)
        fail("the editor shows exposure " + std::to_string(shownExposure) + " for " + rel(shown) + ", whose edit is " +
             (p->edit ? std::to_string(*p->edit) : std::string("none")));
}

// The folder just opened offers its own interrupted apply, and an
// interrupted split where the lookup finds one (in a source or one of its
// folders, or the split the opened folder lies in, at any depth); nothing
// else.
void Walk::checkPromptsOnOpen(const fs::path& folder) {
    const auto& s = dialogState();
    const bool busy = runner().activeSourceFolder() == folder;
    const bool expectResume = episodes_.count(folder) > 0 && !busy;
    if (expectResume != s.resumeBatchSummary.has_value())
        fail(std::string("opening ") + rel(folder) + (expectResume ? " did not offer its interrupted apply" : " offered an apply to resume"));
    if (s.resumeBatchSummary && s.resumeBatchSummary->folder != folder)
        fail("opening " + rel(folder) + " offered the apply of " + rel(s.resumeBatchSummary->folder));
    bool expectSplit = false;
    for (const fs::path& f : interruptedSplits_) {
        for (const auto& source : sourceFolders_)
            if (f == source || f.parent_path() == source) expectSplit = true;
        if (isCoveredBy(folder, f)) expectSplit = true;
    }
    if (expectSplit != s.splitRecovery.has_value())
        fail(std::string("opening ") + rel(folder) + (expectSplit ? " did not offer the interrupted split" : " offered a split"));
    if (s.splitRecovery && !interruptedSplits_.count(s.splitRecovery->folder))
        fail("the split prompt names " + rel(s.splitRecovery->folder) + ", which was not interrupted");
}

// With no dialog up a rating key lands on the selected photo in the open
// folder's store; with one up it does nothing.
void Walk::probeKeys() {
    if (mode() == mainwindow::ViewMode::recipes) return;
    const auto selected = library().selectedImageURL();
    if (!selected) return;
    Photo* p = photoAt(*selected);
    if (!p) fail("the selected photo " + rel(*selected) + " is no photo of the walk");
    const std::string name = selected->filename().string();
    const int now = int(p->rating);
    const int other = (now + 1) % 6;
    if (view().isModalPresented()) {
        const RatingMap before = store().ratings();
        if (key(Qt::Key_0 + other)) fail("a rating key was taken while a dialog shows");
        if (!(store().ratings() == before)) fail("a rating key changed the sidecar while a dialog shows");
        return;
    }
    if (store().currentDirectory() != selected->parent_path()) fail("the store does not hold the selected photo's folder");
    if (!key(Qt::Key_0 + other)) fail("a rating key did not reach the window with no dialog up");
    if (store().ratingOf(QString::fromStdString(name)) != other) fail("the rating key did not land on " + rel(*selected));
    if (!key(Qt::Key_0 + now) || store().ratingOf(QString::fromStdString(name)) != now) fail("the rating key did not land again");
}

// ---- Steps ----

Motion Walk::openFolder() {
    std::vector<fs::path> folders;
    for (const auto& f : photoFolders()) folders.push_back(f);
    const fs::path folder = pickOf(folders);
    note(rel(folder));
    world_->sources->openFolder(folder);
    settle();
    followEditor();
    openedFolder_ = true;
    return {};
}

Motion Walk::selectPhoto() {
    const auto& urls = library().imageURLs();
    const int i = pick(int(urls.size()));
    note(rel(urls[std::size_t(i)]));
    library().selectImage(i);
    return {};
}

Motion Walk::selectSeveral() {
    const auto urls = library().imageURLs();
    const int n = 1 + pick(4);
    for (int k = 0; k < n; ++k) {
        const fs::path& p = urls[std::size_t(pick(int(urls.size())))];
        note(rel(p));
        library().toggleSelection(p);
    }
    return {};
}

Motion Walk::openEditor() {
    const auto& urls = library().imageURLs();
    switch (pick(3)) {
    case 0: {
        const int i = pick(int(urls.size()));
        note("by double-click on " + rel(urls[std::size_t(i)]));
        view().openImage(i);
        break;
    }
    case 1:
        note("by Return");
        key(Qt::Key_Return);
        break;
    default:
        note("by the Editor tab");
        view().setModeFromToolbar(QStringLiteral("editor"));
        break;
    }
    waitForDecode();
    followEditor();
    return {};
}

Motion Walk::changeMode() {
    static const char* modes[] = {"library", "editor", "recipes"};
    const char* m = modes[pick(3)];
    note(m);
    view().setModeFromToolbar(QString::fromLatin1(m));
    waitForDecode();
    followEditor();
    return {};
}

Motion Walk::escape() {
    key(Qt::Key_Escape);
    waitForDecode();
    followEditor();
    return {};
}

Motion Walk::stepPhoto() {
    const bool back = chance(50);
    note(back ? "←" : "→");
    key(back ? Qt::Key_Left : Qt::Key_Right);
    waitForDecode();
    followEditor();
    return {};
}

Motion Walk::changeValue() {
    const double v = nextExposure();
    note("Exposure " + std::to_string(v));
    if (!editorUid_) fail("the editor shows a photo the walk does not know");
    Photo& p = photo(*editorUid_);
    world_->session->recordUndoSnapshot();
    world_->session->setLightValue(QStringLiteral("Exposure"), v);
    undo_.push_back(p.edit);
    redo_.clear();
    setEdit(p, v);
    return {};
}

Motion Walk::undoOrRedo(bool isRedo) {
    note(isRedo ? "redo" : "undo");
    key(Qt::Key_Z, isRedo ? int(Qt::ControlModifier | Qt::ShiftModifier) : int(Qt::ControlModifier));
    auto& from = isRedo ? redo_ : undo_;
    auto& to = isRedo ? undo_ : redo_;
    if (from.empty() || !editorUid_) return {};
    Photo& p = photo(*editorUid_);
    to.push_back(p.edit);
    setEdit(p, from.back());
    from.pop_back();
    return {};
}

Motion Walk::rateOrFlag() {
    const auto selected = library().selectedImageURL();
    Photo* p = photoAt(*selected);
    if (!p) fail("the selected photo is no photo of the walk");
    const int k = pick(9);
    if (k < 6) {
        note(std::to_string(k) + " on " + rel(*selected));
        if (!key(Qt::Key_0 + k)) fail("the rating key was not taken");
        p->rating = k;
        return {};
    }
    const int keys[] = {Qt::Key_P, Qt::Key_X, Qt::Key_U};
    const char* names[] = {"P", "X", "U"};
    note(std::string(names[k - 6]) + " on " + rel(*selected));
    if (!key(keys[k - 6])) fail("the flag key was not taken");
    if (k == 8) p->flag.reset();
    else {
        const ImageFlag f = k == 6 ? ImageFlag::pick : ImageFlag::reject;
        p->flag = p->flag == f ? std::nullopt : std::optional<ImageFlag>(f);
    }
    return {};
}

// The preview panel's stars (the lit one again clears them) and flags.
Motion Walk::rateInPreview() {
    const auto selected = library().selectedImageURL();
    Photo* p = photoAt(*selected);
    if (!p) fail("the selected photo is no photo of the walk");
    PreviewPanelViewModel& preview = *world_->preview;
    if (preview.selectedPath().toStdString() != selected->string()) fail("the preview shows another photo than the selected one");
    const int k = pick(7);
    if (k < 5) {
        note(std::to_string(k + 1) + " stars on " + rel(*selected));
        preview.tapStar(k + 1);
        p->rating = p->rating == k + 1 ? 0 : k + 1;
        return {};
    }
    const ImageFlag f = k == 5 ? ImageFlag::pick : ImageFlag::reject;
    note(std::string(imageFlagText(f)) + " on " + rel(*selected));
    preview.tapFlag(QString::fromLatin1(imageFlagText(f)));
    p->flag = p->flag == f ? std::nullopt : std::optional<ImageFlag>(f);
    return {};
}

Motion Walk::rename() {
    const fs::path from = *library().selectedImageURL();
    Photo* p = photoAt(from);
    if (!p) fail("the selected photo is no photo of the walk");
    // While the folder's apply runs or waits, often the user frees another
    // planned photo's name first (renames it in the preview), then gives
    // that name to this one: the two photos trade places in the run's plan.
    if (auto it = episodes_.find(from.parent_path()); it != episodes_.end() && it->second.planned.count(p->uid) && chance(70)) {
        std::vector<std::uint64_t> others;
        for (const auto& [uid, planned] : it->second.planned)
            if (uid != p->uid && photos_.count(uid) && photo(uid).path.parent_path() == from.parent_path())
                others.push_back(uid);
        if (!others.empty()) {
            Photo& q = photo(pickOf(others));
            const fs::path was = q.path;
            std::string freeStem;
            for (int n = 1; freeStem.empty(); ++n)
                if (!fs::exists(from.parent_path() / ("SWAP_" + std::to_string(n) + was.extension().string())))
                    freeStem = "SWAP_" + std::to_string(n);
            note(rel(was) + " to " + freeStem + was.extension().string() + " first;");
            const QString original = QString::fromStdString(was.string());
            world_->preview->setRenamingFile(original);
            world_->preview->commitRename(original, QString::fromStdString(freeStem));
            settle();
            Motion first;
            first.kind = Motion::Kind::rename;
            first.uids = {q.uid};
            first.newName = freeStem + was.extension().string();
            checkFiles(first);
            // That rename saved the store, taking another writer's entries
            // in before the second rename carries them on.
            foldOutsideWrite(false);
            if (was.extension() == from.extension()) {
                const QString mine = QString::fromStdString(from.string());
                note(rel(from) + " to " + was.filename().string());
                world_->preview->setRenamingFile(mine);
                world_->preview->commitRename(mine, QString::fromStdString(was.stem().string()));
                settle();
                followEditor();
                Motion m;
                m.kind = Motion::Kind::rename;
                m.uids = {p->uid};
                m.newName = was.filename().string();
                return m;
            }
        }
    }
    std::string stem;
    // Now and then the name of a photo deleted behind the window's back.
    std::vector<std::string> leftover;
    if (auto it = orphans_.find(from.parent_path()); it != orphans_.end())
        for (const auto& [name, entry] : it->second) leftover.push_back(fs::path(name).stem().string());
    // Or a name the folder's apply planned another photo under, now free.
    if (auto it = episodes_.find(from.parent_path()); it != episodes_.end())
        for (const auto& [uid, planned] : it->second.planned)
            if (!fs::exists(from.parent_path() / planned.name)) leftover.push_back(fs::path(planned.name).stem().string());
    switch (leftover.empty() ? pick(3) : pick(4)) {
    case 3: stem = pickOf(leftover); break;
    case 0: stem = "IMG_" + std::to_string(1 + pick(6)); break;
    case 1: {
        char name[16];
        std::snprintf(name, sizeof name, "DSCF%04d", 1 + pick(6));
        stem = name;
        break;
    }
    default: stem = pickOf(library().imageURLs()).stem().string(); break;
    }
    const std::string newName = stem + from.extension().string();
    note(rel(from) + " to " + newName);
    Motion m;
    m.kind = Motion::Kind::rename;
    m.uids = {p->uid};
    if (newName != from.filename().string() && !fs::exists(from.parent_path() / newName)) m.newName = newName;
    // The preview's field: Return commits, Escape calls it off, and leaving
    // the folder calls it off before the field's loss of focus commits.
    PreviewPanelViewModel& preview = *world_->preview;
    const QString original = QString::fromStdString(from.string());
    preview.setRenamingFile(original);
    const int how = pick(10);
    if (how == 0) {
        note("(Escape)");
        preview.cancelRename();
        m.newName.clear();
    } else if (how == 1) {
        std::vector<fs::path> others;
        for (const auto& f : photoFolders())
            if (f != from.parent_path()) others.push_back(f);
        if (!others.empty()) {
            const fs::path folder = pickOf(others);
            note("(left for " + rel(folder) + " first)");
            world_->sources->openFolder(folder);
            m.newName.clear();
            openedFolder_ = true;
        }
    }
    preview.commitRename(original, QString::fromStdString(stem));
    if (!preview.renamingFile().isEmpty()) fail("the rename field stays after its end");
    settle();
    followEditor();
    return m;
}

Motion Walk::copyEdits() {
    auto source = library().selectedImageURL();
    if (!source) source = library().selectionTargets().front();
    note("from " + rel(*source));
    if (!key(Qt::Key_C, int(Qt::ControlModifier | Qt::ShiftModifier))) fail("Copy Edits was not taken");
    if (Photo* p = photoAt(*source); p && p->edit) editClipboard_ = p->edit;
    return {};
}

Motion Walk::pasteEdits() {
    const auto targets = library().selectionTargets();
    note("onto " + std::to_string(targets.size()) + " photo(s)");
    if (!key(Qt::Key_V, int(Qt::ControlModifier | Qt::ShiftModifier))) fail("Paste Edits was not taken");
    for (const auto& t : targets) {
        // A photo that moved away can stay in the selection: the paste passes over it.
        Photo* p = photoAt(t);
        if (!p && fs::exists(t)) fail("a pasted-on photo is no photo of the walk");
        if (p) setEdit(*p, editClipboard_);
    }
    settle();
    return {};
}

// Copy puts the files on the clipboard; from a folder whose apply runs or
// waits the window may refuse it already (the paste would be refused).
Motion Walk::copyFiles() {
    note(std::to_string(library().selectionTargets().size()) + " file(s)");
    if (!key(Qt::Key_C, int(Qt::ControlModifier))) fail("Copy was not taken");
    if (refusalShows()) expectRefusal({*library().currentFolderURL()});
    return {};
}

// The files on the clipboard, copied or moved into the open folder: refused
// when that folder, or for a move one they come from, has an apply under way
// or waiting (a photo already written, carried elsewhere with its pending
// edit, would be written again there; a copy carries no entries).
Motion Walk::pasteFiles() {
    const bool move = chance(50);
    const fs::path folder = *library().currentFolderURL();
    Motion m;
    m.kind = move ? Motion::Kind::move : Motion::Kind::copy;
    m.folder = folder;
    std::vector<fs::path> heldFolders, from;
    if (held(folder)) heldFolders.push_back(folder);
    for (const auto& f : clipboard_.readFiles()) {
        takeAlong(m, f);
        if (move && fs::exists(f) && held(f.parent_path())) heldFolders.push_back(f.parent_path());
        if (move && fs::exists(f) && std::find(from.begin(), from.end(), f.parent_path()) == from.end())
            from.push_back(f.parent_path());
    }
    photosLeave(from);
    note(std::string(move ? "moving " : "copying ") + std::to_string(m.uids.size()) + " file(s) into " + rel(folder));
    key(Qt::Key_V, int(Qt::ControlModifier | (move ? Qt::AltModifier : Qt::NoModifier)));
    settle();
    if (!heldFolders.empty()) {
        expectRefusal(heldFolders);
        return {};
    }
    return m;
}

// The gallery menu's Move to… and Duplicate to… with the folder chosen.
Motion Walk::moveOrCopyTo(bool move) {
    const fs::path destination = pickOf(photoFolders());
    std::vector<fs::path> targets = library().selectionTargets();
    const fs::path from = *library().currentFolderURL();
    Motion m;
    m.kind = move ? Motion::Kind::move : Motion::Kind::copy;
    m.folder = destination;
    for (const auto& t : targets) takeAlong(m, t);
    note(std::string(move ? "Move to… " : "Duplicate to… ") + rel(destination) + " (" + std::to_string(targets.size()) + ")");
    std::vector<fs::path> heldFolders;
    if (move && held(from)) heldFolders.push_back(from);
    if (held(destination)) heldFolders.push_back(destination);
    const auto kept = move ? LibraryFileOps::urlsNotAlreadyIn(targets, destination) : targets;
    if (kept.empty()) return {};
    if (move) photosLeave({from});
    if (move) world_->photos->movePhotos(kept, destination);
    else world_->photos->duplicatePhotos(targets, destination);
    settle();
    if (!heldFolders.empty()) {
        expectRefusal(heldFolders);
        return {};
    }
    return m;
}

Motion Walk::duplicate() {
    const auto targets = library().selectionTargets();
    note(std::to_string(targets.size()) + " photo(s)");
    Motion m;
    m.kind = Motion::Kind::copy;
    m.folder = *library().currentFolderURL();
    for (const auto& t : targets)
        if (Photo* p = photoAt(t)) m.uids.insert(p->uid);
    if (!key(Qt::Key_D, int(Qt::ControlModifier))) fail("Duplicate was not taken");
    settle();
    if (held(m.folder)) {
        expectRefusal({m.folder});
        return {};
    }
    return m;
}

bool Walk::refusalShows() const {
    return dialogRow() == "applyError" && dialogState().applyErrorTitle == "Finish the Apply First";
}

void Walk::expectRefusal(const std::vector<fs::path>& heldFolders) {
    if (!refusalShows())
        fail("moving, copying or splitting photos of " + rel(heldFolders.front()) +
             ", whose apply is under way or waits, was not refused with its alert (" +
             (dialogRow().empty() ? std::string("no dialog") : dialogRow() + ": " + dialogState().applyErrorTitle) + ")");
    const std::string& message = dialogState().applyErrorMessage;
    const bool named = std::any_of(heldFolders.begin(), heldFolders.end(), [&](const fs::path& f) {
        return message.find("\u201C" + f.filename().string() + "\u201D") != std::string::npos;
    });
    if (!named) fail("the alert that refuses the move names no folder whose apply waits: " + message);
    note("(refused: Finish the Apply First)");
    // Its last button closes it (the first may bring a waiting apply's prompt).
    view().dialogs()->host().pressDialogButton(int(view().dialogs()->host().dialogButtons().size()) - 1);
    settle();
    if (refusalShows()) fail("the refusal's alert stays after its button");
}

Motion Walk::driveSplit(const fs::path& folder, int steps, bool stop, bool killOnTheWay) {
    Motion m;
    m.kind = Motion::Kind::split;
    m.folder = folder;
    SplitByDateViewModel* dialog = view().dialogs()->splitDialog();
    if (!dialog) fail("the split dialog did not come up for " + rel(folder));
    // Started and not finished: its steps wait on the split's clock.
    const auto running = [this, dialog] {
        return dialog->face() != QLatin1String("finished") && world_->splitClock->pending() > 0;
    };
    for (int i = 0; i < steps && running(); ++i) world_->splitClock->runNext();
    if (stop && dialog->stopEnabled()) {
        note("stopped");
        dialog->stop();
    }
    if (killOnTheWay) {
        note(running() ? "and killed on the way" : "and killed after its end");
        killWindow();
        // A split that left its journal is offered again.
        if (fs::exists(folder / kSplitJournalName)) interruptedSplits_.insert(folder);
        return m;
    }
    while (running())
        if (!world_->splitClock->runNext()) fail("the split of " + rel(folder) + " stalled");
    note("(" + dialog->summaryText().toStdString() + ")");
    dialog->done();
    settle();
    return m;
}

Motion Walk::splitByDate() {
    // A split moves photos out of the folder and into its date folders: not
    // of a folder whose apply runs or waits (a written photo would carry its
    // pending edit into a date folder and be written again there).
    const std::vector<fs::path> folders = photoFolders();
    if (folders.empty()) return {};
    fs::path folder = pickOf(folders);
    // Often the folder above the open one: its split carries entries into
    // the open folder.
    if (const auto& open = library().currentFolderURL(); open && chance(40))
        if (std::find(folders.begin(), folders.end(), open->parent_path()) != folders.end()) folder = open->parent_path();
    note(rel(folder));
    view().folders()->requestSplitByDate(QString::fromStdString(folder.string()));
    if (held(folder)) {
        expectRefusal({folder});
        return {};
    }
    photosLeave({folder});
    SplitByDateViewModel* dialog = view().dialogs()->splitDialog();
    if (!dialog) fail("the split dialog did not come up");
    dialog->appeared();
    static const char* granularities[] = {"day", "day", "month", "year"};
    const char* granularity = granularities[pick(4)];
    dialog->setGranularity(QString::fromLatin1(granularity));
    note(std::string("by ") + granularity);
    waitUntil([dialog] { return !dialog->isPlanning(); }, "the split plan");
    if (!dialog->canStart() || chance(10)) {
        note(dialog->canStart() ? "cancelled" : "(nothing to split)");
        dialog->cancel();
        settle();
        return {};
    }
    note("[" + dialog->summaryLine().toStdString() + "]");
    dialog->start();
    if (!dialog->startupFailureText().isEmpty()) note("(" + dialog->startupFailureText().toStdString() + ")");
    const int k = pick(10);
    return driveSplit(folder, pick(8), k == 0, k == 1 || k == 2);
}

Motion Walk::startApply() {
    note(std::to_string(view().batchApply()->pendingEditCount()) + " pending in " + rel(*library().currentFolderURL()));
    view().batchApply()->requestApply();
    if (dialogRow() != "applyEdits") fail("the apply dialog did not come up");
    return {};
}

// The apply dialog and the export folder's collision dialog: Cancel, or one
// of their two options and Apply, which starts the run at once.
Motion Walk::answerApplyChoice(TwoOptionDialogModel* dialog, const std::function<ApplyMode()>& chosen) {
    if (!dialog) fail("the \"" + dialogRow() + "\" dialog has no model");
    if (chance(15)) {
        note("Cancel");
        dialog->cancel();
        return {};
    }
    dialog->select(pick(2));
    const ApplyMode mode = chosen();
    note(mode.isExport() ? "Apply: export to " + rel(mode.targetFolder) : std::string("Apply: overwrite"));
    const fs::path folder = *library().currentFolderURL();
    world_->startedApplies.clear();
    const bool busy = applyActive();
    dialog->apply();
    // An apply in another mode than the folder's interrupted one settles
    // that one first, as Discard does, and starts afresh (also when nothing
    // is left to apply then). An export into a folder that exists asks
    // first, and starts nothing yet.
    const auto old = episodes_.find(folder);
    if (!busy && dialogRow() != "folderCollision" && old != episodes_.end() && !(old->second.mode == mode)) {
        clearWritten(folder, old->second, true);
        if (old->second.mode.isOverwrite()) editsFollowTheirPhotos(folder, old->second);
        episodes_.erase(old);
    }
    if (applyStarted(folder)) startRun(folder, mode);
    settle();
    return {};
}

Motion Walk::answerApplyDialog() {
    ApplyEditsDialogViewModel* dialog = view().dialogs()->applyDialog();
    return answerApplyChoice(dialog, [dialog] { return dialog->chosenMode(); });
}

Motion Walk::answerCollision() {
    EditedFolderCollisionDialogViewModel* dialog = view().dialogs()->collisionDialog();
    return answerApplyChoice(dialog, [dialog] {
        return ApplyMode::exportTo(std::filesystem::path(dialog->chosenFolder().toStdString()));
    });
}

Motion Walk::answerResume() {
    const auto summary = *dialogState().resumeBatchSummary;
    const int b = pick(3);
    const char* names[] = {"Resume", "Discard", "Ignore"};
    note(std::string(names[b]) + " for " + rel(summary.folder));
    const bool busy = applyActive();
    world_->startedApplies.clear();
    view().dialogs()->host().pressDialogButton(b);
    const bool started = applyStarted(summary.folder);
    if (b == 0 && !busy && !started && store().pendingEdits().empty()) {
        // With no pending edit left in the folder (its photos' edits were
        // undone or moved away) Resume starts nothing and leaves the record:
        // the prompt comes back at the next opening, until Discard.
        note("(nothing left to resume)");
    } else if (b == 0 && !busy) {
        if (!started) fail("Resume did not resume the apply");
        if (!episodes_.count(summary.folder)) fail("Resume started an apply the walk never confirmed");
        if (!(summary.mode == episodes_.at(summary.folder).mode)) fail("Resume offers another mode than the one confirmed");
        startRun(summary.folder, summary.mode);
    } else if (started) {
        fail("an apply started without Resume");
    } else if (b == 1) {
        auto it = episodes_.find(summary.folder);
        if (it == episodes_.end()) fail("Discard for an apply the walk never confirmed");
        // Discard takes the pending edits of the photos the apply wrote over.
        clearWritten(summary.folder, it->second, true);
        if (it->second.mode.isOverwrite()) editsFollowTheirPhotos(summary.folder, it->second);
        episodes_.erase(it);
    }
    settle();
    return {};
}

Motion Walk::answerSplitRecovery() {
    SplitRecoveryViewModel* dialog = view().dialogs()->recoveryDialog();
    if (!dialog) fail("the split prompt has no model");
    const fs::path folder = dialogState().splitRecovery->folder;
    Motion m;
    m.kind = Motion::Kind::split;
    m.folder = folder;
    // Resume and Roll back move photos out of and into the split's folder
    // and its date folders: refused while an apply runs or waits in one.
    std::vector<fs::path> heldFolders, around{folder};
    if (held(folder)) heldFolders.push_back(folder);
    if (const auto journal = SplitProgressJournal(folder).readDocument())
        for (const auto& bucket : journal->header.bucketDirectories) {
            around.push_back(folder / bucket);
            if (held(folder / bucket)) heldFolders.push_back(folder / bucket);
        }
    const auto refused = [&] {
        settle();
        expectRefusal(heldFolders);
        if (!fs::exists(folder / kSplitJournalName)) fail("a refused way out of the split of " + rel(folder) + " ended it");
        return Motion{};
    };
    switch (pick(3)) {
    case 0: {
        note("Resume " + rel(folder));
        photosLeave(around);
        if (!heldFolders.empty()) {
            dialog->resume();
            return refused();
        }
        interruptedSplits_.erase(folder);
        dialog->resume();
        settle();
        if (dialogRow() != "splitByDate") return m; // could not be resumed: an alert says why
        return driveSplit(folder, pick(8), false, chance(15));
    }
    case 1:
        note("Roll back " + rel(folder));
        photosLeave(around);
        if (!heldFolders.empty()) {
            dialog->rollBack();
            return refused();
        }
        interruptedSplits_.erase(folder);
        dialog->rollBack();
        settle();
        return m;
    default:
        note("Keep as-is " + rel(folder));
        interruptedSplits_.erase(folder);
        dialog->keepAsIs();
        settle();
        return m;
    }
}

Motion Walk::answerAlert() {
    note(dialogRow());
    view().dialogs()->host().pressDialogButton(0);
    settle();
    return {};
}

Motion Walk::letRendersGo() {
    const int n = gate_->release(1 + pick(3));
    note(std::to_string(n) + " render(s)");
    settle();
    return {};
}

Motion Walk::stopApply() {
    view().batchApply()->stopApply();
    settle();
    return {};
}

Motion Walk::timePasses() {
    world_->clock->advance(1100ms);
    settle();
    return {};
}

Motion Walk::kill() {
    if (applyActive()) note("(apply under way)");
    killWindow();
    return {};
}

// Another program works in folders the window does not show (the window
// would list the open folder's files as they were until it reads it again),
// also where an apply runs or waits. Not in the folders of an interrupted
// split: where the entries of a file renamed or replaced there belong (the
// split's folder or its date folder) is the recovery's guess to make.
std::vector<std::uint64_t> Walk::photosBehindTheWindow() const {
    const auto& open = library().currentFolderURL();
    std::vector<std::uint64_t> out;
    for (const auto& [uid, p] : photos_) {
        const fs::path folder = p.path.parent_path();
        if (!p.output && (!open || folder != *open) && !awaitsSplitRecovery(folder)) out.push_back(uid);
    }
    return out;
}

// Another program deletes a photo: its entries stay under its name in the
// folder's sidecar (the app cannot know where it went), and an apply that
// planned it does not write it.
Motion Walk::deleteBehindTheWindow() {
    const auto candidates = photosBehindTheWindow();
    if (candidates.empty()) return {};
    const std::uint64_t uid = pickOf(candidates);
    // (Not a photo whose file has a second name: the file would live on
    // there, one photo the walk no longer knows under that name.)
    if (hasSecondName(uid)) return {};
    const Photo p = photo(uid);
    note(rel(p.path));
    fs::remove(p.path);
    leaveOrphan(p);
    forget(uid);
    return {};
}

// Another program renames a photo within its folder, or swaps the names of
// two (often names an apply planned photos under). The app cannot tell a
// rename from a deletion and an arrival: the entries stay under the old name
// and the photo takes whatever the sidecar holds under its new one. An apply
// that planned it follows the file with the edit it planned for it, and
// writes it under its new name.
Motion Walk::renameBehindTheWindow() {
    const auto candidates = photosBehindTheWindow();
    if (candidates.empty()) return {};
    Photo& p = photo(pickOf(candidates));
    const fs::path folder = p.path.parent_path();
    std::vector<std::string> names;
    if (auto it = orphans_.find(folder); it != orphans_.end())
        for (const auto& [name, entry] : it->second) names.push_back(name);
    if (auto it = episodes_.find(folder); it != episodes_.end())
        for (const auto& [uid, planned] : it->second.planned)
            if (uid != p.uid) names.insert(names.end(), 3, planned.name);
    for (int i = 1; i <= 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 2 ? "DSCF%04d.JPG" : "IMG_%d.JPG", i);
        names.emplace_back(name);
    }
    const fs::path to = folder / pickOf(names);
    if (fs::exists(to)) {
        Photo* q = photoAt(to);
        if (!q || q->output || to == p.path) return {};
        note(rel(p.path) + " and " + rel(to) + " swap names");
        const fs::path aside = root_ / "swap.tmp";
        std::error_code ec;
        fs::rename(p.path, aside, ec);
        if (!ec) fs::rename(to, p.path, ec);
        if (!ec) fs::rename(aside, to, ec);
        if (ec) fail("could not swap " + rel(p.path) + " and " + rel(to) + ": " + ec.message());
        leaveOrphan(p);
        leaveOrphan(*q);
        q->path = p.path;
        p.path = to;
        takeEntriesUnder(p);
        takeEntriesUnder(*q);
        return {};
    }
    note(rel(p.path) + " to " + to.filename().string());
    std::error_code ec;
    fs::rename(p.path, to, ec);
    if (ec) fail("could not rename " + rel(p.path) + ": " + ec.message());
    leaveOrphan(p);
    p.path = to;
    takeEntriesUnder(p);
    return {};
}

// Another program puts a different photo of the walk under a photo's name:
// a new file renamed over it (a new inode) or the bytes written into the
// file itself (the same inode, as an editor saving in place would). The app
// cannot know: the entries under the name are the newcomer's now, an edit
// among them too, but an apply that planned the photo writes neither it (it
// is gone) nor the newcomer (not the file its edit was planned for).
Motion Walk::replaceBehindTheWindow() {
    const auto candidates = photosBehindTheWindow();
    if (!candidates.empty()) replace(pickOf(candidates));
    return {};
}

void Walk::replace(std::uint64_t uid) {
    std::vector<std::uint64_t> sources;
    for (const auto& [other, p] : photos_)
        if (!p.output) sources.push_back(other);
    if (sources.size() < 2) return;
    std::uint64_t from = uid;
    while (from == uid) from = pickOf(sources);
    const Photo old = photo(uid);
    Photo copy;
    copy.uid = nextUid_++;
    copy.path = old.path;
    copy.sample = photo(from).sample;
    copy.trailer = photo(from).trailer + uidTag(copy.uid);
    // (Written in place, one file under two names would change under both;
    // renamed over, the file would live on under its second name.)
    const bool inPlace = chance(50) && !hasSecondName(uid);
    if (hasSecondName(uid)) return;
    note(rel(photo(from).path) + " over " + rel(old.path) + (inPlace ? " (in place)" : " (renamed over)"));
    if (inPlace) {
        if (!writeBytes(old.path, contentOf(copy))) fail("could not write " + rel(old.path));
    } else {
        const fs::path staged = root_ / "incoming.tmp";
        std::error_code ec;
        if (!writeBytes(staged, contentOf(copy))) fail("could not write " + staged.string());
        fs::rename(staged, old.path, ec);
        if (ec) fail("could not rename over " + rel(old.path) + ": " + ec.message());
    }
    leaveOrphan(old);
    forget(uid);
    auto [it, added] = photos_.emplace(copy.uid, copy);
    takeEntriesUnder(it->second);
}

// Another writer (a second window, a sync tool) rewrites a folder's sidecar
// with ratings and flags of its own for one or two photos, keeping the rest.
// A folder the window does not hold reads them when it opens. The open
// folder's store takes them in at its next save and keeps its own changes
// made since its last save; the user paused a second first, so the store had
// saved everything before.
Motion Walk::writeSidecarBehindTheWindow() {
    const auto& open = library().currentFolderURL();
    std::vector<fs::path> folders;
    for (const auto& f : photoFolders())
        if (!(unfolded_ && open && f == *open)) folders.push_back(f);
    if (folders.empty()) return {};
    const fs::path folder = pickOf(folders);
    std::vector<Photo*> inside;
    for (auto& [uid, p] : photos_)
        if (!p.output && p.path.parent_path() == folder) inside.push_back(&p);
    if (inside.empty()) return {};
    const bool held = open && *open == folder && store().currentDirectory() == folder;
    if (held) {
        world_->clock->advance(1100ms);
        settle();
        foldOutsideWrite(false);
        if (unfolded_) return {};
    }
    const auto read = SidecarFile::read(folder);
    if (read.status == SidecarFile::ReadResult::Status::unreadable) fail("the sidecar of " + rel(folder) + " is unreadable");
    DirectoryMetadata metadata = read.metadata;
    metadata.version = DirectoryMetadata::kCurrentVersion;
    OutsideWrite w{folder, {}, {}};
    const Entries before = expectedEntries(folder);
    // In the folders of an interrupted split a photo's entries may still be
    // on their way to it: the other program sees only what the file holds,
    // and fills in stars or a flag where there are none. What it set is the
    // photo's, over the rest of the photo's own entry (the recovery can tell
    // a change from a stale entry, not a clearing from what it never saw).
    const bool onTheWay = awaitsSplitRecovery(folder) && !held;
    const int n = 1 + pick(2);
    for (int k = 0; k < n; ++k) {
        const Photo& p = *inside[std::size_t(pick(int(inside.size())))];
        const std::string name = p.path.filename().string();
        if (onTheWay) {
            const auto onDisk = metadata.images.find(name);
            ImageRating r = onDisk == metadata.images.end() ? ImageRating{} : onDisk->second;
            bool filled = false;
            if (chance(70)) {
                const int stars = 1 + pick(5);
                if (r.rating == 0) {
                    r.rating = stars;
                    filled = true;
                }
            } else if (!r.flag) {
                r.flag = chance(50) ? ImageFlag::pick : ImageFlag::reject;
                filled = true;
            }
            if (!filled) continue;
            w.theirs[name] = r;
            metadata.images[name] = r;
            note(name + ": rating " + std::to_string(r.rating) + " flag " + flagText(r.flag));
            continue;
        }
        ImageRating r = w.theirs.count(name) ? w.theirs.at(name) : before.ratings.count(name) ? before.ratings.at(name) : ImageRating{};
        if (chance(70)) r.rating = (r.rating + 1 + pick(5)) % 6;
        else r.flag = r.flag ? std::nullopt : std::optional<ImageFlag>(chance(50) ? ImageFlag::pick : ImageFlag::reject);
        w.theirs[name] = r;
        if (before.ratings.count(name)) w.base[name] = before.ratings.at(name);
        if (r.isEmpty()) metadata.images.erase(name);
        else metadata.images[name] = r;
        note(name + ": rating " + std::to_string(r.rating) + " flag " + flagText(r.flag));
    }
    note(std::string("in ") + rel(folder) + (held ? " (open)" : ""));
    if (const auto ec = SidecarFile::write(folder, encodeDirectoryMetadata(metadata)))
        fail("could not write the sidecar of " + rel(folder) + ": " + ec.message());
    if (held) {
        unfolded_ = std::move(w);
        storeHashMoved_ = false;
    } else if (onTheWay) {
        for (const auto& [name, r] : w.theirs) {
            Photo& p = *photoAt(folder / name);
            if (r.flag) p.flag = r.flag;
            if (r.rating != 0) p.rating = r.rating;
        }
    } else {
        for (const auto& [name, r] : w.theirs) setRatingUnder(folder, name, r);
    }
    return {};
}

// Photos another program may touch or move and put back: any of the walk's
// but in the folders of an interrupted split, the open folder's too (neither
// changes what the window lists).
static bool touchable(const Photo& p) { return !p.output; }

void Walk::touch(Photo& p) {
    // Backup and sync tools set a modification time of their own.
    std::error_code ec;
    const auto was = fs::last_write_time(p.path, ec);
    if (ec) fail("could not read the time of " + rel(p.path) + ": " + ec.message());
    const auto by = std::chrono::seconds(chance(50) ? 1 + pick(3600) : -1 - pick(3600));
    fs::last_write_time(p.path, was + by, ec);
    if (ec) fail("could not touch " + rel(p.path) + ": " + ec.message());
    ++p.epoch;
    disturb(p);
}

void Walk::moveAndBack(Photo& p) {
    // Out to another file system and back: a new inode with the same bytes
    // and the same modification time.
    std::error_code ec;
    const auto was = fs::last_write_time(p.path, ec);
    const fs::path away = root_ / "away.tmp";
    const auto bytes = readBytes(p.path);
    if (ec || !bytes || !writeBytes(away, *bytes)) fail("could not copy " + rel(p.path) + " away");
    fs::last_write_time(away, was, ec);
    if (!ec) fs::rename(away, p.path, ec);
    if (ec) fail("could not put " + rel(p.path) + " back: " + ec.message());
    ++p.epoch;
    disturb(p);
    for (auto l = hardLinks_.begin(); l != hardLinks_.end();)
        l = l->first == p.uid || l->second == p.uid ? hardLinks_.erase(l) : std::next(l);
}

Motion Walk::touchBehindTheWindow() {
    std::vector<std::uint64_t> candidates;
    for (const auto& [uid, p] : photos_)
        if (touchable(p) && !awaitsSplitRecovery(p.path.parent_path())) candidates.push_back(uid);
    if (candidates.empty()) return {};
    Photo& p = photo(pickOf(candidates));
    note(rel(p.path));
    touch(p);
    return {};
}

Motion Walk::moveAwayAndBack() {
    // (Not one file under two names, nor a second name: the walk tells them
    // apart by their names, and a copy of either would be the other's.)
    std::vector<std::uint64_t> candidates;
    for (const auto& [uid, p] : photos_)
        if (touchable(p) && !awaitsSplitRecovery(p.path.parent_path()) && !p.linkOf && !hasSecondName(uid))
            candidates.push_back(uid);
    if (candidates.empty()) return {};
    Photo& p = photo(pickOf(candidates));
    note(rel(p.path));
    moveAndBack(p);
    return {};
}

std::vector<std::uint64_t> Walk::plannedOutOfSight() const {
    const auto& open = library().currentFolderURL();
    std::vector<std::uint64_t> candidates;
    for (const auto& [folder, episode] : episodes_) {
        if ((open && folder == *open) || awaitsSplitRecovery(folder)) continue;
        for (const auto& [uid, pending] : episode.planned)
            if (const auto it = photos_.find(uid); it != photos_.end() && it->second.path.parent_path() == folder)
                candidates.push_back(uid);
    }
    return candidates;
}

// Another program puts a symbolic link to a file elsewhere under the name of
// a photo an apply planned, in a folder the window does not show. The photo
// is gone; its entries stay under the name. The link is never followed: the
// file it points to and the link stay as they are.
Motion Walk::symlinkUnderPendingName() {
    const std::vector<std::uint64_t> candidates = plannedOutOfSight();
    if (candidates.empty()) return {};
    const Photo old = photo(pickOf(candidates));
    if (hasSecondName(old.uid)) return {}; // (its file would live on there)
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / ("linked" + std::to_string(nextForeign_++) + ".JPG");
    // Bytes of no photo of the walk.
    const std::string bytes = samples_[std::size_t(pick(int(samples_.size())))] + "#ZWX" + std::to_string(nextForeign_) + ";";
    if (!writeBytes(target, bytes)) fail("could not write " + target.string());
    const fs::path staged = root_ / "link.tmp";
    std::error_code ec;
    fs::create_symlink(target, staged, ec);
    if (!ec) fs::rename(staged, old.path, ec);
    if (ec) fail("could not put a link under " + rel(old.path) + ": " + ec.message());
    note(rel(old.path));
    leaveOrphan(old);
    forget(old.uid);
    symlinks_[old.path] = Symlink{target, bytes};
    return {};
}

// Another program gives the file of a photo a second name: the name of a
// photo an apply planned, in a folder the window does not show. That photo
// is gone; its entries stay under the name, now the second name's. Neither
// name may be written while both name one file.
Motion Walk::hardLinkUnderPendingName() {
    const std::vector<std::uint64_t> candidates = plannedOutOfSight();
    if (candidates.empty()) return {};
    const Photo old = photo(pickOf(candidates));
    if (hasSecondName(old.uid)) return {}; // (its file would live on there)
    std::vector<std::uint64_t> files;
    for (const auto& [uid, p] : photos_) {
        std::error_code same;
        if (!p.output && uid != old.uid && p.path.parent_path() == old.path.parent_path() && !fs::equivalent(p.path, old.path, same))
            files.push_back(uid);
    }
    if (files.empty()) return {};
    const Photo& file = photo(pickOf(files));
    const fs::path staged = root_ / "photos" / ".link.tmp";
    std::error_code ec;
    fs::remove(staged, ec);
    fs::create_hard_link(file.path, staged, ec);
    if (!ec) fs::rename(staged, old.path, ec);
    if (ec) fail("could not link " + rel(file.path) + " under " + rel(old.path) + ": " + ec.message());
    note(rel(file.path) + " under " + rel(old.path));
    leaveOrphan(old);
    forget(old.uid);
    Photo second;
    second.uid = nextUid_++;
    second.path = old.path;
    second.sample = file.sample;
    second.trailer = file.trailer;
    second.linkOf = file.uid;
    hardLinks_.insert({file.uid, second.uid});
    disturb(file);
    auto [it, added] = photos_.emplace(second.uid, second);
    takeEntriesUnder(it->second);
    return {};
}

// Copies out of a folder whose apply runs or waits are made, also of a name
// another program made a link or a second name there: the copy is a file of
// its own with the bytes found through the name.
void Walk::takeAlong(Motion& m, const fs::path& f) {
    if (Photo* p = photoAt(f)) {
        m.uids.insert(p->uid);
        if (p->linkOf) m.uids.insert(*p->linkOf);
    }
    if (const auto link = symlinks_.find(f); link != symlinks_.end() && m.kind == Motion::Kind::copy)
        m.throughLinks.push_back(link->second.bytes);
}

bool Walk::hasSecondName(std::uint64_t uid) const {
    return std::any_of(hardLinks_.begin(), hardLinks_.end(), [uid](const auto& l) { return l.first == uid || l.second == uid; });
}

Photo* Walk::linkAt(const fs::path& path, const Motion& motion) {
    for (auto& [uid, p] : photos_) {
        if (!p.linkOf) continue;
        if (p.path == path) return &p;
        if (motion.kind == Motion::Kind::rename && motion.uids.count(uid) && !motion.newName.empty() &&
            p.path.parent_path() / motion.newName == path)
            return &p;
    }
    return nullptr;
}

// The other program takes its links away once no apply runs or waits in
// their folder (a later split of the folder is no place for them); a second
// name becomes a file of its own (a copy put in its place, tagged anew: the
// name and its entries stay, so the open folder's list stays right).
void Walk::dropLinksOutsideApplies() {
    for (auto it = symlinks_.begin(); it != symlinks_.end();) {
        if (held(it->first.parent_path())) {
            ++it;
            continue;
        }
        std::error_code ec;
        if (fs::is_symlink(it->first)) fs::remove(it->first, ec);
        it = symlinks_.erase(it);
    }
    for (auto& [uid, second] : photos_) {
        if (!second.linkOf || held(second.path.parent_path())) continue;
        second.trailer += uidTag(second.uid);
        const fs::path staged = root_ / "photos" / ".unlink.tmp";
        std::error_code ec;
        if (!writeBytes(staged, contentOf(second))) fail("could not write " + staged.string());
        fs::rename(staged, second.path, ec);
        if (ec) fail("could not put a file of its own under " + rel(second.path) + ": " + ec.message());
        second.linkOf.reset();
        for (auto l = hardLinks_.begin(); l != hardLinks_.end();)
            l = l->second == uid ? hardLinks_.erase(l) : std::next(l);
    }
}

std::vector<std::uint64_t> Walk::photosAwaitingInstall() const {
    std::vector<std::uint64_t> out;
    for (const RenderEvent& e : gate_->awaitingInstall())
        if (e.sourceUid && photos_.count(*e.sourceUid) && !photos_.at(*e.sourceUid).output &&
            std::find(out.begin(), out.end(), *e.sourceUid) == out.end())
            out.push_back(*e.sourceUid);
    return out;
}

Motion Walk::letInstallsGo() {
    const auto waiting = gate_->awaitingInstall();
    int n = 0;
    for (const RenderEvent& e : waiting)
        if (n < 3 && (n == 0 || chance(50)) && gate_->install(e.serial)) {
            note(rel(e.source));
            ++n;
        }
    settle();
    return {};
}

Motion Walk::touchAtInstall() {
    const auto candidates = photosAwaitingInstall();
    if (candidates.empty()) return {};
    Photo& p = photo(pickOf(candidates));
    note(rel(p.path));
    touch(p);
    return {};
}

Motion Walk::moveAwayAndBackAtInstall() {
    std::vector<std::uint64_t> candidates;
    for (const auto uid : photosAwaitingInstall())
        if (!photo(uid).linkOf && !hasSecondName(uid)) candidates.push_back(uid);
    if (candidates.empty()) return {};
    Photo& p = photo(pickOf(candidates));
    note(rel(p.path));
    moveAndBack(p);
    return {};
}

// Another program puts another photo under the name of one whose render
// waits to install (the open folder's too: the name stays). Not the photo
// the editor shows (its history belongs to the file it loaded).
Motion Walk::replaceAtInstall() {
    std::vector<std::uint64_t> candidates;
    for (const auto uid : photosAwaitingInstall())
        if (uid != editorUid_ && !awaitsSplitRecovery(photo(uid).path.parent_path())) candidates.push_back(uid);
    if (candidates.empty()) return {};
    replace(pickOf(candidates));
    return {};
}

// The user pastes edits onto a photo of the open folder whose render is
// under way (started with the edit it had) or waits at its install, or that
// waits in the queue or for Resume.
Motion Walk::pasteEditsWhilePhotoWaits() {
    const fs::path folder = *library().currentFolderURL();
    std::vector<std::uint64_t> candidates = photosAwaitingInstall();
    for (const RenderEvent& e : gate_->started())
        if (e.sourceUid) candidates.push_back(*e.sourceUid);
    if (auto ep = episodes_.find(folder); ep != episodes_.end() && (candidates.empty() || chance(50)))
        for (const auto& [uid, pending] : ep->second.planned) candidates.push_back(uid);
    const auto& urls = library().imageURLs();
    std::vector<int> positions;
    for (const auto uid : candidates) {
        if (!photos_.count(uid)) continue;
        const auto at = std::find(urls.begin(), urls.end(), photo(uid).path);
        if (at != urls.end()) positions.push_back(int(at - urls.begin()));
    }
    if (positions.empty()) return {};
    const int i = pickOf(positions);
    note("selects " + rel(urls[std::size_t(i)]) + ",");
    library().selectImage(i);
    return pasteEdits();
}

// Another program puts back the sidecar of a folder from before its apply
// (a backup restored, a sync tool): the entries are those of then, by name,
// and no apply is recorded any more. The folder is not open and no run is
// under way in it; the progress log still proves what the apply wrote: the
// photos that hold their edit are not written again.
Motion Walk::restoreOldSidecar() {
    const auto& open = library().currentFolderURL();
    std::vector<fs::path> folders;
    for (const auto& [folder, episode] : episodes_)
        if (episode.before && !(open && folder == *open) && runner().activeSourceFolder() != folder &&
            !awaitsSplitRecovery(folder) && !(unfolded_ && unfolded_->folder == folder) && fs::is_directory(folder))
            folders.push_back(folder);
    if (folders.empty()) return {};
    const fs::path folder = pickOf(folders);
    const Episode episode = episodes_.at(folder);
    note(rel(folder) + " (the apply of run " + std::to_string(episode.id) + " is no longer recorded)");
    if (const auto ec = SidecarFile::write(folder, encodeDirectoryMetadata(*episode.before)))
        fail("could not write the sidecar of " + rel(folder) + ": " + ec.message());
    episodes_.erase(folder);
    auto& orphans = orphans_[folder];
    orphans.clear();
    std::set<std::string> named;
    for (auto& [uid, p] : photos_) {
        if (p.output || p.path.parent_path() != folder) continue;
        const std::string name = p.path.filename().string();
        named.insert(name);
        const auto then = episode.entriesBefore.find(name);
        const Orphan entry = then == episode.entriesBefore.end() ? Orphan{} : then->second;
        p.rating = entry.rating.rating;
        p.flag = entry.rating.flag;
        p.edit = entry.edit;
        p.version = entry.edit ? entry.version : nextVersion_++;
        if (editorUid_ == uid) {
            undo_.clear();
            redo_.clear();
        }
    }
    for (const auto& [name, entry] : episode.entriesBefore)
        if (!named.count(name) && (!entry.rating.isEmpty() || entry.edit)) orphans[name] = entry;
    if (orphans.empty()) orphans_.erase(folder);
    return {};
}

// Ctrl+0 in the editor asks before every value goes back to its default.
Motion Walk::resetAll() {
    if (!key(Qt::Key_0, int(Qt::ControlModifier))) fail("Ctrl+0 was not taken in the editor");
    if (view().dialogs()->host().alertKind() != QLatin1String("resetEdits")) fail("the reset alert did not come up");
    return {};
}

// Delete asks before the targets go to the trash.
Motion Walk::deletePhotos() {
    note(std::to_string(library().selectionTargets().size()) + " photo(s)");
    if (!key(Qt::Key_Delete)) fail("Delete was not taken");
    if (view().dialogs()->host().alertKind() != QLatin1String("deleteImages")) fail("the delete alert did not come up");
    return {};
}

// The reset and delete alerts: the first button confirms, the second cancels.
Motion Walk::answerConfirmation() {
    const std::string kind = view().dialogs()->host().alertKind().toStdString();
    const bool confirm = chance(70);
    note(kind + (confirm ? ": confirmed" : ": cancelled"));
    Motion m;
    if (confirm && kind == "resetEdits" && editorUid_) {
        Photo& p = photo(*editorUid_);
        undo_.push_back(p.edit);
        redo_.clear();
        setEdit(p, std::nullopt);
    }
    if (confirm && kind == "deleteImages") {
        m.kind = Motion::Kind::remove;
        for (const auto& t : library().selectionTargets())
            if (Photo* p = photoAt(t)) m.uids.insert(p->uid);
    }
    view().dialogs()->host().pressAlertButton(confirm ? 0 : 1);
    waitForDecode();
    followEditor();
    return m;
}

Motion Walk::toggleOverlay() {
    key(view().dialogs()->showShortcutOverlay() ? Qt::Key_Escape : Qt::Key_Question);
    return {};
}

// ---- The loop ----

void Walk::step(int index) {
    using Action = Motion (Walk::*)();
    struct Choice {
        int weight;
        const char* name;
        std::function<Motion()> run;
    };
    std::vector<Choice> choices;
    const auto add = [&](int weight, const char* name, std::function<Motion()> run) {
        choices.push_back({weight, name, std::move(run)});
    };
    const auto of = [this](Action a) { return [this, a] { return (this->*a)(); }; };
    dropLinksOutsideApplies();

    // Deletions take photos away and copies bring them: keep about nine.
    int population = 0;
    for (const auto& [uid, p] : photos_) population += p.output ? 0 : 1;
    const bool many = population > 9, few = population < 6;

    const bool modal = view().isModalPresented();
    const auto m = mode();
    const bool libraryMode = m == mainwindow::ViewMode::library;
    const bool editorMode = m == mainwindow::ViewMode::editor;
    const auto selected = library().selectedImageURL();
    const bool listed = !library().imageURLs().empty();
    const bool targets = !library().selectionTargets().empty();
    const bool folderOpen = library().currentFolderURL().has_value();

    if (!modal) {
        if (libraryMode) {
            add(5, "open folder", of(&Walk::openFolder));
            add(2, "split by date", of(&Walk::splitByDate));
            if (listed) {
                add(10, "select", of(&Walk::selectPhoto));
                add(5, "select several", of(&Walk::selectSeveral));
                add(6, "open editor", of(&Walk::openEditor));
            }
            if (selected) add(held(*library().currentFolderURL()) ? 8 : 4, "rename", of(&Walk::rename));
            if (selected) add(3, "preview stars", of(&Walk::rateInPreview));
            if (targets) {
                {
                    Photo* source = selected ? photoAt(*selected) : nullptr;
                    add(source && source->edit ? 6 : 1, "Copy Edits", of(&Walk::copyEdits));
                }
                add(2, "Copy", of(&Walk::copyFiles));
                add(few ? 6 : 2, "Duplicate", of(&Walk::duplicate));
                add(3, "Move to", [this] { return moveOrCopyTo(true); });
                add(few ? 6 : 2, "Duplicate to", [this] { return moveOrCopyTo(false); });
                if (library().editClipboard()->hasPayload()) add(8, "Paste Edits", of(&Walk::pasteEdits));
            }
            const auto onClipboard = clipboard_.readFiles();
            const bool anyOnDisk = std::any_of(onClipboard.begin(), onClipboard.end(), [](const fs::path& f) { return fs::exists(f); });
            if (folderOpen && anyOnDisk) add(2, "Paste", of(&Walk::pasteFiles));
        }
        if (editorMode) {
            if (world_->document->hasImage()) {
                add(12, "change value", of(&Walk::changeValue));
                add(5, "undo", [this] { return undoOrRedo(false); });
                add(2, "redo", [this] { return undoOrRedo(true); });
            }
            if (world_->document->hasImage()) add(1, "reset all", of(&Walk::resetAll));
            add(4, "next photo", of(&Walk::stepPhoto));
            add(5, "Escape", of(&Walk::escape));
        }
        if ((libraryMode || editorMode) && selected) add(8, "rate or flag", of(&Walk::rateOrFlag));
        if ((libraryMode || editorMode) && targets && many) add(1, "delete", of(&Walk::deletePhotos));
        add(libraryMode || editorMode ? 2 : 10, "change mode", of(&Walk::changeMode));
        if (!libraryMode && !editorMode) add(1, "Escape", of(&Walk::escape));
        if ((libraryMode || editorMode) && folderOpen && !applyActive() && view().batchApply()->pendingEditCount() > 0)
            add(5, "apply", of(&Walk::startApply));
        add(1, "shortcut overlay", of(&Walk::toggleOverlay));
    } else if (view().dialogs()->showShortcutOverlay()) {
        add(10, "close overlay", of(&Walk::toggleOverlay));
    } else if (!view().dialogs()->host().alertKind().isEmpty()) {
        add(10, "confirmation", of(&Walk::answerConfirmation));
    } else {
        const std::string row = dialogRow();
        if (row == "applyEdits") add(10, "apply dialog", of(&Walk::answerApplyDialog));
        else if (row == "folderCollision") add(10, "collision dialog", of(&Walk::answerCollision));
        else if (row == "resumeApply") add(10, "resume prompt", of(&Walk::answerResume));
        else if (row == "splitRecovery") add(10, "split prompt", of(&Walk::answerSplitRecovery));
        else if (row == "applyResult" || row == "applyError") add(10, "alert", of(&Walk::answerAlert));
        else fail("a dialog shows that the walk cannot answer: \"" + row + "\"");
    }
    if (!gate_->awaitingInstall().empty()) {
        add(6, "installs", of(&Walk::letInstallsGo));
        add(2, "touched at the install", of(&Walk::touchAtInstall));
        add(1, "moved away and back at the install", of(&Walk::moveAwayAndBackAtInstall));
        add(2, "replaced at the install", of(&Walk::replaceAtInstall));
    }
    if (!modal && libraryMode && folderOpen && library().editClipboard()->hasPayload() && held(*library().currentFolderURL()))
        add(3, "Paste Edits while a photo waits", of(&Walk::pasteEditsWhilePhotoWaits));
    if (applyActive()) {
        if (gate_->parked() > 0) add(6, "renders", of(&Walk::letRendersGo));
        if (runner().phase() == Phase::running) add(2, "stop apply", of(&Walk::stopApply));
    }
    if (many) add(1, "deleted behind the window", of(&Walk::deleteBehindTheWindow));
    add(2, "renamed behind the window", of(&Walk::renameBehindTheWindow));
    add(2, "replaced behind the window", of(&Walk::replaceBehindTheWindow));
    add(2, "sidecar written behind the window", of(&Walk::writeSidecarBehindTheWindow));
    add(episodes_.empty() ? 1 : 2, "touched behind the window", of(&Walk::touchBehindTheWindow));
    add(1, "moved away and back", of(&Walk::moveAwayAndBack));
    if (!episodes_.empty()) add(1, "link under a pending name", of(&Walk::symlinkUnderPendingName));
    if (!episodes_.empty()) add(1, "second name under a pending name", of(&Walk::hardLinkUnderPendingName));
    if (!episodes_.empty()) add(1, "old sidecar put back", of(&Walk::restoreOldSidecar));
    add(1, "time passes", of(&Walk::timePasses));
    add(applyActive() ? 3 : 1, "kill", of(&Walk::kill));

    int total = 0;
    for (const auto& c : choices) total += c.weight;
    int r = pick(total);
    const Choice* chosen = &choices.front();
    for (const auto& c : choices) {
        if (r < c.weight) {
            chosen = &c;
            break;
        }
        r -= c.weight;
    }
    report_.steps.push_back(std::to_string(index) + ". " + chosen->name);
    ++report_.counts[chosen->name];
    const Motion motion = chosen->run();
    takeStarts();
    takeRenders();
    takeFinishedApplies();
    followEditor();
    if (options_.echo) std::cout << report_.steps.back() << std::endl;
    const std::string name = chosen->name;
    check(motion, name == "time passes" || name == "kill");
}

WalkReport Walk::run() {
    try {
        makeFolders();
        build();
        check({}, true);
        for (int i = 1; i <= options_.steps; ++i) step(i);
        // The end: a second passes, every folder's sidecar is on disk.
        report_.steps.push_back("end: time passes");
        timePasses();
        check({}, true);
    } catch (const std::exception& e) {
        report_.passed = false;
        std::ostringstream out;
        out << "folder walk, seed " << options_.seed << ": " << e.what() << "\nafter these steps:\n";
        for (const auto& s : report_.steps) out << "  " << s << "\n";
        out << "replay: bench_folder_walk --seed " << options_.seed << " --steps " << report_.steps.size() << "\n";
        if (options_.keep && temp_) {
            temp_->setAutoRemove(false);
            out << "the folders are left in " << root_.string() << "\n";
        }
        report_.failure = out.str();
    }
    gate_->setOpen(true);
    world_.reset();
    return report_;
}

} // namespace

WalkReport runFolderWalk(const WalkOptions& options) { return Walk(options).run(); }

} // namespace zarid::walk
