#pragma once
// The buttons of the main window's confirmation alerts: delete, the
// non-editable notice and reset. Each clears its alert's flag first.
#include "mainwindow/handlers/DialogState.hpp"

namespace zarid::mainwindow {

class EditHistoryCommands;
class PhotoNavigation;

class AlertActions {
public:
    AlertActions(PhotoNavigation& navigation, EditHistoryCommands& history, DialogContext dialogs)
        : navigation_(navigation), history_(history), dialogs_(std::move(dialogs)) {}

    // The Delete key with targets selected, and the gallery's delete request.
    void requestDelete();
    void confirmDelete();
    void cancelDelete();
    void acknowledgeNonEditable();
    // Ctrl+0 in the editor.
    void requestReset();
    void confirmReset();
    void cancelReset();

private:
    PhotoNavigation& navigation_;
    EditHistoryCommands& history_;
    DialogContext dialogs_;
};

} // namespace zarid::mainwindow
