#pragma once
// The main window's keyboard in one pure function: given a key press and
// what the window shows, the command it asks for, or ignored (the press
// travels on). One gate for every key: nothing acts while an alert, dialog,
// prompt, sheet or the shortcut overlay is up (Escape and ? look at the
// overlay first), and most keys wait while a text is being edited.
//
// Order of dispatch: Escape on the topmost in-window sheet (none while the
// sheet's own work runs, which its locked controls wait for); the toolbar's
// seven shortcuts; then the key layers innermost first (panel keys, editor
// panel extras, flags and ratings, editor tools, navigation, the library's
// clipboard keys). Ctrl stands for the command key and Alt for option;
// "Delete" is Backspace or Delete.
#include <Qt>

#include "editor/InspectorPanel.hpp"
#include "mainwindow/handlers/ViewMode.hpp"

namespace zarid::mainwindow {

struct KeyPress {
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
};

// The in-window sheet that lies on top, if any.
enum class TopSheet { none, profile, cameraPicker, recipeEditor, slotPicker };

struct KeyContext {
    ViewMode mode = ViewMode::library;
    InspectorPanel panel = InspectorPanel::info;
    bool modal = false;         // MainView.isModalPresented (the overlay included)
    bool overlayShown = false;  // the keyboard shortcut overlay
    bool textEditing = false;   // a text field or text view holds the focus
    bool cropCommitted = false;
    TopSheet topSheet = TopSheet::none;
    bool topSheetBusy = false; // the top sheet's work runs (the account deletion): Escape leaves it
    bool hasSelectedPhoto = false; // the library's single selected photo
    bool hasTargets = false;       // selection targets: the multi-selection, else the selected photo
    bool hasOpenFolder = false;
    bool hasEditClipboard = false; // the edit clipboard holds a payload
    int galleryColumns = 1;
};

enum class KeyCommand {
    none,
    closeTopSheet,
    hideOverlay,
    showOverlay,
    leaveEditor,        // selectMode(library)
    setPanel,           // panel
    toggleFlipH,
    toggleFlipV,
    toggleFlag,         // flagReject: pick (false) or reject (true)
    clearFlag,
    setRating,          // intValue
    cycleGrid,
    toggleAspectLock,
    toggleNavigator,
    showResetAlert,
    commitCrop,
    selectPrevious,     // library ←
    selectNext,         // library →: the first filtered photo without a selection
    moveSelection,      // library ↑ ↓ by intValue
    stepSelection,      // editor arrows by intValue
    openSelected,       // library Return and Space
    copyFiles,
    copyEdits,
    pasteFiles,         // move: boolValue
    pasteEdits,
    duplicate,
    undo,
    redo,
    zoomThumbnails,     // doubleValue
    confirmDelete,
    deleteNow,
    selectAll,
};

struct KeyDecision {
    bool handled = false;
    KeyCommand command = KeyCommand::none;
    InspectorPanel panel = InspectorPanel::info;
    int intValue = 0;
    double doubleValue = 0;
    bool boolValue = false;

    static KeyDecision ignored() { return {}; }
    bool operator==(const KeyDecision&) const = default;
};

class KeyRouter {
public:
    static KeyDecision route(const KeyPress& press, const KeyContext& context);
};

} // namespace zarid::mainwindow
