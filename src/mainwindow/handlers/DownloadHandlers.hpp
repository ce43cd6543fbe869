#pragma once
// The cloud download dialog's actions: open it for a folder or for chosen
// photos, start and stop the runner, and on closing a download refresh what
// the library shows of the target's folder (its subtree and counts, and the
// folder itself when it is open, so downloaded files show as local). Main
// thread.
#include <filesystem>
#include <vector>

#include "mainwindow/handlers/DialogState.hpp"

namespace zarid {
class DownloadRunner;
class PhotoLibrary;
} // namespace zarid

namespace zarid::mainwindow {

class LibraryActions;

class DownloadHandlers {
public:
    using Path = std::filesystem::path;

    DownloadHandlers(PhotoLibrary& library, LibraryActions& actions, DownloadRunner& runner, DialogContext dialogs)
        : library_(library), actions_(actions), runner_(runner), dialogs_(std::move(dialogs)) {}

    // The sidebar's request for a folder, and the grid's for chosen photos
    // (in the open folder, else the first photo's folder; nothing without either).
    void requestFolderDownload(const Path& folder);
    void requestFilesDownload(const std::vector<Path>& files);

    void cancelDownloadDialog();
    void startDownload(DownloadTarget target);
    void stopDownload();
    void finishDownloadDialog(DownloadTarget target);

private:
    PhotoLibrary& library_;
    LibraryActions& actions_;
    DownloadRunner& runner_;
    DialogContext dialogs_;
};

} // namespace zarid::mainwindow
