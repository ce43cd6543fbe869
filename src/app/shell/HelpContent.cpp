/*
 * Holds the wording of the in-app help as three constant tables and turns them into lists of plain
 * maps that QML can read. Each table is built at its first use and handed out by const reference,
 * so C++ callers and the QML methods read the same data. The HelpContent methods keep the tables'
 * order and build new lists at each call; they cache nothing and change nothing. The tables are
 * text only and bind no key, so a changed shortcut has to be reworded by hand in each place that
 * names it.
 */
#include "app/shell/HelpContent.hpp"

#include <QVariantMap>

namespace zarid::app {

namespace {

// Puts one empty line between the pieces: "a" and "b" become "a", two newlines, "b". A single
// piece gets no separator, an empty list gives an empty string, and nothing follows the last
// piece.
QString paragraphs(std::initializer_list<const char*> list) {
    QStringList out;
    // The literals hold characters outside ASCII, such as the long dash, ± and °, so they must be
    // decoded as UTF-8. Read as Latin-1, each of these would show as two or three wrong
    // characters.
    for (const char* p : list) out << QString::fromUtf8(p);
    return out.join("\n\n");
}

// Serves both the flat shortcut list and the overlay's groups, so a row has the same shape in
// both. QML looks the values up by the names "key" and "description" at run time: a name changed
// here alone would still compile, and QML would read undefined.
QVariantList rowsList(const std::vector<ShortcutRow>& rows) {
    QVariantList out;
    for (const ShortcutRow& r : rows) out << QVariantMap{{"key", r.key}, {"description", r.description}};
    return out;
}

} // namespace

// QML receives the entries in this order. Within a text, a comma ends a paragraph, while
// neighbouring literals without a comma are one paragraph broken over two source lines, as in the
// first one of "metadata". A comma lost by mistake therefore still compiles and runs two
// paragraphs together. The "shortcuts" entry has no text because its rows are in helpShortcuts().
const std::vector<HelpSection>& helpSections() {
    // A local static is built once, at the first call, even when several threads make that call
    // together, and it lives until the program ends, so the returned reference stays valid. As a
    // global it could be read by another file's static initialiser before it was built.
    static const std::vector<HelpSection> sections = {
        {"library", "Library", "photo.on.rectangle",
         paragraphs({
             "Multi-folder sources — add multiple photo directories and switch between them.",
             "Adaptive gallery grid — thumbnail grid with adjustable scale (Ctrl+= / Ctrl+-).",
             "Grid layout modes — toggle between standard grid and justified/mosaic layout.",
             "Navigator sidebar — folder browser with add/remove sources, JPEG count per folder. Toggle with N.",
             "Preview panel — large preview of the selected image with filename and delete.",
             "Filmstrip — horizontal thumbnail strip in editor mode for quick navigation.",
             "Arrow key navigation — move through images in both library and editor.",
             "Delete — move images to Trash: Delete asks first, Ctrl+Delete moves them at once.",
             "Drag and drop — drop a JPEG onto the window or use \"Open With\" from the file manager.",
         })},
        {"metadata", "Metadata Inspector", "info.circle",
         paragraphs({
             "Film simulation readout — see which recipe was used (Classic Neg, Acros, Nostalgic Neg, Reala ACE, "
             "Eterna, etc.)",
             "X-Trans sensor version — detects X-Trans I through V from MakerNote data.",
             "Recipe details — dynamic range, grain effect, Color Chrome Effect, Color Chrome FX Blue.",
             "Tone settings — highlight tone, shadow tone, sharpness, noise reduction, clarity.",
             "White balance — WB mode and fine tune values (R/B shifts).",
             "Full EXIF — camera, lens, focal length (with 35mm equiv), shutter/aperture/ISO, metering mode, "
             "exposure program, flash status.",
             "GPS & metadata — latitude/longitude, altitude, copyright, artist.",
             "Image properties — dimensions, color space, file size.",
         })},
        {"crop", "Crop & Straighten", "crop.rotate",
         paragraphs({
             "Crop — free-form and fixed aspect ratio with draggable corners and edges.",
             "Aspect ratios — Free, Original, 1:1, 4:5, 4:3, 3:2, 5:7, 16:9.",
             "Straighten — rotate -10° to +10° with auto-snap to 0°, image rotates behind a fixed crop frame.",
             "Rotate 90° CW/CCW — Ctrl+R / Ctrl+Shift+R.",
             "Flip horizontal/vertical — mirror image toggles.",
             "Grid overlays — Rule of Thirds, Golden Ratio, Diagonal, or None. Cycle with O.",
             "Aspect lock — toggle with A. No black corners — crop auto-adjusts as you straighten.",
         })},
        {"light", "Light Adjustments", "sun.max",
         paragraphs({
             "Levels — exposure (±2 EV), contrast, highlights, shadows, whites, blacks (±100).",
             "Tone curves — interactive 5-point curve editor with grid for precise point placement.",
             "Editable value labels — click any slider value to type a precise number, use arrow keys to nudge.",
             "Tone histogram — luminance of the original image behind the curve, a static reference for where to "
             "place points.",
         })},
        {"heal", "Heal", "bandage",
         paragraphs({
             "Blemish removal — click to heal, auto-finds the best matching source patch.",
             "Adjustable brush size — variable radius with visual cursor preview.",
             "Undo per spot — remove the last heal spot or reset all spots.",
         })},
        {"recipes", "Recipes", "book",
         paragraphs({
             "Community recipes — curated library of film simulation recipes",
             "Favourites — star recipes to build a personal collection, persisted across sessions.",
             "My Recipes — create and edit your own recipes with full control over all settings.",
             "Recipe editor — film simulation, grain, Color Chrome, white balance, dynamic range, tone controls, "
             "color card preview.",
             "Recipe matching — auto-matches image EXIF settings against recipes with match percentage.",
             "Search & filter — search by name, filter by X-Trans sensor version compatibility.",
         })},
        {"save", "Save", "square.and.arrow.down",
         paragraphs({
             "Lossless JPEG crop — uses TurboJPEG for crop-only edits without re-encoding (zero quality loss).",
             "EXIF preserved — all metadata including Fujifilm MakerNote kept intact.",
             "Save in place — overwrites the original, no duplicates.",
         })},
        {"shortcuts", "Keyboard Shortcuts", "keyboard", QString()},
    };
    return sections;
}

// The list has no groups, so a row itself says where it applies, as "(in Library)" and "(in Crop)"
// do. A row may name two keys: "Ctrl+R / Ctrl+Shift+R" is one row here and two in
// overlayColumns().
const std::vector<ShortcutRow>& helpShortcuts() {
    // These literals become QString through its const char* constructor, which reads UTF-8; the
    // arrows and the × depend on that. The doubled backslash is an escape and shows as a single
    // one.
    static const std::vector<ShortcutRow> rows = {
        {"Ctrl+O", "Open folder"},
        {"Ctrl+Z", "Undo"},
        {"Ctrl+Shift+Z", "Redo"},
        {"Ctrl+R / Ctrl+Shift+R", "Rotate 90° CW / CCW"},
        {"Ctrl+= / Ctrl+-", "Zoom in / out thumbnails"},
        {"Delete", "Delete (with confirmation)"},
        {"Ctrl+Delete", "Delete immediately"},
        {"Ctrl+A", "Select all"},
        {"Ctrl+C", "Copy files (in Library)"},
        {"Ctrl+V", "Paste files (in Library)"},
        {"Ctrl+Alt+V", "Paste as move (in Library)"},
        {"Ctrl+Shift+C", "Copy edits (in Library)"},
        {"Ctrl+Shift+V", "Paste edits (in Library)"},
        {"Ctrl+D", "Duplicate (in Library)"},
        {"P", "Toggle Pick flag"},
        {"X", "Toggle Reject flag (in Library)"},
        {"U", "Clear flag"},
        {"0–5", "Set star rating"},
        {"I", "Toggle Info panel"},
        {"L", "Toggle Light panel"},
        {"C", "Toggle Crop panel"},
        {"H", "Toggle Heal panel"},
        {"B", "Toggle Border panel"},
        {"E", "Toggle Effects panel"},
        {"R", "Toggle Recipes panel"},
        {"N", "Toggle Navigator"},
        {"\\ (hold)", "Show original (before edits)"},
        {"M (hold)", "Show original (before edits)"},
        {"O", "Cycle crop grid overlay"},
        {"A", "Toggle aspect lock"},
        {"Shift+H", "Flip horizontal (in Crop)"},
        {"Shift+V", "Flip vertical (in Crop)"},
        {"Ctrl+0", "Reset all edits (with confirm)"},
        {"Click value", "Edit slider value directly"},
        {"↑ / ↓", "Navigate grid rows (or nudge slider value while editing)"},
        {"Alt+↑ / ↓", "Nudge slider fine (×0.1)"},
        {"← / →", "Previous / next image"},
        {"Tab / Shift+Tab", "Cycle dialog buttons"},
        {"Return", "Enter editor (or trigger default in dialog)"},
        {"Esc", "Back to library (or cancel dialog)"},
        {"?", "Show shortcut overlay"},
        {"Ctrl+/", "Open this help window"},
    };
    return rows;
}

// A table of its own, not derived from helpShortcuts(). The group title gives the context that the
// flat list spells out, so "Copy files (in Library)" is just "Copy files" under "File", and
// gestures such as "Ctrl+click" and "Alt+drag" are listed only here. A changed key must be changed
// in both tables and in the section texts that name it: Ctrl+R, for one, is in the "crop" text as
// well.
const std::vector<std::vector<ShortcutGroup>>& overlayColumns() {
    // The braces nest as column, group, then the group's title and its rows. The left column holds
    // three groups and the right one six.
    static const std::vector<std::vector<ShortcutGroup>> columns = {
        {
            {"General",
             {{"Ctrl+O", "Open folder"},
              {"Ctrl+Z", "Undo"},
              {"Ctrl+Shift+Z", "Redo"},
              {"Ctrl+R", "Rotate 90° CW"},
              {"Ctrl+Shift+R", "Rotate 90° CCW"},
              {"Ctrl+=", "Zoom in thumbnails"},
              {"Ctrl+-", "Zoom out thumbnails"},
              {"Delete", "Delete (confirm)"},
              {"Ctrl+Delete", "Delete immediately"},
              {"Ctrl+A", "Select all"},
              {"?", "Show this overlay"},
              {"Ctrl+/", "Open help window"}}},
            {"Panels",
             {{"I", "Toggle Info panel"},
              {"L", "Toggle Light panel"},
              {"C", "Toggle Crop panel"},
              {"H", "Toggle Heal panel"},
              {"B", "Toggle Border panel"},
              {"E", "Toggle Effects panel"},
              {"R", "Toggle Recipes panel"},
              {"N", "Toggle Navigator"},
              {"Ctrl+0", "Reset all edits"}}},
            {"Before / After", {{"\\ (hold)", "Show original"}, {"M (hold)", "Show original"}}},
        },
        {
            {"Rating",
             {{"P", "Toggle Pick flag"},
              {"X", "Toggle Reject flag (in Library)"},
              {"U", "Clear flag"},
              {"0-5", "Set star rating"}}},
            {"File",
             {{"Ctrl+C", "Copy files"},
              {"Ctrl+V", "Paste files"},
              {"Ctrl+Alt+V", "Paste as move"},
              {"Ctrl+Shift+C", "Copy edits"},
              {"Ctrl+Shift+V", "Paste edits"},
              {"Ctrl+D", "Duplicate"}}},
            {"Crop Mode",
             {{"O", "Cycle grid overlay"},
              {"A", "Toggle aspect lock"},
              {"Shift+H", "Flip horizontal"},
              {"Shift+V", "Flip vertical"}}},
            {"Sliders & Focus",
             {{"Click value", "Edit number directly"},
              {"↑ ↓", "Nudge value (while editing)"},
              {"Alt+↑/↓", "Nudge fine (×0.1)"},
              {"Tab / Shift+Tab", "Cycle dialog buttons"}}},
            {"Navigation",
             {{"← →", "Previous / next image"},
              {"↑ ↓", "Navigate grid rows"},
              {"Return", "Enter editor (or default action in dialog)"},
              {"Esc", "Back to library (or cancel dialog)"},
              {"Ctrl+click", "Toggle selection"},
              {"Shift+click", "Range select"}}},
            {"Modifiers",
             {{"Alt+drag", "Fine adjust"},
              {"Shift+drag", "Aspect lock"},
              {"Ctrl+scroll", "Editor zoom"},
              {"Space (hold)", "Pan when zoomed"}}},
        },
    };
    return columns;
}

// The property is CONSTANT, so QML gets no change signal. Text that changed while the program runs
// would not reach bindings that have already read it.
QVariantList HelpContent::sections() const {
    QVariantList out;
    // A field added to HelpSection stays unseen by QML until it is also given a name in this map.
    for (const HelpSection& s : helpSections())
        out << QVariantMap{{"id", s.id}, {"title", s.title}, {"icon", s.icon}, {"text", s.text}};
    return out;
}

QVariantList HelpContent::shortcuts() const { return rowsList(helpShortcuts()); }

// The method must not be called overlayColumns like its property: it would hide the namespace's
// function of that name, and the call in the loop would find the method itself.
QVariantList HelpContent::overlayColumnsList() const {
    QVariantList columns;
    for (const auto& column : overlayColumns()) {
        // Started afresh for each column, or the left column's groups would appear again in the
        // right one.
        QVariantList groups;
        // As a map value the list from rowsList() becomes a single QVariant, so the rows stay
        // nested under their group.
        for (const ShortcutGroup& g : column) groups << QVariantMap{{"title", g.title}, {"rows", rowsList(g.rows)}};
        // The explicit QVariant is needed: << with a bare QVariantList appends that list's
        // elements one by one. QML would then get one flat list of nine groups in place of two
        // columns of three and six.
        columns << QVariant(groups);
    }
    return columns;
}

} // namespace zarid::app
