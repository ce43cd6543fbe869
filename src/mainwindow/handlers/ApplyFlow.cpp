/*
 * Takes a batch apply from the dialog to the runner, with its side paths for a taken target
 * folder, a failed start and an interrupted run. The steps pass data through the shared dialog
 * state: requestApply parks the mode there while the collision question is open, and
 * checkInterruptedBatch parks the summary that resume, discard and ignore later use. Each change
 * is followed by notify, and a run starts only through startApply.
 */
#include "mainwindow/handlers/ApplyFlow.hpp"

#include <QDir>

#include <system_error>

#include "core/Uuid.hpp"
#include "library/services/PhotoLibrary.hpp"

namespace zarid::mainwindow {

namespace fs = std::filesystem;

namespace {

// Anything at the path, a dangling link included.
bool itemExists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

std::string numbered(const std::string& suffix) { return "edited (" + suffix + ")"; }
} // namespace

ApplyFlow::ApplyFlow(PhotoLibrary& library, BatchApplyRunner& runner, DialogContext dialogs)
    : library_(library), apply_(library, runner), dialogs_(std::move(dialogs)) {}

ApplyFlow::Path ApplyFlow::editedFolderURL() const {
    const auto& folder = library_.currentFolderURL();
    // The home folder merely gives the dialog a path to show when no folder is open; startApply
    // refuses to run in that case.
    const Path base = folder ? *folder : Path(QDir::homePath().toStdString());
    return base / "edited";
}

// Only the parent of the given path counts; the name is built from "edited" each time. With
// "edited (2)" taken the result is "edited (3)". Once 2 to 99 are all taken, eight characters of a
// random UUID take the number's place.
ApplyFlow::Path ApplyFlow::nextNumberedFolder(const Path& after) {
    const Path parent = after.parent_path();
    for (int n = 2; n <= 99; ++n) {
        Path candidate = parent / numbered(std::to_string(n));
        if (!itemExists(candidate)) return candidate;
    }
    return parent / numbered(Uuid::random().toString().substr(0, 8));
}

ApplyFlow::ApplyDialogContent ApplyFlow::applyDialogContent() const {
    const Path target = editedFolderURL();
    return {apply_.pendingCount(), target.filename().string(), target};
}

std::optional<ApplyFlow::CollisionDialogContent> ApplyFlow::collisionDialogContent() const {
    const auto& mode = dialogs_.state.pendingApplyMode;
    if (!mode || !mode->isExport()) return std::nullopt;
    return CollisionDialogContent{mode->targetFolder, nextNumberedFolder(mode->targetFolder)};
}

void ApplyFlow::showApplyDialog() {
    dialogs_.state.showApplyAlert = true;
    dialogs_.notify();
}

void ApplyFlow::cancelApplyDialog() {
    dialogs_.state.showApplyAlert = false;
    dialogs_.notify();
}

void ApplyFlow::applyDialogChose(const ApplyMode& mode) {
    dialogs_.state.showApplyAlert = false;
    dialogs_.notify();
    requestApply(mode);
}

void ApplyFlow::requestApply(ApplyMode mode) {
    // Overwriting has no target folder to collide with, and a free target needs no question.
    // Otherwise the mode waits in pendingApplyMode, from which collisionDialogContent takes its
    // folders.
    if (mode.isOverwrite() || !itemExists(mode.targetFolder)) {
        startApply(mode);
        return;
    }
    dialogs_.state.pendingApplyMode = mode;
    dialogs_.state.showCollisionAlert = true;
    dialogs_.notify();
}

void ApplyFlow::cancelCollision() {
    dialogs_.state.showCollisionAlert = false;
    dialogs_.state.pendingApplyMode.reset();
    dialogs_.notify();
}

void ApplyFlow::collisionChose(Path folder) {
    dialogs_.state.showCollisionAlert = false;
    dialogs_.notify();
    // Goes straight to startApply, because requestApply would ask the same question again if the
    // chosen folder exists.
    startApply(ApplyMode::exportTo(folder));
}

void ApplyFlow::startApply(ApplyMode mode) {
    auto& state = dialogs_.state;
    const auto folder = library_.currentFolderURL();
    if (!folder) {
        state.raiseError(kApplyErrorTitle, "No folder open.");
        dialogs_.notify();
        return;
    }
    try {
        // A false return ends here with the state untouched and no notice. After a start or an
        // exception the pending mode is dropped, and one notify announces that along with any
        // error.
        if (!apply_.start(mode)) return;
    } catch (const std::exception& e) {
        state.raiseError(kApplyErrorTitle, e.what());
    }
    state.pendingApplyMode.reset();
    dialogs_.notify();
}

void ApplyFlow::dismissError() {
    dialogs_.state.showApplyErrorAlert = false;
    dialogs_.state.applyErrorMessage.clear();
    dialogs_.state.applyErrorTitle.clear();
    dialogs_.state.heldApplyFolder.reset();
    dialogs_.notify();
}

void ApplyFlow::dismissResult() {
    dialogs_.state.showApplyCompleteAlert = false;
    dialogs_.state.applyCompleteSummary.reset();
    dialogs_.notify();
}

void ApplyFlow::checkInterruptedBatch(const Path& folder) {
    const auto interrupted = apply_.interrupted(folder);
    if (!interrupted) return;
    // The folder is stored with the summary so that resuming and closing can check that they
    // concern the same one.
    dialogs_.state.resumeBatchSummary = ResumeBatchSummary{interrupted->totalImages, interrupted->alreadyDone,
                                                           interrupted->startedAt, interrupted->mode, folder};
    dialogs_.state.showResumeAlert = true;
    dialogs_.notify();
}

// True means the folder is held and the error is already raised, so the caller must not go on.
bool ApplyFlow::refuseWhenHeld(const Path& folder) {
    const auto held = apply_.hold(folder);
    if (!held) {
        photosMayLeave(folder);
        return false;
    }
    refusedWhileHeld(folder, held->title, held->message);
    return true;
}

void ApplyFlow::refusedWhileHeld(const Path& folder, std::string title, std::string message) {
    auto& state = dialogs_.state;
    state.raiseError(std::move(title), std::move(message));
    // Remembered only when the open folder itself has an interrupted run, since promptHeldApply
    // can offer nothing else.
    if (apply_.isOpen(folder) && apply_.interrupted(folder)) state.heldApplyFolder = folder;
    dialogs_.notify();
}

void ApplyFlow::promptHeldApply() {
    // Copied first, because dismissError resets heldApplyFolder.
    const auto folder = dialogs_.state.heldApplyFolder;
    dismissError();
    if (folder) checkInterruptedBatch(*folder);
}

void ApplyFlow::folderClosing(const Path& folder) {
    const auto& summary = dialogs_.state.resumeBatchSummary;
    if (!summary || summary->folder.native() != folder.native()) return;
    ignoreInterruptedBatch();
}

void ApplyFlow::resumeInterruptedBatch() {
    auto& state = dialogs_.state;
    const auto summary = state.resumeBatchSummary;
    state.showResumeAlert = false;
    state.resumeBatchSummary.reset();
    // Skips requestApply on purpose: the interrupted export may already have made its target
    // folder, which would raise the collision question.
    dialogs_.notify();
    // Only the folder the run was recorded in resumes it, in its mode.
    if (summary && apply_.isOpen(summary->folder)) startApply(summary->mode);
}

void ApplyFlow::discardPromptChosen() {
    const auto summary = dialogs_.state.resumeBatchSummary;
    dialogs_.state.showResumeAlert = false;
    dialogs_.notify();
    if (summary) discardInterruptedBatch(summary->folder);
}

// Drops the prompt only. The run's record stays, so a later checkInterruptedBatch can offer it
// again.
void ApplyFlow::ignoreInterruptedBatch() {
    dialogs_.state.showResumeAlert = false;
    dialogs_.state.resumeBatchSummary.reset();
    dialogs_.notify();
}

void ApplyFlow::discardInterruptedBatch(const Path& folder) {
    apply_.discardInterrupted(folder);
    dialogs_.state.resumeBatchSummary.reset();
    dialogs_.notify();
}

} // namespace zarid::mainwindow
