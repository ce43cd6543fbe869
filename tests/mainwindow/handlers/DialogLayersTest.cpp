/*
 * Checks which dialog, alert and sheet the window presents for a given state. Flags and optionals
 * in DialogState go in; free functions pick the one row or alert that is due and build a key of
 * all that are present, so a case can compare choice and presence separately. The layer tests then
 * fix how surfaces stack, and the alert tests fix texts and button order. The last test drives the
 * same state through DialogHostModel, where edits made through its context become visible to
 * listeners after notify.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mainwindow/handlers/DialogHostModel.hpp"
#include "mainwindow/handlers/DialogLayers.hpp"
#include "support/QmlTestSupport.hpp"

#include <QSignalSpy>

namespace zarid::mainwindow {
namespace {

using Set = std::function<void(DialogState&)>;

// Holds one table row: set fills a fresh state, expected is the single row that should win, and
// key lists everything present, including rows that lost or cannot be shown.
struct DueCase {
    const char* name;
    Set set;
    DialogRow expected;
    const char* key;
};

// The key has eleven flags in fixed order: apply, collision, apply error, apply result, resume,
// folder delete, navigator subfolder, grid subfolder, split recovery, split by date, download. A
// flag follows its state even when its row is not the one shown. With apply and error both raised
// the row is applyEdits, yet the key starts true|false|true, so the waiting error still counts.
TEST(DialogLayers, ShowsTheFirstDueRowAndKeysEveryPresenceState) {
    // The numbers are total first, then applied: in the resume summary 12 and 5 read as "5 of 12
    // images were applied". The setters below capture both summaries by reference, so they must
    // outlive the loop.
    const ApplyCompletionSummary summary{3, 3, {}};
    const ResumeBatchSummary resume{12, 5, {}, ApplyMode::overwrite(), {}};
    const DueCase cases[] = {
        {"rest", [](DialogState&) {}, DialogRow::none, "false|false|false|false|false|false|false|false|false|false|false"},
        {"resume alone",
         [&](DialogState& s) {
             s.showResumeAlert = true;
             s.resumeBatchSummary = resume;
         },
         DialogRow::resumeApply, "false|false|false|false|true|false|false|false|false|false|false"},
        {"collision without a mode falls through to the error",
         [](DialogState& s) {
             // The collision flag alone does not claim the row. It needs a pending mode that
             // exports to a folder; with no mode, or with overwrite, the choice moves on to the
             // next due row. The second key flag is true in all three cases regardless.
             s.showCollisionAlert = true;
             s.showApplyErrorAlert = true;
         },
         DialogRow::applyError, "false|true|true|false|false|false|false|false|false|false|false"},
        {"collision with overwrite falls through",
         [](DialogState& s) {
             s.showCollisionAlert = true;
             s.pendingApplyMode = ApplyMode::overwrite();
             s.downloadTarget = DownloadTarget::ofFolder("/p");
         },
         DialogRow::download, "false|true|false|false|false|false|false|false|false|false|true"},
        {"collision with an export folder",
         [](DialogState& s) {
             s.showCollisionAlert = true;
             s.pendingApplyMode = ApplyMode::exportTo("/p/edited");
         },
         DialogRow::folderCollision, "false|true|false|false|false|false|false|false|false|false|false"},
        {"apply dialog before the error",
         [](DialogState& s) {
             s.showApplyAlert = true;
             s.showApplyErrorAlert = true;
         },
         DialogRow::applyEdits, "true|false|true|false|false|false|false|false|false|false|false"},
        {"result without summary shows nothing",
         [](DialogState& s) { s.showApplyCompleteAlert = true; }, DialogRow::none,
         "false|false|false|true|false|false|false|false|false|false|false"},
        {"result before the resume prompt",
         [&](DialogState& s) {
             // The result needs its summary as well as its flag. In the case above the summary is
             // missing, so the row is none although the fourth key flag is true; here it is set
             // and the result beats the resume prompt.
             s.showApplyCompleteAlert = true;
             s.applyCompleteSummary = summary;
             s.showResumeAlert = true;
             s.resumeBatchSummary = resume;
         },
         DialogRow::applyResult, "false|false|false|true|true|false|false|false|false|false|false"},
        {"resume prompt before split recovery",
         [&](DialogState& s) {
             s.showResumeAlert = true;
             s.resumeBatchSummary = resume;
             s.splitRecovery = SplitRecoveryPrompt{"/p", {}, 1};
         },
         DialogRow::resumeApply, "false|false|false|false|true|false|false|false|true|false|false"},
        {"navigator subfolder before the grid's",
         [](DialogState& s) {
             // Both subfolder dialogs are due at once, and flags seven and eight show it. The
             // newSubfolderParent one wins, leaving the request in pendingSubfolderAction waiting
             // behind it.
             s.newSubfolderParent = "/p";
             s.pendingSubfolderAction = NewSubfolderRequest{"/p", {}, NewSubfolderRequest::FollowUp::move};
         },
         DialogRow::newSubfolder, "false|false|false|false|false|false|true|true|false|false|false"},
        {"split recovery before the split dialog",
         [](DialogState& s) {
             s.splitRecovery = SplitRecoveryPrompt{"/p", {}, 1};
             s.splitByDateTarget = "/p";
         },
         DialogRow::splitRecovery, "false|false|false|false|false|false|false|false|true|true|false"},
        {"folder delete before new subfolder",
         [](DialogState& s) {
             s.folderPendingDelete = FolderNode{"/p/a", "a", std::nullopt, false};
             s.newSubfolderParent = "/p";
         },
         DialogRow::deleteFolder, "false|false|false|false|false|true|true|false|false|false|false"},
    };
    for (const auto& c : cases) {
        // A new state for each case keeps one setter's flags from reaching the next.
        DialogState s;
        c.set(s);
        EXPECT_EQ(dueDialog(s), c.expected) << c.name;
        EXPECT_EQ(dialogPresenceKey(s), c.key) << c.name;
    }
}

// Swapping one dialog for another must alter the key, even though exactly one is present before
// and after. The first flag goes from true to false and the second from false to true, so a key
// that merely counted dialogs would miss the change.
TEST(DialogLayers, ApplyReplacedByCollisionChangesTheKeyOnce) {
    DialogState s;
    s.showApplyAlert = true;
    const auto before = dialogPresenceKey(s);
    s.showApplyAlert = false;
    // The mode has to name an export folder, or the collision flag set next would not make
    // folderCollision due.
    s.pendingApplyMode = ApplyMode::exportTo("/p/edited");
    s.showCollisionAlert = true;
    EXPECT_NE(dialogPresenceKey(s), before);
    EXPECT_EQ(dueDialog(s), DialogRow::folderCollision);
}

// Delete outranks reset. When both are raised, the reset alert waits and becomes due as soon as
// the delete flag is cleared, with no further call needed. In the key, delete is the first flag
// and reset the third.
TEST(DialogLayers, ConfirmationAlertsInOrderWithTheirKey) {
    DialogState s;
    EXPECT_EQ(dueConfirmationAlert(s), ConfirmationAlert::none);
    EXPECT_EQ(alertPresenceKey(s), "false|false|false");
    s.showDeleteAlert = true;
    s.showResetAlert = true;
    EXPECT_EQ(dueConfirmationAlert(s), ConfirmationAlert::deleteImages);
    EXPECT_EQ(alertPresenceKey(s), "true|false|true");
    s.showDeleteAlert = false; // Cancel
    EXPECT_EQ(dueConfirmationAlert(s), ConfirmationAlert::resetEdits);
    EXPECT_EQ(alertPresenceKey(s), "false|false|true");
    EXPECT_TRUE(isAnyAlertOrDialogPresent(s));
    s.showResetAlert = false;
    EXPECT_FALSE(isAnyAlertOrDialogPresent(s));
    // No confirmation alert is up at this point, so a download target alone shows that the
    // combined check covers dialogs as well as alerts.
    s.downloadTarget = DownloadTarget::ofFolder("/p");
    EXPECT_TRUE(isAnyAlertOrDialogPresent(s));
}

// Which of two layers covers the other, for every pair the user can meet:
// the recipe editor over the other sheets, the picker over the account
// sheet, alerts over sheets, dialogs over alerts, the export's prompts over
// the sheets (the slot picker of the editor it exports from), the feedback
// over all.
TEST(DialogLayers, WindowLayersStackInTheirOrder) {
    using L = WindowLayer;
    // Taken together the pairs leave a single possible order: content, sheetBackdrop,
    // accountSheet, cameraPicker, slotPicker, recipeEditor, confirmationAlert, dialog,
    // exportDialogs, libraryFeedback.
    const struct {
        WindowLayer upper, lower;
    } covers[] = {
        {L::sheetBackdrop, L::content},         {L::accountSheet, L::sheetBackdrop},
        {L::cameraPicker, L::accountSheet},     {L::recipeEditor, L::accountSheet},
        {L::recipeEditor, L::cameraPicker},     {L::recipeEditor, L::slotPicker},
        {L::slotPicker, L::cameraPicker},       {L::confirmationAlert, L::recipeEditor},
        {L::dialog, L::confirmationAlert},      {L::dialog, L::recipeEditor},
        {L::exportDialogs, L::slotPicker},     {L::exportDialogs, L::recipeEditor},
        {L::exportDialogs, L::dialog},         {L::libraryFeedback, L::dialog},
    };
    for (const auto& c : covers)
        EXPECT_GT(windowLayerZ(c.upper), windowLayerZ(c.lower))
            << windowLayerName(c.upper) << " over " << windowLayerName(c.lower);

    // One z per layer, every layer named and found again by its name.
    const auto& order = windowLayerOrder();
    // A new layer changes this count, and needs a place in the order and a name that maps back to
    // it. The z is the index in that order, so inserting a layer raises every one above it by one:
    // recipeEditor sits at 5 now.
    ASSERT_EQ(order.size(), 10u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(windowLayerZ(order[i]), int(i));
        EXPECT_EQ(windowLayerNamed(windowLayerName(order[i])), order[i]);
    }
    // The lookup is case sensitive: "AccountSheet" does not find accountSheet. An unknown or empty
    // name gives nullopt rather than some default layer.
    EXPECT_EQ(windowLayerNamed("AccountSheet"), std::nullopt);
    EXPECT_EQ(windowLayerNamed(""), std::nullopt);

    DialogHostModel host;
    EXPECT_EQ(host.layerZ("recipeEditor"), windowLayerZ(L::recipeEditor));
    // The host answers an unknown name with 0, which is also the z of content, so a mistyped name
    // places an item at the very bottom instead of failing.
    EXPECT_EQ(host.layerZ("nothing"), 0);
}

// The sheets that are up, bottom to top, and the one Escape closes.
TEST(DialogLayers, TheTopmostSheetIsTheOneDrawnOnTop) {
    using L = WindowLayer;
    const struct {
        const char* name;
        // Designated initializers must follow the order in which the struct declares its fields,
        // so a reordering there stops these rows from compiling.
        SheetPresence up;
        std::vector<WindowLayer> drawn;
    } cases[] = {
        {"none", {}, {}},
        {"account", {.account = true}, {L::accountSheet}},
        {"picker from the toolbar", {.cameraPicker = true}, {L::cameraPicker}},
        {"picker from the account sheet", {.account = true, .cameraPicker = true}, {L::accountSheet, L::cameraPicker}},
        {"editor over both",
         {.account = true, .cameraPicker = true, .recipeEditor = true},
         {L::accountSheet, L::cameraPicker, L::recipeEditor}},
        {"editor over the account", {.account = true, .recipeEditor = true}, {L::accountSheet, L::recipeEditor}},
        {"slot picker under the editor", {.slotPicker = true, .recipeEditor = true}, {L::slotPicker, L::recipeEditor}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presentedSheets(c.up), c.drawn) << c.name;
        // The topmost sheet must agree with the end of the drawn list, and be nullopt when that
        // list is empty. If the two disagreed, Escape would close a sheet lying under another.
        EXPECT_EQ(topmostSheet(c.up), c.drawn.empty() ? std::nullopt : std::optional(c.drawn.back())) << c.name;
    }
}

TEST(DialogLayers, AlertTextsAndButtons) {
    using Style = AlertButton::Style;
    using Shortcut = AlertButton::Shortcut;
    // One image takes the singular and three the plural, so the count decides the noun too.
    EXPECT_EQ(deleteImagesAlert(1).message, "Move 1 image to the Trash?");
    EXPECT_EQ(deleteImagesAlert(3).message, "Move 3 images to the Trash?");
    const auto del = deleteImagesAlert(3);
    EXPECT_EQ(del.title, "Delete Images");
    ASSERT_EQ(del.buttons.size(), 2u);
    // Button order matters beyond looks, since the host model routes a press by index. Return
    // triggers the destructive button here and Escape the cancelling one.
    EXPECT_EQ(del.buttons[0], (AlertButton{"Move to Trash", Style::danger, Shortcut::defaultAction}));
    EXPECT_EQ(del.buttons[1], (AlertButton{"Cancel", Style::secondary, Shortcut::cancelAction}));

    // JPEG is the editable kind, so it has no label of its own and shares the "This format"
    // wording with an unknown kind.
    const std::pair<std::optional<MediaKind>, const char*> kinds[] = {
        {MediaKind::heic, "HEIC"}, {MediaKind::raw, "RAW"},   {MediaKind::png, "PNG"},          {MediaKind::tiff, "TIFF"},
        {MediaKind::video, "VIDEO"}, {MediaKind::jpeg, "This format"}, {std::nullopt, "This format"},
    };
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(nonEditableAlert(kind).message,
                  std::string("The zarid editor works with JPEG files only. ") + text +
                      " files can be previewed and rated in the library.");
    EXPECT_EQ(nonEditableAlert(MediaKind::raw).title, "Can't edit this file");

    const auto reset = resetEditsAlert();
    EXPECT_EQ(reset.title, "Reset All Edits?");
    EXPECT_EQ(reset.message, "Discard every adjustment in this image. Ctrl+Z can undo afterward.");

    const auto resume = resumeApplyAlert({12, 5, {}, ApplyMode::overwrite(), {}});
    EXPECT_EQ(resume.title, "Previous Apply was interrupted");
    EXPECT_EQ(resume.message,
              "5 of 12 images were applied. Resume from where it stopped, or discard the unfinished batch?");
    ASSERT_EQ(resume.buttons.size(), 3u);
    EXPECT_EQ(resume.buttons[0], (AlertButton{"Resume", Style::primary, Shortcut::defaultAction}));
    EXPECT_EQ(resume.buttons[1], (AlertButton{"Discard", Style::danger, Shortcut::none}));
    EXPECT_EQ(resume.buttons[2], (AlertButton{"Ignore", Style::secondary, Shortcut::cancelAction}));

    // An empty title falls back to the Apply wording. Callers reporting some other failure must
    // therefore pass a title, as the restore case does.
    EXPECT_EQ(applyErrorAlert("", "No folder open.").title, "Couldn't start Apply");
    EXPECT_EQ(applyErrorAlert(kRestoreFilesErrorTitle, "m").title, "Couldn't restore files");
}

// Failures come from the length of the list, not from total minus applied. One entry gives "1
// failure", two give "2 failures".
TEST(DialogLayers, ApplyResultTitleAndMessage) {
    struct Case {
        ApplyCompletionSummary summary;
        const char* title;
        const char* message;
    };
    // At most five failures are named. Five entries are listed in full; with six, "f" is replaced
    // by an ellipsis, written as its UTF-8 bytes, while the title still counts 6.
    const Case cases[] = {
        {{3, 3, {}}, "Apply complete", "Applied 3 of 3 images."},
        {{3, 2, {"a.jpg: render failed"}}, "Apply finished with 1 failure", "Applied 2 of 3. Failed: a.jpg: render failed"},
        {{4, 2, {"a", "b"}}, "Apply finished with 2 failures", "Applied 2 of 4. Failed: a, b"},
        {{5, 0, {"a", "b", "c", "d", "e"}}, "Apply finished with 5 failures", "Applied 0 of 5. Failed: a, b, c, d, e"},
        {{6, 0, {"a", "b", "c", "d", "e", "f"}}, "Apply finished with 6 failures",
         "Applied 0 of 6. Failed: a, b, c, d, e, \xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        const auto alert = applyResultAlert(c.summary);
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
    }
}

// The host is driven as a window would drive it: change the state through the context, notify,
// read the published values, then press buttons by index. Each action only writes its name, so the
// final list proves both which handlers ran and in what order.
TEST(DialogHostModel, PublishesChangesAndRoutesButtons) {
    test::ensureGuiApplication();
    DialogHostModel host;
    std::vector<std::string> pressed;
    DialogHostModel::Actions actions;
    auto log = [&](const char* name) { return [&pressed, name] { pressed.emplace_back(name); }; };
    actions.confirmDelete = log("delete");
    actions.cancelDelete = log("keep");
    actions.resumeBatch = log("resume");
    actions.discardBatch = log("discard");
    actions.ignoreBatch = log("ignore");
    host.setActions(actions);
    // The count comes from a callback, not from the state, and ends up in the alert text as "Move
    // 2 images".
    host.setDeleteCount([] { return std::int64_t(2); });
    // The spy is attached after the set-up calls, so the counts below concern notify alone.
    QSignalSpy changed(&host, &DialogHostModel::changed);

    const auto ctx = host.context();
    // Notifying without a changed state emits nothing; the signal follows a difference, not the
    // call.
    ctx.notify();
    EXPECT_EQ(changed.count(), 0); // nothing changed
    ctx.state.showDeleteAlert = true;
    ctx.notify();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(host.alertKind(), "deleteImages");
    EXPECT_EQ(host.alertMessage(), "Move 2 images to the Trash?");
    EXPECT_EQ(host.alertPresenceKey(), "true|false|false");
    const auto buttons = host.alertButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].toMap().value("label").toString(), "Move to Trash");
    EXPECT_EQ(buttons[0].toMap().value("style").toString(), "danger");
    EXPECT_EQ(buttons[0].toMap().value("keyboardShortcut").toString(), "return");
    EXPECT_EQ(buttons[1].toMap().value("keyboardShortcut").toString(), "escape");
    EXPECT_TRUE(host.isPresented());
    // Index 1 is Cancel and runs cancelDelete, logged as "keep". Index 5 is past the two buttons
    // and is ignored, which the final list confirms by having no entry for it.
    host.pressAlertButton(1);
    host.pressAlertButton(5);

    ctx.state.showResumeAlert = true;
    ctx.state.resumeBatchSummary = ResumeBatchSummary{12, 5, {}, ApplyMode::overwrite(), {}};
    ctx.notify();
    EXPECT_EQ(host.dialogRow(), "resumeApply");
    EXPECT_EQ(host.dialogTitle(), "Previous Apply was interrupted");
    // Indexes 1 and 2 are Discard and Ignore, matching the order in resumeApplyAlert. "resume" and
    // "delete" never appear in the list because their buttons are not pressed.
    host.pressDialogButton(1);
    host.pressDialogButton(2);
    EXPECT_EQ(pressed, (std::vector<std::string>{"keep", "discard", "ignore"}));
}

} // namespace
} // namespace zarid::mainwindow
