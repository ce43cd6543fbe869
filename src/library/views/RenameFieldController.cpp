/*
 * Holds the state behind two name fields, one for renaming a folder or photo and one for naming a
 * new subfolder. Typing goes through a setter that stores the text and runs check, which turns the
 * exceptions of the library's validators into a text; an empty text means the name is accepted. In
 * the rename field the three ways to end it all pass through exit, whose didExit_ flag lets only
 * the first one through. Neither class touches the disk to rename or create: the signals hand the
 * trimmed name on.
 */
#include "library/views/RenameFieldController.hpp"

#include <filesystem>
#include <optional>

#include "library/LibraryFileOps.hpp"
#include "platform/PathText.hpp"

namespace zarid {

namespace {

QString trimmed(const QString& s) { return s.trimmed(); }

// The check's reason, or none when the name is accepted.
std::optional<QString> folderReason(const QString& name, const QString& parent, const std::optional<QString>& excluded) {
    // The validator rejects a name by throwing. Only its own Failure becomes a reason; other
    // exceptions pass on to the caller.
    try {
        std::optional<std::filesystem::path> ex;
        if (excluded) ex = qStringToPath(*excluded);
        LibraryFileOps::validateFolderName(name.toStdString(), qStringToPath(parent), ex);
        return std::nullopt;
    } catch (const LibraryFileOps::Failure& f) {
        return QString::fromStdString(f.description());
    }
}

} // namespace

RenameFieldController::RenameFieldController(QObject* parent) : QObject(parent) {}

void RenameFieldController::setParentPath(const QString& path) {
    if (path == parentPath_) return;
    parentPath_ = path;
    emit inputsChanged();
}

void RenameFieldController::setOriginalName(const QString& name) {
    if (name == originalName_) return;
    // The text follows a new original name only while the user has not changed it: "Trip" becomes
    // "Trips" with it, but a typed "Trip 2" stays. Both start empty, so the first name set also
    // fills the field.
    const bool follow = text_ == originalName_;
    originalName_ = name;
    emit inputsChanged();
    if (follow) setText(name);
}

void RenameFieldController::setPhotoPath(const QString& path) {
    if (path == photoPath_) return;
    photoPath_ = path;
    emit inputsChanged();
    // Replaces whatever was typed. It is assigned directly because setText would skip the signal
    // and the check for an equal text.
    text_ = currentName();
    emit textChanged();
    check(); // the photo field checks once when it appears
}

QString RenameFieldController::currentName() const {
    if (!isPhoto()) return originalName_;
    // Only the last extension is cut off: "a.b.jpg" gives "a.b", and extensionLabel gives ".jpg".
    return QString::fromStdString(qStringToPath(photoPath_).stem().string());
}

QString RenameFieldController::extensionLabel() const {
    if (!isPhoto()) return {};
    return QString::fromStdString(qStringToPath(photoPath_).extension().string());
}

QString RenameFieldController::fileName() const {
    return isPhoto() ? QString::fromStdString(qStringToPath(photoPath_).filename().string()) : originalName_;
}

void RenameFieldController::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
    check();
}

void RenameFieldController::setValidationError(const QString& error) {
    if (error == validationError_) return;
    validationError_ = error;
    emit validationErrorChanged();
}

void RenameFieldController::check() {
    const QString name = trimmed(text_);
    // The unchanged name is accepted without asking the validators, and clears an earlier error.
    if (name == currentName()) {
        setValidationError({});
        return;
    }
    if (isPhoto()) {
        try {
            LibraryFileOps::validatePhotoName(name.toStdString(), qStringToPath(photoPath_));
            setValidationError({});
        } catch (const LibraryFileOps::Failure& f) {
            setValidationError(QString::fromStdString(f.description()));
        }
        return;
    }
    // The folder's own path is handed to the validator as the one to exclude.
    const QString excluded = QString::fromStdString((qStringToPath(parentPath_) / originalName_.toStdString()).string());
    setValidationError(folderReason(name, parentPath_, excluded).value_or(QString()));
}

void RenameFieldController::exit() {
    // Set before any signal, so a handler that takes the focus away comes back into focusLost and
    // returns there. Nothing sets it back, so each field needs its own controller.
    didExit_ = true;
    emit didExitChanged();
}

void RenameFieldController::commit() {
    // Checked again because setParentPath does not run the check, so the stored error may belong
    // to older inputs.
    check();
    const QString name = trimmed(text_);
    // An unchanged name ends as cancelled: "Trip " with a trailing space counts as "Trip".
    if (!validationError_.isEmpty() || name == currentName()) {
        emit cancelled();
        return;
    }
    emit committed(name);
}

void RenameFieldController::submit() {
    if (didExit_) return;
    exit();
    commit();
}

void RenameFieldController::escape() {
    if (didExit_) return;
    exit();
    emit cancelled();
}

void RenameFieldController::focusLost() {
    if (didExit_) return;
    exit();
    commit();
}

SubfolderNameController::SubfolderNameController(QObject* parent) : QObject(parent) {}

void SubfolderNameController::setParentPath(const QString& path) {
    if (path == parentPath_) return;
    parentPath_ = path;
    emit parentPathChanged();
    // The default name is set without a check, so it gets its first one here.
    check();
}

QString SubfolderNameController::parentName() const { return QString::fromStdString(qStringToPath(parentPath_).filename().string()); }

void SubfolderNameController::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
    check();
}

void SubfolderNameController::check() {
    const QString reason = folderReason(trimmed(name_), parentPath_, std::nullopt).value_or(QString());
    if (reason == validationError_) return;
    validationError_ = reason;
    emit validationErrorChanged();
}

// Unlike the rename field this one has no exit flag: each call checks again and may emit created.
// Spaces around the name are cut only in the signal, not in name_.
void SubfolderNameController::submit() {
    check();
    if (validationError_.isEmpty()) emit created(trimmed(name_));
}

} // namespace zarid
