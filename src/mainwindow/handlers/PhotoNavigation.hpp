#pragma once
// Moving the main window between its modes and carrying photos into the
// editor: choosing a mode, opening a photo from the gallery, stepping through
// photos in the editor, jumping to one from the filmstrip, loading the
// selected photo, and the library commands behind the toolbar's shortcuts
// (delete, select all, thumbnail zoom). While the editor shows, it shows the
// selected photo, whoever changed the selection. The editor opens JPEG files only;
// every road into it refuses another kind with the "Can't edit this file"
// alert and leaves the mode as it was. Main thread.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "mainwindow/handlers/DialogState.hpp"
#include "mainwindow/handlers/ViewMode.hpp"

namespace zarid {
class PhotoLibrary;
}

namespace zarid::mainwindow {

// What these operations need of the window beyond the library.
class NavigationHost {
public:
    using Path = std::filesystem::path;
    virtual ~NavigationHost() = default;

    virtual ViewMode viewMode() const = 0;
    virtual void setViewMode(ViewMode mode) = 0;
    // A new identity for the recipes view: it is rebuilt at its start.
    virtual void renewRecipeView() = 0;
    // Both undo stacks empty (a photo is loaded).
    virtual void clearUndoHistory() = 0;
    // Starts decoding the photo in the editor document; returns at once.
    virtual void loadDocument(const Path& file) = 0;
    // The photo the editor document holds, decodes or could not decode;
    // empty once it let go of its photo.
    virtual Path documentFile() const = 0;
    // The open photo's edits back to their defaults.
    virtual void resetEditState() = 0;
    // Drops the files' cached thumbnails (in the background) and raises the
    // refresh counter of the gallery and the filmstrip.
    virtual void thumbnailsChanged(const std::vector<Path>& trashed) = 0;
    virtual double thumbnailScale() const = 0;
    virtual void setThumbnailScale(double scale) = 0;
};

class PhotoNavigation {
public:
    using Path = std::filesystem::path;

    PhotoNavigation(PhotoLibrary& library, NavigationHost& host, DialogContext dialogs);

    void selectMode(ViewMode mode);
    void openImage(std::int64_t index);
    void stepSelection(std::int64_t step);
    void navigateEditor(std::int64_t index);
    void raiseNonEditableAlert(const Path& file);
    void loadSelectedImage();
    // The selection changed (a hand-over, a folder switch, arrivals, a
    // rename, any owner): while the editor shows, it loads the selected
    // photo unless it holds it already; a selected file the editor cannot
    // open sends the window to the library, where it shows. Nothing while
    // one of this class's own operations runs: they load what they select.
    void followSelection();

    // The "Move to Trash" button and Ctrl+Delete.
    void deleteSelectedPhotos();
    void selectAll();
    void zoomThumbnails(double step);

    // Writes the folder's sidecar now, replacing a pending delayed save.
    void flushSidecar();

private:
    void applyMode(ViewMode mode);
    // After a delete in the editor: the JPEG at or after the selected
    // position, else the nearest before it.
    std::optional<std::int64_t> nearestJpeg(std::int64_t from) const;

    PhotoLibrary& library_;
    NavigationHost& host_;
    DialogContext dialogs_;
    // Operations of this class under way (their selections are not followed).
    int steering_ = 0;
};

} // namespace zarid::mainwindow
