#pragma once
// Every operation and dialog flow of the main window, built over the
// window's services and host interfaces and wired to one DialogHostModel:
// the alert buttons reach their actions, and a change of the open folder
// runs the interrupted-apply check and then the interrupted-split check.
#include <QObject>

#include "mainwindow/handlers/AlertActions.hpp"
#include "mainwindow/handlers/ApplyFlow.hpp"
#include "mainwindow/handlers/DialogHostModel.hpp"
#include "mainwindow/handlers/DownloadHandlers.hpp"
#include "mainwindow/handlers/EditHistoryCommands.hpp"
#include "mainwindow/handlers/FolderDialogActions.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"
#include "mainwindow/handlers/PhotoNavigation.hpp"
#include "mainwindow/handlers/SlotOneRender.hpp"
#include "mainwindow/handlers/SplitHandlers.hpp"

namespace zarid {
class BatchApplyRunner;
class DownloadRunner;
class PhotoLibrary;
class SplitRunner;
} // namespace zarid

namespace zarid::mainwindow {

class MainWindowHandlers : public QObject {
    Q_OBJECT

public:
    struct Services {
        PhotoLibrary& library;
        LibraryActions& libraryActions;
        BatchApplyRunner& batchRunner;
        SplitRunner& splitRunner;
        DownloadRunner& downloadRunner;
        NavigationHost& navigationHost;
        EditHistoryHost& editHost;
        SlotOneHost& slotHost;
    };

    explicit MainWindowHandlers(Services services, QObject* parent = nullptr);

    // A folder was opened and the store holds its sidecar: the checks for an
    // interrupted apply and an interrupted split run.
    void folderOpened(const std::filesystem::path& folder);
    // The open folder is being left: its prompts go.
    void folderClosing(const std::filesystem::path& folder);

    DialogHostModel& dialogs() { return dialogs_; }
    PhotoNavigation& navigation() { return navigation_; }
    EditHistoryCommands& history() { return history_; }
    AlertActions& alerts() { return alerts_; }
    ApplyFlow& apply() { return apply_; }
    FolderDialogActions& folders() { return folders_; }
    SplitHandlers& split() { return *split_; }
    DownloadHandlers& download() { return download_; }
    SlotOneRender& slotOne() { return *slotOne_; }

private:
    DialogHostModel dialogs_;
    PhotoNavigation navigation_;
    EditHistoryCommands history_;
    AlertActions alerts_;
    ApplyFlow apply_;
    FolderDialogActions folders_;
    SplitHandlers* split_;
    DownloadHandlers download_;
    SlotOneRender* slotOne_;
};

} // namespace zarid::mainwindow
