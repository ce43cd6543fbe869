#pragma once
// The state behind the main window's confirmation alerts and custom dialogs:
// a flag, an optional value whose presence shows the dialog working on it, or
// both. The window owns one; the handlers read and write it and tell the
// window through a change callback. A dialog's action first clears the state
// that shows it, then starts its work.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.hpp"
#include "edit/ApplyMode.hpp"
#include "library/FolderNode.hpp"
#include "library/MediaKind.hpp"
#include "library/maintenance/DownloadTarget.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid::mainwindow {

// What the apply-result alert reports.
struct ApplyCompletionSummary {
    std::int64_t total = 0;
    std::int64_t succeeded = 0;
    std::vector<std::string> failed; // one text per photo that failed

    // "Applied 3 of 3 images." or "Applied 1 of 3. Failed: a, b".
    std::string message() const;
    bool operator==(const ApplyCompletionSummary&) const = default;
};

// The interrupted-apply prompt's data.
struct ResumeBatchSummary {
    std::int64_t totalImages = 0;
    std::int64_t alreadyDone = 0;
    Date startedAt;
    ApplyMode mode;
    std::filesystem::path folder; // the folder whose sidecar records the run
    bool operator==(const ResumeBatchSummary&) const = default;
};

// An interrupted split waiting for a choice.
struct SplitRecoveryPrompt {
    std::filesystem::path folder;
    SplitProgressJournal::Header header;
    std::int64_t alreadyMovedCount = 0; // groups, not files
    bool operator==(const SplitRecoveryPrompt&) const = default;
};

// A new subfolder asked for from the grid, for photos chosen there.
struct NewSubfolderRequest {
    enum class FollowUp { duplicate, move };
    std::filesystem::path parent;
    std::vector<std::filesystem::path> urls;
    FollowUp followUp = FollowUp::move;
    bool operator==(const NewSubfolderRequest&) const = default;
};

struct DialogState {
    // ---- Confirmation alerts ----
    bool showDeleteAlert = false;
    bool showNonEditableAlert = false;
    // The refused file's kind; none also for an extension outside the table.
    std::optional<MediaKind> nonEditableKind;
    bool showResetAlert = false;

    // ---- Dialog layer ----
    bool showApplyAlert = false;
    bool showCollisionAlert = false;
    std::optional<ApplyMode> pendingApplyMode;
    bool showApplyErrorAlert = false;
    // The error alert's title: the failed apply start's, or the folder and
    // split failures' own.
    std::string applyErrorTitle;
    std::string applyErrorMessage;
    // The open folder whose waiting apply kept the refused operation from
    // happening: the error alert offers its prompt.
    std::optional<std::filesystem::path> heldApplyFolder;
    bool showApplyCompleteAlert = false;
    std::optional<ApplyCompletionSummary> applyCompleteSummary;
    bool showResumeAlert = false;
    std::optional<ResumeBatchSummary> resumeBatchSummary;
    std::optional<FolderNode> folderPendingDelete;
    std::optional<std::filesystem::path> newSubfolderParent;
    std::optional<NewSubfolderRequest> pendingSubfolderAction;
    std::optional<SplitRecoveryPrompt> splitRecovery;
    std::optional<std::filesystem::path> splitByDateTarget;
    std::optional<DownloadTarget> downloadTarget;

    // Raises the window's single error alert.
    void raiseError(std::string title, std::string message) {
        applyErrorTitle = std::move(title);
        applyErrorMessage = std::move(message);
        heldApplyFolder.reset();
        showApplyErrorAlert = true;
    }

    bool operator==(const DialogState&) const = default;
};

inline constexpr const char* kApplyErrorTitle = "Couldn't start Apply";
inline constexpr const char* kTrashFolderErrorTitle = "Couldn't move folder to Trash";
inline constexpr const char* kCreateFolderErrorTitle = "Couldn't create folder";
inline constexpr const char* kResumeSplitErrorTitle = "Couldn't resume split";
inline constexpr const char* kRestoreFilesErrorTitle = "Couldn't restore files";
inline constexpr const char* kKeepSplitErrorTitle = "Couldn't finish split";

// The state a handler works on and the window's callback after each change.
struct DialogContext {
    DialogState& state;
    std::function<void()> changed;

    void notify() const {
        if (changed) changed();
    }
};

} // namespace zarid::mainwindow
