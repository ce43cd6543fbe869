/*
 * Turns the alerts' buttons into changes of the shared dialog state, each followed by notify so
 * that the window sees them. Only the two confirm methods go further, into navigation or the edit
 * history.
 */
#include "mainwindow/handlers/AlertActions.hpp"

#include "mainwindow/handlers/EditHistoryCommands.hpp"
#include "mainwindow/handlers/PhotoNavigation.hpp"

namespace zarid::mainwindow {

void AlertActions::requestDelete() {
    dialogs_.state.showDeleteAlert = true;
    dialogs_.notify();
}

void AlertActions::confirmDelete() {
    dialogs_.state.showDeleteAlert = false;
    dialogs_.notify();
    navigation_.deleteSelectedPhotos();
}

void AlertActions::cancelDelete() {
    dialogs_.state.showDeleteAlert = false;
    dialogs_.notify();
}

void AlertActions::acknowledgeNonEditable() {
    dialogs_.state.showNonEditableAlert = false;
    // The kind goes together with the flag, so no earlier photo's kind is left for the next
    // notice.
    dialogs_.state.nonEditableKind.reset();
    dialogs_.notify();
}

void AlertActions::requestReset() {
    dialogs_.state.showResetAlert = true;
    dialogs_.notify();
}

void AlertActions::confirmReset() {
    dialogs_.state.showResetAlert = false;
    dialogs_.notify();
    history_.resetAllEdits();
}

void AlertActions::cancelReset() {
    dialogs_.state.showResetAlert = false;
    dialogs_.notify();
}

} // namespace zarid::mainwindow
