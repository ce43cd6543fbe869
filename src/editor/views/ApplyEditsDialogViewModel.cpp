/*
 * Holds the count and export folder for the dialog and turns the selected option into an
 * ApplyMode. Each setter ignores an equal value and otherwise emits the one signal that all of the
 * dialog's content properties share.
 */
#include "ApplyEditsDialogViewModel.hpp"

namespace zarid {

ApplyEditsDialogViewModel::ApplyEditsDialogViewModel(QObject* parent) : TwoOptionDialogModel(parent) {}

void ApplyEditsDialogViewModel::setPendingCount(int count) {
    if (count == pendingCount_) return;
    pendingCount_ = count;
    emit contentChanged();
}

void ApplyEditsDialogViewModel::setExportFolderName(const QString& name) {
    if (name == exportFolderName_) return;
    exportFolderName_ = name;
    emit contentChanged();
}

void ApplyEditsDialogViewModel::setExportTargetFolder(const QString& path) {
    if (path == exportTargetFolder_) return;
    exportTargetFolder_ = path;
    emit contentChanged();
}

QString ApplyEditsDialogViewModel::imageCount(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" image") : QStringLiteral(" images"));
}

QString ApplyEditsDialogViewModel::countText() const { return imageCount(pendingCount_); }

QString ApplyEditsDialogViewModel::accessibilityLabel() const {
    return QStringLiteral("Apply Edits dialog, ") + countText();
}

ApplyMode ApplyEditsDialogViewModel::chosenMode() const {
    // Any selection other than overwrite falls through to the export, so the originals are
    // replaced only on that explicit choice.
    if (selection() == Mode::overwrite) return ApplyMode::overwrite();
    return ApplyMode::exportTo(exportTargetFolder_.toStdString());
}

} // namespace zarid
