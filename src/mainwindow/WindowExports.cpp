/*
 * Wires the export controller to the window's photo, edit and dialogs, and handles the toast of a
 * saved export. The constructor does all the wiring, and without a template state it stops early
 * and leaves the controller null.
 */
#include "mainwindow/WindowExports.hpp"

#include "editor/services/EditorSession.hpp"
#include "library/services/LibrarySources.hpp"
#include "mainwindow/RecipeStoreCaptionSource.hpp"
#include "mainwindow/WindowDialogs.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {

WindowExports::WindowExports(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    TemplateState* t = services_.templateState;
    if (!t) return;
    if (services_.recipeStore) t->setRecipeSource(new RecipeStoreCaptionSource(*services_.recipeStore, this));
    ExportController::Options o;
    o.document = services_.document;
    o.state = t;
    o.library = services_.library;
    o.sources = services_.sources;
    EditorSession* session = services_.session;
    // A callback and not a stored edit, so the controller gets the session's current edit each
    // time it asks.
    o.editState = [session] { return session->editState(); };
    controller_ = new ExportController(std::move(o), this);
    ExportController* c = controller_;
    WindowDialogs* dialogs = services_.dialogs;
    // Three prompts share one exportPrompt bit, so each signal works it out afresh from all three.
    // Clearing it when one closes would release the keys while another is still open.
    const auto gate = [c, dialogs] {
        dialogs->setDialogShown(WindowDialogs::Dialog::exportPrompt,
                                c->dialogOpen() || c->replaceConfirmationOpen() || c->alertOpen());
    };
    connect(c, &ExportController::dialogChanged, this, gate);
    connect(c, &ExportController::replaceConfirmationChanged, this, gate);
    connect(c, &ExportController::alertChanged, this, gate);
}

void WindowExports::revealExportInLibrary(const QUrl& file) {
    if (file.isLocalFile()) {
        const std::filesystem::path path = file.toLocalFile().toStdString();
        if (services_.showLibrary) services_.showLibrary();
        // For /photos/a.jpg this opens /photos and passes the file along as the one to select. A
        // URL that is not local skips the library, but the toast still goes.
        if (services_.sources) services_.sources->openFolder(path.parent_path(), path);
    }
    if (TemplateState* t = services_.templateState) t->clearLastSavedExport();
}

void WindowExports::dismissExportToast() {
    if (TemplateState* t = services_.templateState) t->clearLastSavedExport();
}

} // namespace zarid
