#pragma once
// The actions of the folder dialogs: the confirmation before a folder goes
// to the Trash, the navigator's new-subfolder dialog, and the grid's
// new-subfolder dialog that then receives the chosen photos (moved or
// duplicated). Each clears its dialog's state first; a failure raises the
// window's error alert under a title of its own. Main thread.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "mainwindow/handlers/DialogState.hpp"

namespace zarid {
class PhotoLibrary;
}

namespace zarid::mainwindow {

class LibraryActions;

// The name both new-subfolder dialogs open with.
inline constexpr const char* kNewSubfolderInitialName = "Untitled folder";

class FolderDialogActions {
public:
    using Path = std::filesystem::path;

    FolderDialogActions(LibraryActions& library, DialogContext dialogs) : library_(library), dialogs_(std::move(dialogs)) {}

    // The actions take their values by copy: a caller may hand over the
    // state they clear.
    void cancelFolderDelete();
    void confirmFolderDelete(FolderNode node);
    void cancelNewSubfolder();
    void createNewSubfolder(std::string name, Path parent);
    void cancelSubfolderRequest();
    void createSubfolderForRequest(std::string name, NewSubfolderRequest request);
    // None for a name the folder may take, else the reason shown in the dialog.
    static std::optional<std::string> validateNewSubfolderName(const std::string& name, const Path& parent);

    // The photo count the delete confirmation shows: the library's count of
    // the folder's media files, 0 when it has none.
    static std::int64_t photoCount(const PhotoLibrary& library, const FolderNode& node);

    // The text of a failure: a library refusal's own, else the fallback.
    static std::string failureText(const std::exception_ptr& error, const std::string& fallback);

private:
    LibraryActions& library_;
    DialogContext dialogs_;
};

} // namespace zarid::mainwindow
