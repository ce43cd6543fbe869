/*
 * Builds the window's operation objects over one shared dialog model and connects the alert
 * buttons to them. Each flow gets a context from that model, so they all report through the same
 * dialog state. Folder changes come in from outside and are passed to the apply and split flows.
 */
#include "mainwindow/handlers/MainWindowHandlers.hpp"

#include "library/services/PhotoLibrary.hpp"

namespace zarid::mainwindow {

// Members are built in the header's order, whatever this list says: dialogs_ must stay first
// because the others take its context, and navigation_ and history_ must precede alerts_, which
// receives both.
MainWindowHandlers::MainWindowHandlers(Services s, QObject* parent)
    : QObject(parent),
      navigation_(s.library, s.navigationHost, dialogs_.context()),
      history_(s.editHost),
      alerts_(navigation_, history_, dialogs_.context()),
      apply_(s.library, s.batchRunner, dialogs_.context()),
      folders_(s.libraryActions, dialogs_.context()),
      split_(new SplitHandlers(s.library, s.libraryActions, s.splitRunner, dialogs_.context(), this)),
      download_(s.library, s.libraryActions, s.downloadRunner, dialogs_.context()),
      slotOne_(new SlotOneRender(s.slotHost, this)) {
    DialogHostModel::Actions actions;
    actions.confirmDelete = [this] { alerts_.confirmDelete(); };
    actions.cancelDelete = [this] { alerts_.cancelDelete(); };
    actions.acknowledgeNonEditable = [this] { alerts_.acknowledgeNonEditable(); };
    actions.confirmReset = [this] { alerts_.confirmReset(); };
    actions.cancelReset = [this] { alerts_.cancelReset(); };
    actions.dismissError = [this] { apply_.dismissError(); };
    actions.dismissResult = [this] { apply_.dismissResult(); };
    actions.promptHeldApply = [this] { apply_.promptHeldApply(); };
    actions.resumeBatch = [this] { apply_.resumeInterruptedBatch(); };
    actions.discardBatch = [this] { apply_.discardPromptChosen(); };
    actions.ignoreBatch = [this] { apply_.ignoreInterruptedBatch(); };
    dialogs_.setActions(std::move(actions));
    // The services struct ends with the constructor, so the callback keeps a pointer to the
    // library itself, which must outlive the dialog model's use of it. The count is taken anew on
    // each call.
    PhotoLibrary* library = &s.library;
    dialogs_.setDeleteCount([library] { return static_cast<std::int64_t>(library->selectionTargets().size()); });
}

void MainWindowHandlers::folderOpened(const std::filesystem::path& folder) {
    apply_.checkInterruptedBatch(folder);
    split_->checkInterruptedSplit();
}

// Only the apply flow is told that a folder closes; the split handlers are not.
void MainWindowHandlers::folderClosing(const std::filesystem::path& folder) { apply_.folderClosing(folder); }

} // namespace zarid::mainwindow
