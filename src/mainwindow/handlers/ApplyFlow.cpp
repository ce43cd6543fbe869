#include "mainwindow/handlers/ApplyFlow.hpp"

#include <QDir>

#include <set>
#include <system_error>

#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "editor/batch/BatchApplyRunner.hpp"
#include "editor/batch/BatchProgressLog.hpp"
#include "editor/batch/BatchStaging.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid::mainwindow {

namespace fs = std::filesystem;

namespace {
constexpr const char* kLog = "MainView";

// Anything at the path, a dangling link included.
bool itemExists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

std::string numbered(const std::string& suffix) { return "edited (" + suffix + ")"; }
} // namespace

ApplyFlow::ApplyFlow(PhotoLibrary& library, BatchApplyRunner& runner, DialogContext dialogs)
    : library_(library), runner_(runner), dialogs_(std::move(dialogs)) {}

ApplyFlow::Path ApplyFlow::editedFolderURL() const {
    const auto& folder = library_.currentFolderURL();
    const Path base = folder ? *folder : Path(QDir::homePath().toStdString());
    return base / "edited";
}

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
    const RatingStore* store = library_.ratingStore();
    return {store ? static_cast<std::int64_t>(store->pendingEdits().size()) : 0, target.filename().string(), target};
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
    RatingStore* store = library_.ratingStore();
    if (!store || store->pendingEdits().empty()) return;
    try {
        runner_.run(*folder, mode, store->pendingEdits(), *store);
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
    dialogs_.notify();
}

void ApplyFlow::dismissResult() {
    dialogs_.state.showApplyCompleteAlert = false;
    dialogs_.state.applyCompleteSummary.reset();
    dialogs_.notify();
}

bool ApplyFlow::runnerBusyOn(const Path& folder) const {
    return runner_.activeSourceFolder() == folder;
}

void ApplyFlow::checkInterruptedBatch() {
    RatingStore* store = library_.ratingStore();
    if (!store) return;
    const auto& record = store->batchInProgress();
    if (!record) return;
    const auto folder = library_.currentFolderURL();
    if (!folder) return;
    // A live run records itself too; it is not interrupted.
    if (runnerBusyOn(*folder)) return;

    std::set<std::string> names;
    try {
        for (const auto& entry : BatchProgressLog(*folder).readDecodable().entries) names.insert(entry.filename);
    } catch (const std::exception& e) {
        log::error(kLog, std::string("could not read the progress log: ") + e.what());
        names.clear();
    }
    dialogs_.state.resumeBatchSummary = ResumeBatchSummary{record->totalImages, static_cast<std::int64_t>(names.size()),
                                                           record->startedAt, record->mode};
    dialogs_.state.showResumeAlert = true;
    dialogs_.notify();
}

void ApplyFlow::resumeInterruptedBatch() {
    auto& state = dialogs_.state;
    const auto summary = state.resumeBatchSummary;
    state.showResumeAlert = false;
    state.resumeBatchSummary.reset();
    dialogs_.notify();
    if (summary) startApply(summary->mode);
}

void ApplyFlow::discardPromptChosen() {
    dialogs_.state.showResumeAlert = false;
    dialogs_.notify();
    discardInterruptedBatch();
}

void ApplyFlow::ignoreInterruptedBatch() {
    dialogs_.state.showResumeAlert = false;
    dialogs_.state.resumeBatchSummary.reset();
    dialogs_.notify();
}

void ApplyFlow::discardInterruptedBatch() {
    const auto folder = library_.currentFolderURL();
    RatingStore* store = library_.ratingStore();
    if (!folder || !store || runnerBusyOn(*folder)) {
        dialogs_.state.resumeBatchSummary.reset();
        dialogs_.notify();
        return;
    }
    const BatchProgressLog log(*folder);
    const auto record = store->batchInProgress();
    const bool overwrite = record && record->mode.isOverwrite();

    // Over the originals, a success in the log is a photo that holds its
    // edit (or a staged file that does: it is installed now). Left pending,
    // the edit would be applied a second time by the next apply.
    std::set<std::string> written;
    if (overwrite) {
        std::set<std::string> successes;
        try {
            for (const auto& entry : log.readDecodable().entries)
                if (entry.success) successes.insert(entry.filename);
        } catch (const std::exception& e) {
            log::error(kLog, std::string("could not read the progress log: ") + e.what());
        }
        const auto recovery = BatchStaging::recover(*folder, successes);
        const std::set<std::string> notInstalled(recovery.failed.begin(), recovery.failed.end());
        for (const auto& name : successes)
            if (!notInstalled.count(name)) written.insert(name);
    }

    try {
        log.remove();
    } catch (const std::exception& e) {
        log::error(kLog, std::string("could not delete the progress log: ") + e.what());
    }
    {
        RatingStore::ChangeBatch batch(*store);
        store->setBatchInProgress(std::nullopt);
        if (!written.empty()) {
            PendingEditMap edits = store->pendingEdits();
            for (const auto& name : written) edits.erase(name);
            store->setPendingEdits(std::move(edits));
        }
    }
    // The change callback has run; the sidecar is written now, replacing a
    // pending delayed save.
    store->flush();
    dialogs_.state.resumeBatchSummary.reset();
    dialogs_.notify();
}

} // namespace zarid::mainwindow
