#include "mainwindow/WindowApply.hpp"

#include <algorithm>

#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/WindowDialogs.hpp"
#include "mainwindow/handlers/ApplyFlow.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"

namespace zarid {

WindowApply::WindowApply(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    runner_ = std::make_unique<BatchApplyRunner>(services_.options);
    bar_ = new ApplyBarViewModel(runner_.get(), this);
    connect(bar_, &ApplyBarViewModel::applyTapped, this, &WindowApply::requestApply);
    connect(bar_, &ApplyBarViewModel::stopTapped, this, &WindowApply::stopApply);
    connect(runner_.get(), &BatchApplyRunner::phaseChanged, this, [this] {
        const auto from = lastPhase_;
        lastPhase_ = runner_->phase();
        if (from != lastPhase_) handleBatchPhaseChange(from, lastPhase_);
    });
    const auto countChanged = [this] {
        bar_->setPendingCount(pendingEditCount());
        emit pendingEditCountChanged();
    };
    connect(services_.library->ratingStore(), &RatingStore::pendingEditsChanged, this, countChanged);
    connect(services_.library, &PhotoLibrary::currentFolderURLChanged, this, countChanged);
    bar_->setPendingCount(pendingEditCount());
}

void WindowApply::attach(mainwindow::ApplyFlow& flow, WindowDialogs& dialogs, mainwindow::LibraryActions& actions) {
    flow_ = &flow;
    dialogs_ = &dialogs;
    actions_ = &actions;
}

int WindowApply::pendingEditCount() const {
    // The open folder's edits; none once the folder was closed (the store
    // keeps the closed folder's content until another folder opens).
    const RatingStore* store = services_.library->openFolderStore();
    return store ? static_cast<int>(store->pendingEdits().size()) : 0;
}

void WindowApply::requestApply() {
    if (flow_) flow_->showApplyDialog();
}

void WindowApply::stopApply() { runner_->cancel(); }

void WindowApply::handleBatchPhaseChange(BatchApplyRunner::Phase from, BatchApplyRunner::Phase to) {
    using Phase = BatchApplyRunner::Phase;
    using Path = std::filesystem::path;
    if (to != Phase::finished) return;
    if (from != Phase::running && from != Phase::cancelling) return;
    BatchApplyRunner& runner = *runner_;
    PhotoLibrary* library = services_.library;
    if (from == Phase::running) {
        mainwindow::ApplyCompletionSummary summary;
        summary.total = runner.total();
        summary.succeeded = runner.completed() - static_cast<int>(runner.errors().size());
        // Each photo not written, with why when it was not the render.
        for (const QString& e : runner.errors()) {
            const std::string reason = runner.failureReason(e.toStdString());
            summary.failed.push_back(reason.empty() ? e.toStdString() : e.toStdString() + " (" + reason + ")");
        }
        if (dialogs_) dialogs_->showApplyComplete(std::move(summary));
        // The open folder's node and counts again: an export folder the run
        // made inside it shows in the tree.
        if (const auto& folder = library->currentFolderURL()) {
            if (actions_) actions_->rebuildFolderTree(*folder);
            else library->refreshMediaCounts({*folder});
        }
    }
    // A stopped run rewrote files too: thumbnails and aspect ratios follow
    // either end, without an alert for a stopped one.
    if (services_.thumbnailsChanged) services_.thumbnailsChanged();
    const bool overwrite = runner.lastMode() && runner.lastMode()->kind == ApplyMode::Kind::overwrite;
    if (!overwrite || runner.lastSourceFolder().isEmpty()) return;
    const Path folder = runner.lastSourceFolder().toStdString();
    std::vector<Path> rewritten;
    for (const QString& name : runner.successFilenames()) rewritten.push_back(folder / name.toStdString());
    library->refreshAspectRatios(rewritten);
    ImageDocument* document = services_.document;
    const QUrl open = document->fileURL();
    if (open.isEmpty()) return;
    const Path openPath = open.toLocalFile().toStdString();
    if (std::find(rewritten.begin(), rewritten.end(), openPath) == rewritten.end()) return;
    // The open photo's file now holds its edit and its pending edit is gone:
    // the edit is rebuilt from the file in every mode, so it is never
    // applied twice. The editor reloads at once; elsewhere the next entry
    // to the editor does.
    services_.session->forgetLoadedDocument();
    if (services_.editorShown && services_.editorShown()) document->load(open);
    else document->unload();
}

} // namespace zarid
