/*
 * Answers the window operations' host interfaces by passing each call on to the session, document,
 * recipes view or library row. It holds no state of its own beyond those references, so each
 * getter reads the current value.
 */
#include "mainwindow/WindowOperationHosts.hpp"

#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "mainwindow/LibraryRowLayout.hpp"
#include "mainwindow/RecipesNavigation.hpp"

namespace zarid {

void WindowOperationHosts::renewRecipeView() { services_.recipesNavigation.renew(); }

void WindowOperationHosts::clearUndoHistory() { services_.session.undoHistory()->clear(); }

void WindowOperationHosts::loadDocument(const Path& file) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    // The same file is loaded again only when the document has no image, so going back to the open
    // photo costs nothing while a file that gave no image gets another try.
    if (url == services_.document.fileURL() && services_.document.hasImage()) return;
    services_.document.load(url);
}

WindowOperationHosts::Path WindowOperationHosts::documentFile() const {
    return services_.document.fileURL().toLocalFile().toStdString();
}

void WindowOperationHosts::resetEditState() {
    // The reset works on a copy, so the session takes the new edit in one step. Animations stop
    // first, as one still running would write its values over the reset edit.
    EditState next = services_.session.editState();
    next.reset();
    services_.session.stopAnimations();
    services_.session.setEditState(next);
}

// The paths are not used: the new version number applies to the row as a whole.
void WindowOperationHosts::thumbnailsChanged(const std::vector<Path>&) { services_.libraryRow.bumpThumbnailVersion(); }
double WindowOperationHosts::thumbnailScale() const { return services_.libraryRow.layoutSettings()->thumbnailScale(); }
void WindowOperationHosts::setThumbnailScale(double scale) { services_.libraryRow.layoutSettings()->setThumbnailScale(scale); }
const EditState& WindowOperationHosts::editState() const { return services_.session.editState(); }
// A restored or reset edit: a panel's reset still springing would write over it.
void WindowOperationHosts::setEditStateAnimated(const EditState& state) {
    services_.session.stopAnimations();
    services_.session.setEditState(state);
}
bool WindowOperationHosts::cropCommitted() const { return services_.session.cropCommitted(); }
void WindowOperationHosts::setCropCommitted(bool committed) { services_.session.setCropCommitted(committed); }
UndoHistory& WindowOperationHosts::undoHistory() { return *services_.session.undoHistory(); }
InspectorPanel WindowOperationHosts::activePanel() const { return services_.session.activePanel(); }
std::shared_ptr<const Rgba8Image> WindowOperationHosts::documentImage() const { return services_.document.image(); }
QUrl WindowOperationHosts::documentFileURL() const { return services_.document.fileURL(); }

} // namespace zarid
