#pragma once
// The main window's two presented layers, rebuilt from DialogState: the
// confirmation alerts (delete, non-editable file, reset) and, above them, the
// custom dialogs. Each layer shows the first item that is due in a fixed
// order and animates whenever its presence key changes. Also the texts and
// buttons of the alerts the window builds itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/handlers/DialogState.hpp"

namespace zarid::mainwindow {

// ---- Alert content ----

struct AlertButton {
    enum class Style { primary, secondary, danger };
    enum class Shortcut { none, defaultAction, cancelAction }; // Return, Escape
    std::string label;
    Style style = Style::primary;
    Shortcut shortcut = Shortcut::none;
    bool operator==(const AlertButton&) const = default;
};

struct AlertContent {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
    bool operator==(const AlertContent&) const = default;
};

// "HEIC", "RAW", "PNG", "TIFF", "VIDEO"; "This format" for JPEG or none.
std::string mediaKindText(std::optional<MediaKind> kind);

AlertContent deleteImagesAlert(std::int64_t count);
AlertContent nonEditableAlert(std::optional<MediaKind> kind);
AlertContent resetEditsAlert();
// With `offersPrompt`, the alert of a refusal in a folder whose interrupted
// apply waits: its first button brings that apply's prompt back.
AlertContent applyErrorAlert(const std::string& title, const std::string& message, bool offersPrompt = false);
AlertContent applyResultAlert(const ApplyCompletionSummary& summary);
AlertContent resumeApplyAlert(const ResumeBatchSummary& summary);

// ---- Confirmation alert layer ----

enum class ConfirmationAlert { none, deleteImages, nonEditable, resetEdits };

ConfirmationAlert dueConfirmationAlert(const DialogState& state);
// "false|false|false" at rest.
std::string alertPresenceKey(const DialogState& state);

// ---- Dialog layer ----

enum class DialogRow {
    none,
    applyEdits,
    folderCollision,
    applyError,
    applyResult,
    resumeApply,
    deleteFolder,
    newSubfolder,
    subfolderForPhotos,
    splitRecovery,
    splitByDate,
    download,
};

// The first due row; a flag whose data is missing yields nothing and the
// test goes on (collision without an export mode, result and resume
// without their summary).
DialogRow dueDialog(const DialogState& state);
// Eleven "true"/"false" words in row order joined with "|"; rows 1 to 5 give
// their flag alone, rows 6 to 11 whether their value is set.
std::string dialogPresenceKey(const DialogState& state);
// The row's name for the view ("applyEdits", …, "" for none).
const char* dialogRowName(DialogRow row);

// Any alert or dialog of the two layers is due (the key layer stands still).
bool isAnyAlertOrDialogPresent(const DialogState& state);

// ---- Window layers ----

// What the main window lays over its content, bottom to top: each layer
// covers every one before it. The sheets bring their own click-catching
// scrim over the blurred, dimmed window; a confirmation raised while a sheet
// is up lies above it, a dialog above an alert, the export's prompts above
// the dialogs, the add-to-recipe feedback above everything.
enum class WindowLayer {
    content,           // the toolbar and the column of the mode
    sheetBackdrop,     // the blur and dim behind the sheets
    accountSheet,
    cameraPicker,      // above the account sheet it was opened from
    slotPicker,        // the template slot's photo picker (editor)
    recipeEditor,      // above every other sheet
    confirmationAlert, // delete, non-editable file, reset
    dialog,            // the dialog layer: its dialogs and its alerts
    exportDialogs,     // the export's replace question and failure alert
    libraryFeedback,   // the add-to-recipe toast, photo mismatch, upload error
};

// Bottom to top.
const std::vector<WindowLayer>& windowLayerOrder();
// The layer's place in that order (the view's z), 0 at the bottom.
int windowLayerZ(WindowLayer layer);
// "accountSheet", … for the view; none for another name.
const char* windowLayerName(WindowLayer layer);
std::optional<WindowLayer> windowLayerNamed(std::string_view name);

// Which of the window's sheets are up.
struct SheetPresence {
    bool account = false;
    bool cameraPicker = false;
    bool slotPicker = false;
    bool recipeEditor = false;
};
// The sheets that are up, bottom to top.
std::vector<WindowLayer> presentedSheets(const SheetPresence& presence);
// The sheet drawn on top, which Escape closes; none without a sheet.
std::optional<WindowLayer> topmostSheet(const SheetPresence& presence);

} // namespace zarid::mainwindow
