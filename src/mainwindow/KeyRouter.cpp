/*
 * Maps a key press and a snapshot of the window to one command, without changing anything itself.
 * route() first settles Escape for an open sheet, then offers the press to a fixed list of layer
 * functions and returns the first handled decision. In a layer, "ignored" means only that the next
 * layer may look, so two layers can share a key as long as their conditions keep them apart. Small
 * helpers build the decisions, each filling in at most one value beside the command.
 */
#include "mainwindow/KeyRouter.hpp"

namespace zarid::mainwindow {

namespace {

// Drops modifiers such as the keypad flag, so Ctrl with the keypad's plus still compares equal to
// Ctrl alone.
constexpr Qt::KeyboardModifiers kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifiers modifiersOf(const KeyPress& press) { return press.modifiers & kModifierMask; }
// Asks for one modifier and tolerates others, whereas exactly() fails on any extra one of the four
// in the mask: Ctrl+Shift has Ctrl but is not exactly Ctrl.
bool has(const KeyPress& press, Qt::KeyboardModifier m) { return press.modifiers.testFlag(m); }
bool exactly(const KeyPress& press, Qt::KeyboardModifiers m) { return modifiersOf(press) == m; }

// Fields a command does not use stay at their defaults. KeyDecision compares every field, so a
// stray value would make two otherwise equal decisions differ.
KeyDecision handled(KeyCommand command) {
    KeyDecision d;
    d.handled = true;
    d.command = command;
    return d;
}
KeyDecision panelDecision(InspectorPanel panel) {
    KeyDecision d = handled(KeyCommand::setPanel);
    d.panel = panel;
    return d;
}
KeyDecision withInt(KeyCommand command, int value) {
    KeyDecision d = handled(command);
    d.intValue = value;
    return d;
}
KeyDecision withBool(KeyCommand command, bool value) {
    KeyDecision d = handled(command);
    d.boolValue = value;
    return d;
}
KeyDecision withDouble(KeyCommand command, double value) {
    KeyDecision d = handled(command);
    d.doubleValue = value;
    return d;
}

bool isDeleteKey(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }
bool isReturnKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The toolbar's seven shortcuts. Each acts only in the modes where its
// operation does something (undo and redo in the editor, zoom and select all
// in the library, the two deletes in the library and the editor); elsewhere
// the press travels on. Like the key layers they wait behind the gate and
// while a text is edited, and a held Delete acts once.
KeyDecision toolbarShortcut(const KeyPress& p, const KeyContext& c) {
    if (c.modal || c.textEditing) return KeyDecision::ignored();
    const bool editor = c.mode == ViewMode::editor;
    const bool library = c.mode == ViewMode::library;
    if (p.key == Qt::Key_Z && exactly(p, Qt::ControlModifier))
        return editor ? handled(KeyCommand::undo) : KeyDecision::ignored();
    if (p.key == Qt::Key_Z && exactly(p, Qt::ControlModifier | Qt::ShiftModifier))
        return editor ? handled(KeyCommand::redo) : KeyDecision::ignored();
    // Plus is accepted with or without Shift because many layouts need Shift to type it; the
    // unshifted equals key works too. Each press asks for a step of 0.25, and minus for -0.25.
    const bool zoomIn = (p.key == Qt::Key_Equal && exactly(p, Qt::ControlModifier)) ||
                        (p.key == Qt::Key_Plus && (exactly(p, Qt::ControlModifier) ||
                                                   exactly(p, Qt::ControlModifier | Qt::ShiftModifier)));
    if (zoomIn) return library ? withDouble(KeyCommand::zoomThumbnails, 0.25) : KeyDecision::ignored();
    if (p.key == Qt::Key_Minus && exactly(p, Qt::ControlModifier))
        return library ? withDouble(KeyCommand::zoomThumbnails, -0.25) : KeyDecision::ignored();
    if (isDeleteKey(p.key) && (exactly(p, {}) || exactly(p, Qt::ControlModifier))) {
        // Ignoring repeats keeps a held key from deleting one photo after another.
        if (p.autoRepeat || !(library || editor)) return KeyDecision::ignored();
        // The plain key asks first, Ctrl deletes at once.
        return handled(exactly(p, {}) ? KeyCommand::confirmDelete : KeyCommand::deleteNow);
    }
    if (p.key == Qt::Key_A && exactly(p, Qt::ControlModifier))
        return library ? handled(KeyCommand::selectAll) : KeyDecision::ignored();
    return KeyDecision::ignored();
}

// Escape, I, L, C, H, B; then E, R, V.
KeyDecision panelKeys(const KeyPress& p, const KeyContext& c) {
    const bool editor = c.mode == ViewMode::editor;
    switch (p.key) {
    case Qt::Key_Escape:
        // Tested before the gate, because modal is also true while the overlay is up and would
        // otherwise block the key that closes it.
        if (c.overlayShown) return handled(KeyCommand::hideOverlay);
        if (c.modal || !editor) return KeyDecision::ignored();
        return handled(KeyCommand::leaveEditor);
    case Qt::Key_I:
        if (c.modal || c.textEditing) return KeyDecision::ignored();
        return panelDecision(InspectorPanel::info);
    case Qt::Key_L:
    case Qt::Key_C:
    case Qt::Key_B:
    case Qt::Key_E:
    case Qt::Key_R: {
        // These letters count only in the editor. In the library C is passed over here, which lets
        // Ctrl+C reach libraryClipboardKeys().
        if (c.modal || !editor) return KeyDecision::ignored();
        const InspectorPanel panel = p.key == Qt::Key_L   ? InspectorPanel::light
                                     : p.key == Qt::Key_C ? InspectorPanel::crop
                                     : p.key == Qt::Key_B ? InspectorPanel::border
                                     : p.key == Qt::Key_E ? InspectorPanel::effects
                                                          : InspectorPanel::recipes;
        return panelDecision(panel);
    }
    case Qt::Key_H:
        if (p.autoRepeat || c.modal || !editor) return KeyDecision::ignored();
        // Shift makes this a flip, which exists only in the crop panel. In another panel Shift+H
        // is ignored and does not fall back to the heal panel.
        if (has(p, Qt::ShiftModifier))
            return c.panel == InspectorPanel::crop ? handled(KeyCommand::toggleFlipH) : KeyDecision::ignored();
        return panelDecision(InspectorPanel::heal);
    case Qt::Key_V:
        // V has no panel of its own: without Shift it does nothing here, even in the crop panel.
        if (p.autoRepeat || c.modal || !editor || c.panel != InspectorPanel::crop) return KeyDecision::ignored();
        return has(p, Qt::ShiftModifier) ? handled(KeyCommand::toggleFlipV) : KeyDecision::ignored();
    default: return KeyDecision::ignored();
    }
}

// P, X, U, 0, 1 … 5.
KeyDecision flagAndRatingKeys(const KeyPress& p, const KeyContext& c) {
    const bool gate = c.modal || c.textEditing;
    switch (p.key) {
    case Qt::Key_P:
    case Qt::Key_X:
        if (gate || !c.hasSelectedPhoto) return KeyDecision::ignored();
        // The value tells the two keys apart: X sends true for reject, P sends false for pick.
        return withBool(KeyCommand::toggleFlag, p.key == Qt::Key_X);
    case Qt::Key_U:
        if (gate || !c.hasSelectedPhoto) return KeyDecision::ignored();
        return handled(KeyCommand::clearFlag);
    case Qt::Key_0:
        // Ctrl+0 is left alone so that it can reach editorToolKeys() further down, where Ctrl is
        // required. The two tests exclude each other, so one press cannot both clear a rating and
        // ask for a reset.
        if (p.autoRepeat || gate || has(p, Qt::ControlModifier) || !c.hasSelectedPhoto) return KeyDecision::ignored();
        return withInt(KeyCommand::setRating, 0);
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
        if (gate || !c.hasSelectedPhoto) return KeyDecision::ignored();
        // Qt numbers the digit keys in sequence, so the difference is the rating itself: Key_3
        // minus Key_0 gives 3.
        return withInt(KeyCommand::setRating, p.key - Qt::Key_0);
    default: return KeyDecision::ignored();
    }
}

// O, A, N, ?, Ctrl+0, Return.
KeyDecision editorToolKeys(const KeyPress& p, const KeyContext& c) {
    const bool editorCrop = c.mode == ViewMode::editor && c.panel == InspectorPanel::crop;
    // Some platforms report the shifted slash as the slash key with Shift and not as a question
    // mark, so both forms are accepted.
    const bool question = p.key == Qt::Key_Question || (p.key == Qt::Key_Slash && has(p, Qt::ShiftModifier));
    if (question) {
        // As with Escape, the overlay is looked at before the gate it sets itself, so the same key
        // opens and closes it.
        if (c.overlayShown) return handled(KeyCommand::hideOverlay);
        if (c.modal || c.textEditing) return KeyDecision::ignored();
        return handled(KeyCommand::showOverlay);
    }
    switch (p.key) {
    case Qt::Key_O:
        if (c.modal || !editorCrop) return KeyDecision::ignored();
        return handled(KeyCommand::cycleGrid);
    case Qt::Key_A:
        if (c.modal || !editorCrop) return KeyDecision::ignored();
        return handled(KeyCommand::toggleAspectLock);
    case Qt::Key_N:
        if (c.modal || c.textEditing || c.mode != ViewMode::library) return KeyDecision::ignored();
        return handled(KeyCommand::toggleNavigator);
    case Qt::Key_0:
        if (p.autoRepeat || !has(p, Qt::ControlModifier) || c.modal || c.mode != ViewMode::editor)
            return KeyDecision::ignored();
        return handled(KeyCommand::showResetAlert);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Once the crop is committed, Return is ignored here. navigationKeys() sees it next but
        // opens photos only in the library, so nothing further happens in the editor.
        if (!editorCrop || c.modal || c.textEditing || c.cropCommitted) return KeyDecision::ignored();
        return handled(KeyCommand::commitCrop);
    default: return KeyDecision::ignored();
    }
}

// ← → Return Space ↑ ↓.
KeyDecision navigationKeys(const KeyPress& p, const KeyContext& c) {
    const bool arrow = p.key == Qt::Key_Left || p.key == Qt::Key_Right || p.key == Qt::Key_Up || p.key == Qt::Key_Down;
    const bool open = isReturnKey(p.key) || p.key == Qt::Key_Space;
    if (!arrow && !open) return KeyDecision::ignored();
    if (c.modal || c.textEditing || c.mode == ViewMode::recipes) return KeyDecision::ignored();
    if (open) {
        // Opening needs the single selected photo; hasTargets alone is not enough.
        if (c.mode != ViewMode::library || !c.hasSelectedPhoto) return KeyDecision::ignored();
        return handled(KeyCommand::openSelected);
    }
    // Left and Up count backwards, Right and Down forwards. The editor uses this as a step of one
    // photo for all four arrows.
    const int direction = (p.key == Qt::Key_Left || p.key == Qt::Key_Up) ? -1 : 1;
    if (c.mode == ViewMode::editor) return withInt(KeyCommand::stepSelection, direction);
    switch (p.key) {
    case Qt::Key_Left: return handled(KeyCommand::selectPrevious);
    case Qt::Key_Right: return handled(KeyCommand::selectNext);
    // Up and Down jump a whole row: with 5 columns Up gives -5 and Down gives 5. A column count of
    // zero or less is treated as 1, so the arrow still moves.
    default: return withInt(KeyCommand::moveSelection, direction * (c.galleryColumns > 0 ? c.galleryColumns : 1));
    }
}

// Ctrl+C, Ctrl+Shift+C, Ctrl+V, Ctrl+Alt+V, Ctrl+Shift+V, Ctrl+D: key-down
// only, the exact modifier set, the library only.
KeyDecision libraryClipboardKeys(const KeyPress& p, const KeyContext& c) {
    // Letting only C, V and D past this line is what allows the default branch below to stand for
    // D.
    if (p.key != Qt::Key_C && p.key != Qt::Key_V && p.key != Qt::Key_D) return KeyDecision::ignored();
    if (p.autoRepeat || c.modal || c.textEditing || c.mode != ViewMode::library) return KeyDecision::ignored();
    const auto cmd = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto cmdShift = Qt::ControlModifier | Qt::ShiftModifier;
    const auto cmdAlt = Qt::ControlModifier | Qt::AltModifier;
    switch (p.key) {
    case Qt::Key_C:
        if (exactly(p, cmd)) return c.hasTargets ? handled(KeyCommand::copyFiles) : KeyDecision::ignored();
        // Copying edits is content with either the selected photo or targets, while copying files
        // needs targets.
        if (exactly(p, cmdShift))
            return (c.hasSelectedPhoto || c.hasTargets) ? handled(KeyCommand::copyEdits) : KeyDecision::ignored();
        return KeyDecision::ignored();
    case Qt::Key_V:
        // Both combinations paste; the value is true only with Alt, which marks a move.
        if (exactly(p, cmd) || exactly(p, cmdAlt))
            return c.hasOpenFolder ? withBool(KeyCommand::pasteFiles, exactly(p, cmdAlt)) : KeyDecision::ignored();
        // Needs something to paste onto as well as something to paste.
        if (exactly(p, cmdShift))
            return (c.hasTargets && c.hasEditClipboard) ? handled(KeyCommand::pasteEdits) : KeyDecision::ignored();
        return KeyDecision::ignored();
    default: // D
        if (exactly(p, cmd)) return c.hasTargets ? handled(KeyCommand::duplicate) : KeyDecision::ignored();
        return KeyDecision::ignored();
    }
}

} // namespace

KeyDecision KeyRouter::route(const KeyPress& press, const KeyContext& context) {
    // The topmost sheet's hidden Escape control lies above everything. While
    // the sheet's work runs it is locked like the sheet's own buttons, and
    // behind the gate nothing else takes Escape either.
    if (press.key == Qt::Key_Escape && context.topSheet != TopSheet::none)
        return context.topSheetBusy ? KeyDecision::ignored() : handled(KeyCommand::closeTopSheet);
    using Layer = KeyDecision (*)(const KeyPress&, const KeyContext&);
    // The order decides who gets a shared key. A new layer or key has to be checked against those
    // before it, since the first handled decision ends the search.
    constexpr Layer layers[] = {toolbarShortcut, panelKeys,      flagAndRatingKeys,
                                editorToolKeys,  navigationKeys, libraryClipboardKeys};
    for (Layer layer : layers)
        if (KeyDecision d = layer(press, context); d.handled) return d;
    return KeyDecision::ignored();
}

} // namespace zarid::mainwindow
