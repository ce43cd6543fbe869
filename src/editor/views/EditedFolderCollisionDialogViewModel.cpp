/*
 * Holds the two candidate folder paths, derives their display names and maps the selected option
 * to one of them. Both setters share contentChanged, so the names and the accessibility label
 * refresh together, and setting an equal path emits nothing.
 */
#include "EditedFolderCollisionDialogViewModel.hpp"

#include <filesystem>

namespace zarid {

EditedFolderCollisionDialogViewModel::EditedFolderCollisionDialogViewModel(QObject* parent) : TwoOptionDialogModel(parent) {}

void EditedFolderCollisionDialogViewModel::setExistingFolder(const QString& path) {
    if (path == existingFolder_) return;
    existingFolder_ = path;
    emit contentChanged();
}

void EditedFolderCollisionDialogViewModel::setNextNumberedFolder(const QString& path) {
    if (path == nextNumberedFolder_) return;
    nextNumberedFolder_ = path;
    emit contentChanged();
}

QString EditedFolderCollisionDialogViewModel::lastComponent(const QString& path) {
    std::filesystem::path p = path.toStdString();
    // A trailing slash leaves the filename empty: "/photos/edited/" becomes "/photos/edited",
    // which then yields "edited".
    if (p.filename().empty() && p.has_parent_path()) p = p.parent_path(); // "…/edited/"
    return QString::fromStdString(p.filename().string());
}

QString EditedFolderCollisionDialogViewModel::existingFolderName() const { return lastComponent(existingFolder_); }

QString EditedFolderCollisionDialogViewModel::nextFolderName() const { return lastComponent(nextNumberedFolder_); }

QString EditedFolderCollisionDialogViewModel::accessibilityLabel() const {
    return QStringLiteral("Folder exists dialog: ") + existingFolderName();
}

QString EditedFolderCollisionDialogViewModel::chosenFolder() const {
    // selection() casts the index unchecked, so index 0 means reuse and any other value gives the
    // numbered folder.
    return selection() == Mode::reuse ? existingFolder_ : nextNumberedFolder_;
}

} // namespace zarid
