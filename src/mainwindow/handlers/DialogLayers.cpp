/*
 * Decides from the dialog state which confirmation alert and which dialog are due, builds the
 * alerts' texts and buttons, and fixes the stacking order of the window's layers. The two due
 * functions test their conditions in priority order and return the first that holds, so an item
 * further down stays in the state and shows once those before it are cleared. The presence keys
 * and the overall presence test read the same state without that priority. Layer positions, name
 * lookup and the topmost sheet all derive from one ordered list. Apart from that list nothing is
 * kept between calls.
 */
#include "mainwindow/handlers/DialogLayers.hpp"

#include <algorithm>

namespace zarid::mainwindow {

namespace {

using Style = AlertButton::Style;
using Shortcut = AlertButton::Shortcut;

const char* word(bool value) { return value ? "true" : "false"; }

// A word is never empty, so an empty key marks the first value and gets no separator: true and
// false give "true|false".
std::string joinWords(std::initializer_list<bool> values) {
    std::string key;
    for (bool v : values) {
        if (!key.empty()) key += '|';
        key += word(v);
    }
    return key;
}

AlertButton okButton() { return {"OK", Style::primary, Shortcut::defaultAction}; }

} // namespace

// At most five failures are listed, and the ellipsis (written as its UTF-8 bytes) follows only
// when there are more. With failures a to g the list reads "a, b, c, d, e, …"; with exactly five
// it ends at e.
std::string ApplyCompletionSummary::message() const {
    if (failed.empty())
        return "Applied " + std::to_string(succeeded) + " of " + std::to_string(total) + " images.";
    std::string names;
    for (std::size_t i = 0; i < failed.size() && i < 5; ++i) {
        if (i > 0) names += ", ";
        names += failed[i];
    }
    if (failed.size() > 5) names += ", \xE2\x80\xA6";
    return "Applied " + std::to_string(succeeded) + " of " + std::to_string(total) + ". Failed: " + names;
}

std::string mediaKindText(std::optional<MediaKind> kind) {
    return kind && *kind != MediaKind::jpeg ? mediaKindLabel(*kind) : "This format";
}

AlertContent deleteImagesAlert(std::int64_t count) {
    return {"Delete Images",
            "Move " + std::to_string(count) + " " + (count == 1 ? "image" : "images") + " to the Trash?",
            {{"Move to Trash", Style::danger, Shortcut::defaultAction}, {"Cancel", Style::secondary, Shortcut::cancelAction}}};
}

AlertContent nonEditableAlert(std::optional<MediaKind> kind) {
    return {"Can't edit this file",
            "The zarid editor works with JPEG files only. " + mediaKindText(kind) +
                " files can be previewed and rated in the library.",
            {okButton()}};
}

AlertContent resetEditsAlert() {
    return {"Reset All Edits?",
            "Discard every adjustment in this image. Ctrl+Z can undo afterward.",
            {{"Reset", Style::danger, Shortcut::defaultAction}, {"Cancel", Style::secondary, Shortcut::cancelAction}}};
}

// The offer replaces OK with two buttons, so the dismissal moves from index 0 to index 1 and from
// Return to Escape; pressDialogButton makes the same distinction by the held folder. An empty
// title falls back to the one for an apply that could not start.
AlertContent applyErrorAlert(const std::string& title, const std::string& message, bool offersPrompt) {
    std::vector<AlertButton> buttons{okButton()};
    if (offersPrompt)
        buttons = {{"Resume or Discard\u2026", Style::primary, Shortcut::defaultAction},
                   {"Cancel", Style::secondary, Shortcut::cancelAction}};
    return {title.empty() ? std::string(kApplyErrorTitle) : title, message, std::move(buttons)};
}

// The title counts every failure, while the message names only the first few: seven failures give
// "Apply finished with 7 failures".
AlertContent applyResultAlert(const ApplyCompletionSummary& summary) {
    const auto n = summary.failed.size();
    std::string title = n == 0 ? std::string("Apply complete")
                               : "Apply finished with " + std::to_string(n) + " failure" + (n == 1 ? "" : "s");
    return {std::move(title), summary.message(), {okButton()}};
}

// Return resumes and Escape ignores; Discard has no key, so it takes a deliberate press.
// pressDialogButton relies on this order: 0 resumes, 1 discards, 2 ignores.
AlertContent resumeApplyAlert(const ResumeBatchSummary& summary) {
    return {"Previous Apply was interrupted",
            std::to_string(summary.alreadyDone) + " of " + std::to_string(summary.totalImages) +
                " images were applied. Resume from where it stopped, or discard the unfinished batch?",
            {{"Resume", Style::primary, Shortcut::defaultAction},
             {"Discard", Style::danger, Shortcut::none},
             {"Ignore", Style::secondary, Shortcut::cancelAction}}};
}

// Several flags can be set at once, and the delete alert then wins over the other two.
// pressAlertButton asks here again, so a press acts on the alert due at that moment.
ConfirmationAlert dueConfirmationAlert(const DialogState& s) {
    if (s.showDeleteAlert) return ConfirmationAlert::deleteImages;
    if (s.showNonEditableAlert) return ConfirmationAlert::nonEditable;
    if (s.showResetAlert) return ConfirmationAlert::resetEdits;
    return ConfirmationAlert::none;
}

std::string alertPresenceKey(const DialogState& s) {
    return joinWords({s.showDeleteAlert, s.showNonEditableAlert, s.showResetAlert});
}

// The order of the tests is the priority: with both an error raised and a folder waiting to be
// deleted, the error shows first and the delete dialog follows once the error's flag is cleared.
// The result and resume rows must keep testing their summary, since DialogHostModel dereferences
// it on the strength of this answer.
DialogRow dueDialog(const DialogState& s) {
    if (s.showApplyAlert) return DialogRow::applyEdits;
    if (s.showCollisionAlert && s.pendingApplyMode && s.pendingApplyMode->isExport()) return DialogRow::folderCollision;
    if (s.showApplyErrorAlert) return DialogRow::applyError;
    if (s.showApplyCompleteAlert && s.applyCompleteSummary) return DialogRow::applyResult;
    if (s.showResumeAlert && s.resumeBatchSummary) return DialogRow::resumeApply;
    if (s.folderPendingDelete) return DialogRow::deleteFolder;
    if (s.newSubfolderParent) return DialogRow::newSubfolder;
    if (s.pendingSubfolderAction) return DialogRow::subfolderForPhotos;
    if (s.splitRecovery) return DialogRow::splitRecovery;
    if (s.splitByDateTarget) return DialogRow::splitByDate;
    if (s.downloadTarget) return DialogRow::download;
    return DialogRow::none;
}

// Built from the raw state, not from the due row, so the key also changes when a dialog is queued
// behind the one showing. A new dialog needs its value here as well as in dueDialog and
// isAnyAlertOrDialogPresent.
std::string dialogPresenceKey(const DialogState& s) {
    return joinWords({s.showApplyAlert, s.showCollisionAlert, s.showApplyErrorAlert, s.showApplyCompleteAlert,
                      s.showResumeAlert, s.folderPendingDelete.has_value(), s.newSubfolderParent.has_value(),
                      s.pendingSubfolderAction.has_value(), s.splitRecovery.has_value(),
                      s.splitByDateTarget.has_value(), s.downloadTarget.has_value()});
}

const char* dialogRowName(DialogRow row) {
    switch (row) {
    case DialogRow::none: return "";
    case DialogRow::applyEdits: return "applyEdits";
    case DialogRow::folderCollision: return "folderCollision";
    case DialogRow::applyError: return "applyError";
    case DialogRow::applyResult: return "applyResult";
    case DialogRow::resumeApply: return "resumeApply";
    case DialogRow::deleteFolder: return "deleteFolder";
    case DialogRow::newSubfolder: return "newSubfolder";
    case DialogRow::subfolderForPhotos: return "subfolderForPhotos";
    case DialogRow::splitRecovery: return "splitRecovery";
    case DialogRow::splitByDate: return "splitByDate";
    case DialogRow::download: return "download";
    }
    return "";
}

// Covers the three alert flags and the eleven values of the dialog key. An optional counts as soon
// as it is set, whatever it holds.
bool isAnyAlertOrDialogPresent(const DialogState& s) {
    return s.showDeleteAlert || s.showNonEditableAlert || s.showResetAlert || s.showApplyAlert ||
           s.showCollisionAlert || s.showApplyErrorAlert || s.showApplyCompleteAlert || s.showResumeAlert ||
           s.folderPendingDelete || s.newSubfolderParent || s.pendingSubfolderAction || s.splitRecovery ||
           s.splitByDateTarget || s.downloadTarget;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<WindowLayer>& windowLayerOrder() {
    static const std::vector<WindowLayer> order{
        WindowLayer::content,     WindowLayer::sheetBackdrop, WindowLayer::accountSheet,
        WindowLayer::cameraPicker, WindowLayer::slotPicker,   WindowLayer::recipeEditor,
        WindowLayer::confirmationAlert, WindowLayer::dialog,  WindowLayer::exportDialogs,
        WindowLayer::libraryFeedback,
    };
    return order;
}

// The z is the index in the list: content is 0, accountSheet 2 and dialog 7. A layer absent from
// the list would get the list's size and so lie above all the others, so a new layer must be added
// there too.
int windowLayerZ(WindowLayer layer) {
    const auto& order = windowLayerOrder();
    return int(std::find(order.begin(), order.end(), layer) - order.begin());
}

// windowLayerNamed compares against these same strings, so the view's names must match them
// exactly, including case.
const char* windowLayerName(WindowLayer layer) {
    switch (layer) {
    case WindowLayer::content: return "content";
    case WindowLayer::sheetBackdrop: return "sheetBackdrop";
    case WindowLayer::accountSheet: return "accountSheet";
    case WindowLayer::cameraPicker: return "cameraPicker";
    case WindowLayer::slotPicker: return "slotPicker";
    case WindowLayer::recipeEditor: return "recipeEditor";
    case WindowLayer::confirmationAlert: return "confirmationAlert";
    case WindowLayer::dialog: return "dialog";
    case WindowLayer::exportDialogs: return "exportDialogs";
    case WindowLayer::libraryFeedback: return "libraryFeedback";
    }
    return "";
}

std::optional<WindowLayer> windowLayerNamed(std::string_view name) {
    for (WindowLayer layer : windowLayerOrder())
        if (name == windowLayerName(layer)) return layer;
    return std::nullopt;
}

// Walking the window's order, rather than the fields of the presence, puts the result bottom to
// top. With the account sheet and the camera picker up it gives accountSheet, then cameraPicker,
// and topmostSheet takes the last, cameraPicker. Layers that are not sheets match none of the
// tests and are left out.
std::vector<WindowLayer> presentedSheets(const SheetPresence& p) {
    std::vector<WindowLayer> up;
    for (WindowLayer layer : windowLayerOrder()) {
        const bool shown = (layer == WindowLayer::accountSheet && p.account) ||
                           (layer == WindowLayer::cameraPicker && p.cameraPicker) ||
                           (layer == WindowLayer::slotPicker && p.slotPicker) ||
                           (layer == WindowLayer::recipeEditor && p.recipeEditor);
        if (shown) up.push_back(layer);
    }
    return up;
}

std::optional<WindowLayer> topmostSheet(const SheetPresence& presence) {
    const auto up = presentedSheets(presence);
    if (up.empty()) return std::nullopt;
    return up.back();
}

} // namespace zarid::mainwindow
