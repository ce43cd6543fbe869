#pragma once
// The apply area's side of a folder's pending edits, for whoever decides
// when to apply (the main window's ApplyFlow): it starts the batch runner on
// the open folder's pending edits, reads what an interrupted run left in the
// folder (the sidecar's batch record and the progress log) and discards it.
// It reaches the library's per-folder store; the runner reaches the image
// document's renderer and the thumbnail cache. Main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Date.hpp"
#include "edit/ApplyMode.hpp"

namespace zarid {

class BatchApplyRunner;
class PhotoLibrary;

class FolderApply {
public:
    using Path = std::filesystem::path;

    // A run the open folder's sidecar records and that is not running now.
    struct Interrupted {
        std::int64_t totalImages = 0;
        // The photos its progress log names, written or failed (0 when the
        // log cannot be read): where the apply bar starts on Resume.
        std::int64_t alreadyDone = 0;
        Date startedAt;
        ApplyMode mode;
    };

    FolderApply(PhotoLibrary& library, BatchApplyRunner& runner);

    // The open folder's pending edits (0 without a folder).
    std::int64_t pendingCount() const;
    // Starts the runner on the open folder's pending edits in `mode`; false,
    // and nothing happens, without a folder or pending edits. A run the
    // folder records as interrupted goes on when `mode` is its mode, and is
    // discarded first otherwise. Throws what the runner's run throws (its
    // text is fit to show).
    bool start(const ApplyMode& mode);
    // The run left in `folder`, read from that folder's own sidecar (the
    // store's when it holds the folder, the file otherwise); none while the
    // runner works on it.
    std::optional<Interrupted> interrupted(const Path& folder) const;
    // Deletes the open folder's progress log and batch record and saves the
    // sidecar at once. After an overwrite run, the photos the log records as
    // written lose their pending edits (their files hold them now; staged
    // files are installed first); an export run leaves every edit pending.
    // Nothing happens while the runner works on the folder, nor when `folder`
    // is not the open folder whose sidecar the store holds.
    void discardInterrupted(const Path& folder);
    // Whether `folder` is open and the store holds its sidecar.
    bool isOpen(const Path& folder) const;

    // While `folder`'s apply runs or its interrupted apply waits for an
    // answer, why photos may not be moved out of it or split (`from`), nor
    // moved or copied into it (`into`): the alert.
    struct Hold {
        std::string title;
        std::string message;
    };
    enum class HoldSide { from, into };
    std::optional<Hold> hold(const Path& folder, HoldSide side = HoldSide::from) const;
    // Photos are about to leave `folder` (a move out, a split) that holds
    // still no more. A progress log the folder's sidecar no longer records
    // (another program put back the sidecar from before the apply) still
    // proves what it wrote there: the photos that hold exactly their pending
    // edit lose it first, or it would go with them and be applied a second
    // time where they arrive. Nothing happens while an apply runs or waits
    // in the folder.
    void clearProvenEdits(const Path& folder);

private:
    bool runnerBusyOn(const Path& folder) const;

    PhotoLibrary& library_;
    BatchApplyRunner& runner_;
};

} // namespace zarid
