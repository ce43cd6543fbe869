// The main window's keyboard as tables: every key by mode, panel, gate,
// text editing, modifiers and auto-repeat.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/KeyRouter.hpp"

using namespace zarid;
using namespace zarid::mainwindow;

namespace {

// Row conditions combine these with |, as in kCtrl | kShift. Meta and the keypad flag are spelled
// out in the rows that use them.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;

// The permissive base that the other contexts grow from: a photo, targets, a folder and copied
// edits are all there. A row expecting the key to be ignored therefore fails for the one thing it
// changes, not for something missing. Fields not set here keep their KeyContext defaults.
KeyContext library() {
    KeyContext c;
    c.mode = ViewMode::library;
    c.hasSelectedPhoto = true;
    c.hasTargets = true;
    c.hasOpenFolder = true;
    c.hasEditClipboard = true;
    // The Up and Down rows use three columns instead, so an expected step of 3 can't come from
    // this value.
    c.galleryColumns = 4;
    return c;
}
// Starts from library(), so the selection, folder and clipboard stay set and a library key ignored
// here, such as Ctrl+D, is ignored because of the mode. Light is the default panel; rows about
// crop or heal keys have to pass theirs.
KeyContext editor(InspectorPanel panel = InspectorPanel::light) {
    KeyContext c = library();
    c.mode = ViewMode::editor;
    c.panel = panel;
    return c;
}
// Keeps the library's selected photo, which is why P still sets a flag in this mode while the
// arrows and Return do nothing.
KeyContext recipes() {
    KeyContext c = library();
    c.mode = ViewMode::recipes;
    return c;
}
// The context comes in by value, so the change lands on a copy and one base can serve many rows.
// Calls nest: typing(crop) is the editor mode with the crop panel and text editing on.
KeyContext with(KeyContext c, const std::function<void(KeyContext&)>& change) {
    change(c);
    return c;
}
// This flag is what the row names call the gate or a dialog. The shortcut overlay sets it too, so
// only overlayShown tells the two apart.
KeyContext modal(KeyContext c) { return with(c, [](KeyContext& k) { k.modal = true; }); }
KeyContext typing(KeyContext c) { return with(c, [](KeyContext& k) { k.textEditing = true; }); }
// Clears the single selection and the targets together. The clipboard table needs them apart and
// clears only hasSelectedPhoto for its multi-selection row.
KeyContext noSelection(KeyContext c) {
    return with(c, [](KeyContext& k) {
        k.hasSelectedPhoto = false;
        k.hasTargets = false;
    });
}

// The expectation for a key the router leaves alone. The command is compared as well, so an
// unhandled decision must not carry the command it would have had.
KeyDecision ignored() { return KeyDecision::ignored(); }
// The value fields keep their defaults here; the helpers below each fill in one of them on top.
KeyDecision cmd(KeyCommand command) {
    KeyDecision d;
    d.handled = true;
    d.command = command;
    return d;
}
// Every panel key gives the same command, so the panel value is all that separates L from C in the
// results.
KeyDecision panel(InspectorPanel p) {
    KeyDecision d = cmd(KeyCommand::setPanel);
    d.panel = p;
    return d;
}
// The number means something different for each command: stars for setRating, a signed count of
// photos for moveSelection (minus the column count for Up), and -1 or 1 for stepSelection.
KeyDecision intCmd(KeyCommand command, int v) {
    KeyDecision d = cmd(command);
    d.intValue = v;
    return d;
}
// For toggleFlag true means reject and false means pick; for pasteFiles true means move and false
// means copy.
KeyDecision boolCmd(KeyCommand command, bool v) {
    KeyDecision d = cmd(command);
    d.boolValue = v;
    return d;
}
// Used for the thumbnail zoom steps. 0.25 has an exact binary form, so comparing with == needs no
// tolerance.
KeyDecision doubleCmd(KeyCommand command, double v) {
    KeyDecision d = cmd(command);
    d.doubleValue = v;
    return d;
}

// The tables fill this by position, so the order of the fields is part of every row: moving one
// means changing all the tables.
struct Row {
    // Printed when a row fails. All rows share the same assertion lines, so this is the only way
    // to tell which one broke.
    std::string name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // True for an event that comes from holding the key down, not from a new press.
    bool repeat;
    KeyContext context;
    KeyDecision expected;
};

// Routes each row from its own key and context, with nothing handed from one row to the next, so
// rows can be added or reordered freely. The checks are EXPECT, so one run reports all the failing
// rows of a table.
void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const KeyDecision d = KeyRouter::route({row.key, row.modifiers, row.repeat}, row.context);
        EXPECT_EQ(d.handled, row.expected.handled) << row.name;
        // Cast to int so that a failure prints both commands as numbers.
        EXPECT_EQ(static_cast<int>(d.command), static_cast<int>(row.expected.command)) << row.name;
        // Catches what the two checks above can't see, the values: rating 3 where 5 was expected
        // has the same handled flag and the same command. It prints no detail itself, so when it
        // fails alone, look at the panel or the value.
        EXPECT_TRUE(d == row.expected) << row.name;
    }
}

} // namespace

TEST(KeyRouter, EscapeAndPanelKeys) {
    // The overlay raises the gate as well, as the window would report it. Escape must still hide
    // it, while the same key with only modal set is ignored, so the router has to look at the
    // overlay before the gate.
    const auto overlay = with(editor(), [](KeyContext& k) {
        k.overlayShown = true;
        k.modal = true;
    });
    check({
        {"Escape in the editor leaves it", Qt::Key_Escape, kNone, false, editor(), cmd(KeyCommand::leaveEditor)},
        {"Escape repeats", Qt::Key_Escape, kNone, true, editor(), cmd(KeyCommand::leaveEditor)},
        {"Escape in the library", Qt::Key_Escape, kNone, false, library(), ignored()},
        {"Escape in recipes", Qt::Key_Escape, kNone, false, recipes(), ignored()},
        {"Escape behind a dialog", Qt::Key_Escape, kNone, false, modal(editor()), ignored()},
        {"Escape with the overlay up hides it", Qt::Key_Escape, kNone, false, overlay, cmd(KeyCommand::hideOverlay)},
        {"I in the library", Qt::Key_I, kNone, false, library(), panel(InspectorPanel::info)},
        {"I in recipes", Qt::Key_I, kNone, false, recipes(), panel(InspectorPanel::info)},
        {"I while typing", Qt::Key_I, kNone, false, typing(editor()), ignored()},
        {"I behind the gate", Qt::Key_I, kNone, false, modal(editor()), ignored()},
        {"L in the editor", Qt::Key_L, kNone, false, editor(), panel(InspectorPanel::light)},
        {"L while typing still acts", Qt::Key_L, kNone, false, typing(editor()), panel(InspectorPanel::light)},
        {"L in the library travels on", Qt::Key_L, kNone, false, library(), ignored()},
        {"C in the editor", Qt::Key_C, kNone, false, editor(), panel(InspectorPanel::crop)},
        {"Ctrl+C in the editor selects Crop", Qt::Key_C, kCtrl, false, editor(), panel(InspectorPanel::crop)},
        {"B in the editor", Qt::Key_B, kNone, false, editor(), panel(InspectorPanel::border)},
        {"E in the editor", Qt::Key_E, kNone, false, editor(), panel(InspectorPanel::effects)},
        {"R in the editor", Qt::Key_R, kNone, false, editor(), panel(InspectorPanel::recipes)},
        {"R in recipes", Qt::Key_R, kNone, false, recipes(), ignored()},
        {"B behind the gate", Qt::Key_B, kNone, false, modal(editor()), ignored()},
        {"H from crop selects heal", Qt::Key_H, kNone, false, editor(InspectorPanel::crop), panel(InspectorPanel::heal)},
        {"H auto-repeat", Qt::Key_H, kNone, true, editor(), ignored()},
        {"Shift+H in crop flips", Qt::Key_H, kShift, false, editor(InspectorPanel::crop), cmd(KeyCommand::toggleFlipH)},
        {"Shift+H in light", Qt::Key_H, kShift, false, editor(InspectorPanel::light), ignored()},
        {"Shift+V in crop flips", Qt::Key_V, kShift, false, editor(InspectorPanel::crop), cmd(KeyCommand::toggleFlipV)},
        {"Shift+V held does not repeat", Qt::Key_V, kShift, true, editor(InspectorPanel::crop), ignored()},
        {"V in crop", Qt::Key_V, kNone, false, editor(InspectorPanel::crop), ignored()},
        {"Shift+V outside crop", Qt::Key_V, kShift, false, editor(InspectorPanel::heal), ignored()},
        {"H in the library", Qt::Key_H, kNone, false, library(), ignored()},
    });
}

// Auto-repeat differs by key: a held P keeps toggling, a held 0 is ignored. The 0 key also depends
// on mode and modifiers: plain it clears the stars, with Ctrl it asks to reset in the editor, even
// while typing, and with Ctrl in the library it does nothing, so it must not fall through to the
// rating.
TEST(KeyRouter, FlagAndRatingKeys) {
    // The argument is the reject flag: X expects true, P expects false.
    auto rejectFlagged = [](bool x) { return boolCmd(KeyCommand::toggleFlag, x); };
    check({
        {"P picks", Qt::Key_P, kNone, false, library(), rejectFlagged(false)},
        {"X rejects", Qt::Key_X, kNone, false, editor(), rejectFlagged(true)},
        {"P in recipes marks the library photo", Qt::Key_P, kNone, false, recipes(), rejectFlagged(false)},
        {"P repeats", Qt::Key_P, kNone, true, library(), rejectFlagged(false)},
        {"P with Alt acts like P", Qt::Key_P, kAlt, false, library(), rejectFlagged(false)},
        {"P without a photo", Qt::Key_P, kNone, false, noSelection(library()), ignored()},
        {"P while typing", Qt::Key_P, kNone, false, typing(library()), ignored()},
        {"U clears", Qt::Key_U, kNone, false, library(), cmd(KeyCommand::clearFlag)},
        {"U behind the gate", Qt::Key_U, kNone, false, modal(library()), ignored()},
        {"3 rates", Qt::Key_3, kNone, false, library(), intCmd(KeyCommand::setRating, 3)},
        {"5 rates", Qt::Key_5, kNone, false, editor(), intCmd(KeyCommand::setRating, 5)},
        {"1 behind the gate", Qt::Key_1, kNone, false, modal(library()), ignored()},
        {"1 while typing", Qt::Key_1, kNone, false, typing(library()), ignored()},
        {"0 clears the stars", Qt::Key_0, kNone, false, library(), intCmd(KeyCommand::setRating, 0)},
        {"0 held sets once", Qt::Key_0, kNone, true, library(), ignored()},
        {"Ctrl+0 in the library does nothing", Qt::Key_0, kCtrl, false, library(), ignored()},
        {"Ctrl+0 in the editor asks to reset", Qt::Key_0, kCtrl, false, editor(), cmd(KeyCommand::showResetAlert)},
        {"Ctrl+Shift+0 in the editor", Qt::Key_0, kCtrl | kShift, false, editor(), cmd(KeyCommand::showResetAlert)},
        {"Ctrl+0 while typing still acts", Qt::Key_0, kCtrl, false, typing(editor()), cmd(KeyCommand::showResetAlert)},
        {"Ctrl+0 behind the gate", Qt::Key_0, kCtrl, false, modal(editor()), ignored()},
        {"6 is no rating", Qt::Key_6, kNone, false, library(), ignored()},
    });
}

// Within the crop panel O still acts while typing but Return doesn't, since a text field needs
// Return for itself. The question mark arrives with Shift held, so its rule can't demand an event
// without modifiers.
TEST(KeyRouter, EditorToolKeys) {
    const auto crop = editor(InspectorPanel::crop);
    // Differs from crop in this one flag, so the ignored Return shows that a crop already
    // committed isn't committed again.
    const auto committed = with(crop, [](KeyContext& k) { k.cropCommitted = true; });
    // Built over the library, where 3 would otherwise rate the photo. With the overlay up the
    // rating is blocked, and only the keys that hide the overlay get through.
    const auto overlay = with(library(), [](KeyContext& k) {
        k.overlayShown = true;
        k.modal = true;
    });
    check({
        {"O cycles the grid", Qt::Key_O, kNone, false, crop, cmd(KeyCommand::cycleGrid)},
        {"O while typing still acts", Qt::Key_O, kNone, false, typing(crop), cmd(KeyCommand::cycleGrid)},
        {"O in light", Qt::Key_O, kNone, false, editor(), ignored()},
        {"O in the library", Qt::Key_O, kNone, false, library(), ignored()},
        {"A locks the aspect", Qt::Key_A, kNone, false, crop, cmd(KeyCommand::toggleAspectLock)},
        {"A outside crop", Qt::Key_A, kNone, false, editor(), ignored()},
        {"N in the library", Qt::Key_N, kNone, false, library(), cmd(KeyCommand::toggleNavigator)},
        {"N in the editor", Qt::Key_N, kNone, false, editor(), ignored()},
        {"N while typing", Qt::Key_N, kNone, false, typing(library()), ignored()},
        {"? shows the overlay", Qt::Key_Question, kShift, false, recipes(), cmd(KeyCommand::showOverlay)},
        {"? with the overlay up hides it", Qt::Key_Question, kShift, false, overlay, cmd(KeyCommand::hideOverlay)},
        {"? behind a dialog", Qt::Key_Question, kShift, false, modal(library()), ignored()},
        {"? while typing", Qt::Key_Question, kShift, false, typing(library()), ignored()},
        {"Escape with the overlay up", Qt::Key_Escape, kNone, false, overlay, cmd(KeyCommand::hideOverlay)},
        {"3 with the overlay up", Qt::Key_3, kNone, false, overlay, ignored()},
        {"Return commits the crop", Qt::Key_Return, kNone, false, crop, cmd(KeyCommand::commitCrop)},
        {"Enter commits the crop", Qt::Key_Enter, kNone, false, crop, cmd(KeyCommand::commitCrop)},
        {"Return once committed", Qt::Key_Return, kNone, false, committed, ignored()},
        {"Return while typing", Qt::Key_Return, kNone, false, typing(crop), ignored()},
        {"Return in light", Qt::Key_Return, kNone, false, editor(), ignored()},
    });
}

// The arrows change meaning with the mode. In the library Left and Right go to a neighbour and Up
// and Down jump a row; in the editor Up is the same single step back as Left. Without a selection
// Right is still handled, but Return is not, as there is nothing to open. Space is ignored in the
// editor because the held-key filter uses it there for the hand tool.
TEST(KeyRouter, NavigationKeys) {
    // With three columns Up must give -3 and Down 3; the base context's four would give -4 and 4,
    // so a fixed step or a wrong field shows.
    const auto threeColumns = with(library(), [](KeyContext& k) { k.galleryColumns = 3; });
    check({
        {"← in the library", Qt::Key_Left, kNone, false, library(), cmd(KeyCommand::selectPrevious)},
        {"→ in the library", Qt::Key_Right, kNone, false, library(), cmd(KeyCommand::selectNext)},
        {"→ without a selection still handled", Qt::Key_Right, kNone, false, noSelection(library()),
         cmd(KeyCommand::selectNext)},
        {"↑ by a row", Qt::Key_Up, kNone, false, threeColumns, intCmd(KeyCommand::moveSelection, -3)},
        {"↓ by a row", Qt::Key_Down, kNone, false, threeColumns, intCmd(KeyCommand::moveSelection, 3)},
        {"← held repeats", Qt::Key_Left, kNone, true, library(), cmd(KeyCommand::selectPrevious)},
        {"← in the editor", Qt::Key_Left, kNone, false, editor(), intCmd(KeyCommand::stepSelection, -1)},
        {"↑ in the editor", Qt::Key_Up, kNone, false, editor(), intCmd(KeyCommand::stepSelection, -1)},
        {"↓ in the editor", Qt::Key_Down, kNone, false, editor(), intCmd(KeyCommand::stepSelection, 1)},
        {"→ in recipes", Qt::Key_Right, kNone, false, recipes(), ignored()},
        {"→ while typing", Qt::Key_Right, kNone, false, typing(library()), ignored()},
        {"→ behind the gate", Qt::Key_Right, kNone, false, modal(library()), ignored()},
        {"Return opens", Qt::Key_Return, kNone, false, library(), cmd(KeyCommand::openSelected)},
        {"Space opens", Qt::Key_Space, kNone, false, library(), cmd(KeyCommand::openSelected)},
        {"Return without a selection", Qt::Key_Return, kNone, false, noSelection(library()), ignored()},
        {"Space in the editor", Qt::Key_Space, kNone, false, editor(), ignored()},
        {"Return in recipes", Qt::Key_Return, kNone, false, recipes(), ignored()},
    });
}

// Here the modifiers must match exactly: adding Alt or Meta to Ctrl+C makes it ignored rather than
// a plain copy. The keypad flag is the exception and is dropped before comparing. With V, Alt has
// a meaning of its own and turns the paste into a move, but Ctrl+Alt+Shift+V is again nothing.
TEST(KeyRouter, LibraryClipboardKeys) {
    // The photo stays selected, so the ignored paste comes from having no folder to paste into.
    const auto noFolder = with(library(), [](KeyContext& k) { k.hasOpenFolder = false; });
    // This flag is about copied edits, so the row that uses it is Ctrl+Shift+V, not the file
    // paste.
    const auto emptyClipboard = with(library(), [](KeyContext& k) { k.hasEditClipboard = false; });
    // Targets remain although no single photo is selected, and copying edits must accept that.
    const auto multiOnly = with(library(), [](KeyContext& k) { k.hasSelectedPhoto = false; });
    check({
        {"Ctrl+C copies files", Qt::Key_C, kCtrl, false, library(), cmd(KeyCommand::copyFiles)},
        {"Ctrl+C without targets", Qt::Key_C, kCtrl, false, noSelection(library()), ignored()},
        {"Ctrl+Shift+C copies edits", Qt::Key_C, kCtrl | kShift, false, library(), cmd(KeyCommand::copyEdits)},
        {"Ctrl+Shift+C from the multi-selection", Qt::Key_C, kCtrl | kShift, false, multiOnly,
         cmd(KeyCommand::copyEdits)},
        {"Ctrl+Alt+C", Qt::Key_C, kCtrl | kAlt, false, library(), ignored()},
        {"Ctrl+Alt+Shift+C", Qt::Key_C, kCtrl | kAlt | kShift, false, library(), ignored()},
        {"Meta+Ctrl+C", Qt::Key_C, kCtrl | Qt::MetaModifier, false, library(), ignored()},
        {"keypad flag does not count", Qt::Key_C, kCtrl | Qt::KeypadModifier, false, library(),
         cmd(KeyCommand::copyFiles)},
        {"C alone in the library", Qt::Key_C, kNone, false, library(), ignored()},
        {"Ctrl+V pastes", Qt::Key_V, kCtrl, false, library(), boolCmd(KeyCommand::pasteFiles, false)},
        {"Ctrl+Alt+V moves", Qt::Key_V, kCtrl | kAlt, false, library(), boolCmd(KeyCommand::pasteFiles, true)},
        {"Ctrl+V with no folder", Qt::Key_V, kCtrl, false, noFolder, ignored()},
        {"Ctrl+Alt+Shift+V", Qt::Key_V, kCtrl | kAlt | kShift, false, library(), ignored()},
        {"Ctrl+Shift+V pastes edits", Qt::Key_V, kCtrl | kShift, false, library(), cmd(KeyCommand::pasteEdits)},
        {"Ctrl+Shift+V with nothing copied", Qt::Key_V, kCtrl | kShift, false, emptyClipboard, ignored()},
        {"Ctrl+D duplicates", Qt::Key_D, kCtrl, false, library(), cmd(KeyCommand::duplicate)},
        {"Ctrl+D held duplicates once", Qt::Key_D, kCtrl, true, library(), ignored()},
        {"Ctrl+D in the editor", Qt::Key_D, kCtrl, false, editor(), ignored()},
        {"Ctrl+V in recipes", Qt::Key_V, kCtrl, false, recipes(), ignored()},
        {"Ctrl+C behind the gate", Qt::Key_C, kCtrl, false, modal(library()), ignored()},
        {"Ctrl+C while typing", Qt::Key_C, kCtrl, false, typing(library()), ignored()},
        {"Ctrl+V while typing", Qt::Key_V, kCtrl, false, typing(library()), ignored()},
    });
}

// Plain Delete asks first, in the library and in the editor. With Ctrl it deletes at once, so
// auto-repeat is ignored there: a held key would otherwise go on deleting. Plus needs Shift on
// many layouts, so Ctrl+Shift+Plus has to zoom in just like Ctrl+Equal. Ctrl+A selects all in the
// library, but in crop it acts as A and locks the aspect.
TEST(KeyRouter, ToolbarShortcutsObeyTheGateAndTheirModes) {
    check({
        {"Ctrl+Z in the editor", Qt::Key_Z, kCtrl, false, editor(), cmd(KeyCommand::undo)},
        {"Ctrl+Shift+Z in the editor", Qt::Key_Z, kCtrl | kShift, false, editor(), cmd(KeyCommand::redo)},
        {"Ctrl+Z in the library", Qt::Key_Z, kCtrl, false, library(), ignored()},
        {"Ctrl+Z while typing", Qt::Key_Z, kCtrl, false, typing(editor()), ignored()},
        {"Ctrl+Z behind the gate", Qt::Key_Z, kCtrl, false, modal(editor()), ignored()},
        {"Ctrl+Alt+Z", Qt::Key_Z, kCtrl | kAlt, false, editor(), ignored()},
        {"Ctrl+= zooms in", Qt::Key_Equal, kCtrl, false, library(), doubleCmd(KeyCommand::zoomThumbnails, 0.25)},
        {"Ctrl++ zooms in", Qt::Key_Plus, kCtrl | kShift, false, library(),
         doubleCmd(KeyCommand::zoomThumbnails, 0.25)},
        {"Ctrl+- zooms out", Qt::Key_Minus, kCtrl, false, library(), doubleCmd(KeyCommand::zoomThumbnails, -0.25)},
        {"Ctrl+= in the editor", Qt::Key_Equal, kCtrl, false, editor(), ignored()},
        {"Delete asks", Qt::Key_Delete, kNone, false, library(), cmd(KeyCommand::confirmDelete)},
        {"Backspace asks", Qt::Key_Backspace, kNone, false, editor(), cmd(KeyCommand::confirmDelete)},
        {"Backspace in recipes", Qt::Key_Backspace, kNone, false, recipes(), ignored()},
        {"Backspace while typing", Qt::Key_Backspace, kNone, false, typing(library()), ignored()},
        {"Backspace behind the gate", Qt::Key_Backspace, kNone, false, modal(library()), ignored()},
        {"Ctrl+Delete deletes", Qt::Key_Delete, kCtrl, false, library(), cmd(KeyCommand::deleteNow)},
        {"Ctrl+Backspace held deletes once", Qt::Key_Backspace, kCtrl, true, library(), ignored()},
        {"Ctrl+Backspace in recipes", Qt::Key_Backspace, kCtrl, false, recipes(), ignored()},
        {"Ctrl+A in the library", Qt::Key_A, kCtrl, false, library(), cmd(KeyCommand::selectAll)},
        {"Ctrl+A while typing", Qt::Key_A, kCtrl, false, typing(library()), ignored()},
        {"Ctrl+A in crop locks the aspect", Qt::Key_A, kCtrl, false, editor(InspectorPanel::crop),
         cmd(KeyCommand::toggleAspectLock)},
    });
}

TEST(KeyRouter, EscapeClosesTheTopmostSheetFirst) {
    // Built on the editor, where Escape with no sheet leaves the editor. A sheet missed by the
    // router would show up as leaveEditor or as ignored.
    auto sheet = [](TopSheet s) {
        return with(editor(), [s](KeyContext& k) {
            k.topSheet = s;
            // The recipe editor doesn't raise the gate, the other two do. Escape must close the
            // sheet in both cases, so the sheet is looked at before the gate and before leaving
            // the editor.
            k.modal = s == TopSheet::profile || s == TopSheet::cameraPicker;
        });
    };
    check({
        {"account sheet", Qt::Key_Escape, kNone, false, sheet(TopSheet::profile), cmd(KeyCommand::closeTopSheet)},
        {"camera picker", Qt::Key_Escape, kNone, false, sheet(TopSheet::cameraPicker), cmd(KeyCommand::closeTopSheet)},
        {"recipe editor", Qt::Key_Escape, kNone, false, sheet(TopSheet::recipeEditor), cmd(KeyCommand::closeTopSheet)},
        {"3 under a sheet", Qt::Key_3, kNone, false, sheet(TopSheet::profile), ignored()},
    });
}

// While the account deletion runs, its confirmation is locked: Escape closes
// nothing (the sheet would take the backend's answer with it), in the
// editor not even the editor.
TEST(KeyRouter, EscapeLeavesABusySheetAlone) {
    // Takes the base context as an argument so that the same locked sheet can be tried in each of
    // the three modes.
    auto deleting = [](KeyContext base) {
        return with(base, [](KeyContext& k) {
            k.topSheet = TopSheet::profile;
            // The only difference from an account sheet that Escape closes. With it set the key
            // must stop here: falling through to the next rule would leave the editor.
            k.topSheetBusy = true;
            k.modal = true;
        });
    };
    // The held row matters because Escape acts on auto-repeat elsewhere, so a key kept down must
    // not get past the lock either.
    check({
        {"library", Qt::Key_Escape, kNone, false, deleting(library()), ignored()},
        {"editor", Qt::Key_Escape, kNone, false, deleting(editor()), ignored()},
        {"recipes", Qt::Key_Escape, kNone, false, deleting(recipes()), ignored()},
        {"held", Qt::Key_Escape, kNone, true, deleting(library()), ignored()},
    });
}
