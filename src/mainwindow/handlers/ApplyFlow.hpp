#pragma once
// The main window's side of applying pending edits: from the apply dialog's
// choice to the start of the batch runner, the export-folder collision
// choice, the alert for a run that could not start, and the recovery of a
// run that was interrupted (found when a folder is opened: resume, discard
// or leave it). It only decides: the run itself, the progress log and the
// sidecar's batch record are the apply area's (FolderApply and its runner).
// Main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "apply/FolderApply.hpp"
#include "edit/ApplyMode.hpp"
#include "mainwindow/handlers/DialogState.hpp"

namespace zarid {
class BatchApplyRunner;
class PhotoLibrary;
} // namespace zarid

namespace zarid::mainwindow {

class ApplyFlow {
public:
    using Path = std::filesystem::path;

    // What the apply dialog shows: the open folder's pending edits and the
    // export folder (its selection starts on export).
    struct ApplyDialogContent {
        std::int64_t pendingCount = 0;
        std::string exportFolderName;
        Path exportTargetFolder;
    };
    // What the collision dialog offers (its selection starts on reuse).
    struct CollisionDialogContent {
        Path existingFolder;
        Path nextNumberedFolder;
    };

    ApplyFlow(PhotoLibrary& library, BatchApplyRunner& runner, DialogContext dialogs);

    // "edited" inside the open folder, else inside the home folder.
    Path editedFolderURL() const;
    // The first free "edited (n)" beside the folder for n = 2 … 99, else
    // "edited (" + 8 hexadecimal digits + ")". Nothing is created.
    static Path nextNumberedFolder(const Path& after);

    ApplyDialogContent applyDialogContent() const;
    // Nothing unless an export mode waits for the choice.
    std::optional<CollisionDialogContent> collisionDialogContent() const;

    // The toolbar's apply action: the apply dialog comes up.
    void showApplyDialog();
    // The apply dialog's Cancel and Apply.
    void cancelApplyDialog();
    void applyDialogChose(const ApplyMode& mode);
    // Starts at once, or asks about an existing export folder first.
    void requestApply(ApplyMode mode);
    // The collision dialog's Cancel and Apply (with the folder chosen).
    void cancelCollision();
    void collisionChose(Path folder);
    void startApply(ApplyMode mode);
    // "OK" of the error alert and of the result alert.
    void dismissError();
    void dismissResult();

    // ---- Interrupted apply ----

    // Each folder opened: raises the prompt when that folder's sidecar
    // records a batch that is not running now. The prompt remembers the
    // folder: its buttons act on that folder only, and do nothing but close
    // the prompt once another folder is open.
    void checkInterruptedBatch(const Path& folder);
    // Why photos may not leave `folder` or arrive in it now (its apply runs
    // or waits).
    std::optional<FolderApply::Hold> hold(const Path& folder,
                                          FolderApply::HoldSide side = FolderApply::HoldSide::from) const {
        return apply_.hold(folder, side);
    }
    // Raises the hold's alert and answers true when photos may not leave
    // `folder`; otherwise they may, and the edits an unrecorded progress log
    // proves written there are cleared first (FolderApply::clearProvenEdits).
    bool refuseWhenHeld(const Path& folder);
    void photosMayLeave(const Path& folder) { apply_.clearProvenEdits(folder); }
    // Raises the alert of an operation refused because `folder` holds still.
    // When the folder is open and its interrupted apply waits, the alert
    // offers that apply's prompt.
    void refusedWhileHeld(const Path& folder, std::string title, std::string message);
    // The alert's offer taken: the alert goes and the prompt comes back.
    void promptHeldApply();
    // The folder is left: its prompt goes (it comes back when the folder
    // opens again).
    void folderClosing(const Path& folder);
    void resumeInterruptedBatch();
    void discardPromptChosen();
    void ignoreInterruptedBatch();
    // Deletes the progress log and the record of the folder, when it is the
    // open folder. After an overwrite run, the photos the log records as
    // written lose their pending edits (their files hold them now); an
    // export run leaves every edit pending.
    void discardInterruptedBatch(const Path& folder);

private:
    PhotoLibrary& library_;
    FolderApply apply_;
    DialogContext dialogs_;
};

} // namespace zarid::mainwindow
