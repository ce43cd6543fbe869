/*
 * Keeps the window's dialog view models in step with one shared dialog state. A change of the host
 * runs onHostChanged, which reads the name of the showing row and gives each followed dialog one
 * step to make or drop its model. The models' buttons are wired back to the apply, split and
 * download handlers; no click closes a dialog here, since a model goes only once its row does.
 * Dialogs of other owners are tracked apart from the host, as bits in shown_, and isPresented
 * joins both with the shortcut overlay.
 */
#include "mainwindow/WindowDialogs.hpp"

#include "library/services/DownloadRunner.hpp"
#include "library/services/SplitRunner.hpp"
#include "platform/PathText.hpp"

namespace zarid {

namespace {

// A dialog's model follows its row: made (when it can be) as the row comes,
// dropped as it goes. True when the model changed.
template <class Model, class Make>
bool follow(Model*& model, bool rowShows, bool canMake, Make make) {
    // A row that still shows keeps the model it has, so a host change with another cause does not
    // replace the model under an open dialog. While canMake is false the pointer stays null, and a
    // later host change tries again.
    if (rowShows && !model && canMake) {
        model = make();
        return true;
    }
    if (!rowShows && model) {
        // The row can go while the model is still emitting the signal of the clicked button, so a
        // plain delete could destroy the sender in mid-call. deleteLater waits for the event loop;
        // the pointer is nulled at once so that the getters stop handing the model out.
        model->deleteLater();
        model = nullptr;
        return true;
    }
    return false;
}

} // namespace

WindowDialogs::WindowDialogs(mainwindow::MainWindowHandlers& handlers, SplitRunner& splitRunner,
                             DownloadRunner& downloadRunner, QObject* parent)
    : QObject(parent), handlers_(handlers), splitRunner_(splitRunner), downloadRunner_(downloadRunner) {
    connect(&handlers_.dialogs(), &mainwindow::DialogHostModel::changed, this, &WindowDialogs::onHostChanged);
}

bool WindowDialogs::isPresented() const {
    return host().isPresented() || shown_ != 0 || showShortcutOverlay_;
}

// The member pointer picks the flag, so the alert setters share one path. An unchanged value
// returns early, which keeps QML writing back a value it has just read from starting another round
// of signals. changed() is not emitted here: it comes from onHostChanged once the host reports its
// change.
void WindowDialogs::setFlag(bool mainwindow::DialogState::*flag, bool on) {
    mainwindow::DialogHostModel& h = host();
    if (h.state().*flag == on) return;
    h.state().*flag = on;
    h.stateChanged();
}

void WindowDialogs::setShowDeleteAlert(bool on) { setFlag(&mainwindow::DialogState::showDeleteAlert, on); }
void WindowDialogs::setShowResetAlert(bool on) { setFlag(&mainwindow::DialogState::showResetAlert, on); }
void WindowDialogs::setShowApplyAlert(bool on) { setFlag(&mainwindow::DialogState::showApplyAlert, on); }
void WindowDialogs::setShowApplyCompleteAlert(bool on) { setFlag(&mainwindow::DialogState::showApplyCompleteAlert, on); }

QString WindowDialogs::applyCompleteMessage() const {
    const auto& summary = applyCompleteSummary();
    return summary ? QString::fromStdString(summary->message()) : QString();
}

// Summary and flag are both set before the one stateChanged call, so no listener finds the alert
// up with an earlier run's text. Lowering the flag through setShowApplyCompleteAlert leaves the
// summary stored.
void WindowDialogs::showApplyComplete(mainwindow::ApplyCompletionSummary summary) {
    mainwindow::DialogHostModel& h = host();
    h.state().applyCompleteSummary = std::move(summary);
    h.state().showApplyCompleteAlert = true;
    h.stateChanged();
}

void WindowDialogs::setShowShortcutOverlay(bool on) {
    if (on == showShortcutOverlay_) return;
    showShortcutOverlay_ = on;
    emit changed();
}

// Each Dialog value owns the bit at its position: resume is 2, so its bit is 4. With collision
// (bit 1) already up, showing resume takes shown_ from 1 to 5, and hiding it gives 1 again. These
// are flags and not counts, so a dialog shown twice is gone after one hide, and a repeated call
// emits nothing.
void WindowDialogs::setDialogShown(Dialog dialog, bool shown) {
    const std::uint32_t bit = 1u << static_cast<int>(dialog);
    const std::uint32_t next = shown ? (shown_ | bit) : (shown_ & ~bit);
    if (next == shown_) return;
    shown_ = next;
    emit changed();
}

bool WindowDialogs::dialogShown(Dialog dialog) const { return shown_ & (1u << static_cast<int>(dialog)); }

// The layers changed: the apply, collision, split and download dialogs get a
// model while their row shows.
void WindowDialogs::onHostChanged() {
    const QString row = host().dialogRow();
    // The results are joined with |= because || would skip the remaining steps after the first
    // change. When the row moves from "applyEdits" to "folderCollision", one pass drops the first
    // model and makes the second. modelsChanged goes out before changed, so the model properties
    // are already renewed when the general signal arrives.
    bool changedModels = followApplyDialog(row);
    changedModels |= followCollisionDialog(row);
    changedModels |= followRecoveryDialog(row);
    changedModels |= followSplitDialog(row);
    changedModels |= followDownloadDialog(row);
    if (changedModels) emit modelsChanged();
    emit changed();
}

bool WindowDialogs::followApplyDialog(const QString& row) {
    return follow(applyDialog_, row == QLatin1String("applyEdits"), true, [this] {
        // Read once, as the model is made: an open dialog keeps the count and target folder it
        // started with.
        const auto content = handlers_.apply().applyDialogContent();
        auto* dialog = new ApplyEditsDialogViewModel(this);
        dialog->setPendingCount(static_cast<int>(content.pendingCount));
        dialog->setExportFolderName(QString::fromStdString(content.exportFolderName));
        dialog->setExportTargetFolder(pathToQString(content.exportTargetFolder));
        mainwindow::ApplyFlow* apply = &handlers_.apply();
        // The mode is read when the signal fires, so it is the user's final choice and not the one
        // at creation.
        connect(dialog, &ApplyEditsDialogViewModel::applied, this, [apply, dialog] { apply->applyDialogChose(dialog->chosenMode()); });
        connect(dialog, &ApplyEditsDialogViewModel::cancelled, this, [apply] { apply->cancelApplyDialog(); });
        return dialog;
    });
}

bool WindowDialogs::followCollisionDialog(const QString& row) {
    return follow(collisionDialog_, row == QLatin1String("folderCollision"), true, [this] {
        auto* dialog = new EditedFolderCollisionDialogViewModel(this);
        mainwindow::ApplyFlow* apply = &handlers_.apply();
        // There is content only while an export waits for an answer; without it the model keeps
        // its initial folders.
        if (const auto content = apply->collisionDialogContent()) {
            dialog->setExistingFolder(pathToQString(content->existingFolder));
            dialog->setNextNumberedFolder(pathToQString(content->nextNumberedFolder));
        }
        connect(dialog, &EditedFolderCollisionDialogViewModel::applied, this, [apply, dialog] {
            apply->collisionChose(std::filesystem::path(dialog->chosenFolder().toStdString()));
        });
        connect(dialog, &EditedFolderCollisionDialogViewModel::cancelled, this, [apply] { apply->cancelCollision(); });
        return dialog;
    });
}

bool WindowDialogs::followRecoveryDialog(const QString& row) {
    const auto& recovery = state().splitRecovery;
    return follow(recoveryDialog_, row == QLatin1String("splitRecovery"), recovery.has_value(), [this, &recovery] {
        // The prompt is copied because the button handlers run long after this call, when the
        // state's optional may have been reset. The captured reference is used only while follow
        // runs make, and has_value was checked before that.
        const mainwindow::SplitRecoveryPrompt prompt = *recovery;
        auto* dialog = new SplitRecoveryViewModel(prompt.folder, prompt.header, prompt.alreadyMovedCount, this);
        mainwindow::SplitHandlers* split = &handlers_.split();
        connect(dialog, &SplitRecoveryViewModel::resumeRequested, this, [split, prompt] { split->resumeInterruptedSplit(prompt); });
        connect(dialog, &SplitRecoveryViewModel::rollBackRequested, this,
                [split, prompt] { split->rollBackInterruptedSplit(prompt); });
        connect(dialog, &SplitRecoveryViewModel::keepAsIsRequested, this, [split, prompt] { split->keepInterruptedSplit(prompt); });
        return dialog;
    });
}

bool WindowDialogs::followSplitDialog(const QString& row) {
    const auto& target = state().splitByDateTarget;
    return follow(splitDialog_, row == QLatin1String("splitByDate"), target.has_value(), [this, &target] {
        const std::filesystem::path folder = *target;
        auto* dialog = new SplitByDateViewModel(folder, splitRunner_, this);
        mainwindow::SplitHandlers* split = &handlers_.split();
        connect(dialog, &SplitByDateViewModel::cancelRequested, this, [split] { split->cancelSplitDialog(); });
        // A start without a loaded plan does nothing. The folder is this dialog's own copy, so a
        // later change of splitByDateTarget cannot redirect the split.
        connect(dialog, &SplitByDateViewModel::startRequested, this, [split, dialog, folder] {
            if (dialog->loadedPlan()) split->startSplit(*dialog->loadedPlan(), folder);
        });
        connect(dialog, &SplitByDateViewModel::stopRequested, this, [split] { split->stopSplit(); });
        connect(dialog, &SplitByDateViewModel::doneRequested, this, [split, folder] { split->finishSplitDialog(folder); });
        return dialog;
    });
}

bool WindowDialogs::followDownloadDialog(const QString& row) {
    const auto& target = state().downloadTarget;
    return follow(downloadDialog_, row == QLatin1String("download"), target.has_value(), [this, &target] {
        // Start and done both get this copy, so they name the same target even if the state has
        // moved on in between.
        const DownloadTarget chosen = *target;
        auto* dialog = new DownloadFromiCloudViewModel(chosen, downloadRunner_, this);
        mainwindow::DownloadHandlers* download = &handlers_.download();
        connect(dialog, &DownloadFromiCloudViewModel::cancelRequested, this, [download] { download->cancelDownloadDialog(); });
        connect(dialog, &DownloadFromiCloudViewModel::startRequested, this, [download, chosen] { download->startDownload(chosen); });
        connect(dialog, &DownloadFromiCloudViewModel::stopRequested, this, [download] { download->stopDownload(); });
        connect(dialog, &DownloadFromiCloudViewModel::doneRequested, this,
                [download, chosen] { download->finishDownloadDialog(chosen); });
        return dialog;
    });
}

} // namespace zarid
