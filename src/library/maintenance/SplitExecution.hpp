#pragma once
// Carrying out a split plan, step by step, so that a runner on the main
// thread can give the thread back between steps: check for an interrupted
// split, create the bucket folders one at a time, start the journal, move
// the groups one at a time, then finalize (carry the sidecar entries, delete
// the journal) in short steps.
//
// A group is recorded before it is moved: its destination names are chosen
// (one "-N" suffix for the whole group when any name is taken, so twins stay
// twins), its record written to the journal (with what the bucket's sidecar
// held under those names, stale entries a recovery must not mistake for
// changes made in the date folder), then its files moved with moves
// that never replace. A group whose file cannot be moved is moved back and
// its record removed; a group whose record cannot be written is not moved.
// So at any moment each file lies in one place and the journal names every
// group that may have left the folder.
//
// The records of the next few groups are written together, ahead of their
// moves (each journal write rewrites the whole file, so one write per group
// would cost the square of the number of groups). A record whose files are
// all still in the folder is one whose group had not moved yet: recovery
// drops it, and the finalize carries nothing for it.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <deque>
#include <string>
#include <vector>

#include "library/maintenance/SplitJournalWriter.hpp"
#include "library/maintenance/SplitPlan.hpp"
#include "library/maintenance/SplitSidecarCarry.hpp"

namespace zarid {

struct CreatedFolderRow {
    std::string name;
    bool merged = false; // the folder was there before
    bool operator==(const CreatedFolderRow&) const = default;
};

struct SplitOutcome {
    std::int64_t totalGroups = 0;
    std::int64_t movedGroups = 0;
    std::int64_t totalFiles = 0;
    std::int64_t movedFiles = 0;
    bool cancelled = false;
    std::vector<SplitFailureRow> failures;
    bool operator==(const SplitOutcome&) const = default;
};

// Why a split did not start or stopped before moving anything; `what()` is
// the text shown to the user.
class SplitRunFailure : public std::exception {
public:
    enum class Kind { existingJournalRefused, folderCreateFailed, journalWriteFailed, alreadyRunning };
    static SplitRunFailure existingJournalRefused(const std::filesystem::path& folder);
    static SplitRunFailure folderCreateFailed(std::string name, std::string reason);
    static SplitRunFailure journalWriteFailed(std::string message);
    static SplitRunFailure alreadyRunning();

    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const SplitRunFailure& o) const { return kind_ == o.kind_ && text_ == o.text_; }

private:
    SplitRunFailure(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// Points where a test may stop the process.
enum class SplitSeam { afterRecord, midGroup, betweenSidecarWrites, beforeJournalDelete };

// The names a group's files take in a folder: their own when all are free
// there (and not among `reserved`), else all with the first "-N" (after the
// group key) free for all.
std::vector<std::string> chooseGroupDestinationNames(const std::vector<std::string>& names, const std::string& key,
                                                     const std::filesystem::path& folder,
                                                     const std::set<std::string>& reserved = {});

class SplitExecution {
public:
    struct Options {
        std::function<void(SplitSeam)> seam;
        SplitJournalWriter::Options journal;
        // Groups recorded by one journal write, ahead of their moves.
        std::size_t recordsPerWrite = 32;
    };
    enum class FinalizeStage { collecting, reading, writingDestinations, syncing, marking, writingOrigins, deletingJournal, done };

    SplitExecution(SplitPlan plan, bool resuming);
    SplitExecution(SplitPlan plan, bool resuming, Options options);
    ~SplitExecution();

    const SplitPlan& plan() const { return plan_; }
    bool resuming() const { return resuming_; }

    // Step A: a journal in the folder refuses a new split (not a resumed one).
    std::optional<SplitRunFailure> checkExistingJournal() const;
    // Step B: the bucket folder of plan bucket `index` (a created-folder row each).
    std::optional<SplitRunFailure> prepareBucket(std::size_t index);
    // Step C: the journal's header, or the interrupted split's journal when resuming.
    std::optional<SplitRunFailure> startJournal();
    // Step D: the groups in plan order. The records of the next groups are
    // written first (moveNextGroup does it when needed; a caller may do it
    // itself, on any thread, when needsRecords()).
    bool hasNextGroup() const;
    bool needsRecords() const;
    void recordNextGroups();
    void moveNextGroup();
    // Step E: one short step (at most `budget` of work unless one unit takes
    // longer); false once the split is finished. The sync stage may instead
    // be run on another thread with syncSidecars().
    bool finalizeStep(std::chrono::milliseconds budget = std::chrono::milliseconds(10));
    FinalizeStage finalizeStage() const { return stage_; }
    void syncSidecars();

    const std::vector<CreatedFolderRow>& createdFolders() const { return createdFolders_; }
    std::int64_t completedGroups() const { return completedGroups_; }
    std::int64_t completedFiles() const { return completedFiles_; }
    const std::optional<std::string>& currentFilename() const { return currentFilename_; }
    const std::vector<SplitFailureRow>& failures() const { return failures_; }
    const std::vector<GroupOutcome>& movedGroups() const { return moved_; }
    SplitOutcome outcome(bool cancelled) const;

private:
    void seam(SplitSeam s) const {
        if (options_.seam) options_.seam(s);
    }
    void collectTransfers();
    void finalizeUnit();
    // The bucket's sidecar as it was before this run's first record into
    // it; nothing when there is none or it cannot be read.
    const DirectoryMetadata* bucketSidecar(const DestinationBucket& bucket);

    struct Recorded {
        const DestinationBucket* bucket;
        const SplitGroup* group;
        std::vector<std::string> names; // chosen, in the group's file order
        std::size_t record;             // its index in the journal
    };

    SplitPlan plan_;
    bool resuming_;
    Options options_;
    SplitJournalWriter writer_;
    std::vector<CreatedFolderRow> createdFolders_;
    std::size_t bucketIndex_ = 0, groupIndex_ = 0;
    std::int64_t completedGroups_ = 0, completedFiles_ = 0;
    std::optional<std::string> currentFilename_;
    std::vector<SplitFailureRow> failures_;
    std::vector<GroupOutcome> moved_;
    std::deque<Recorded> recorded_; // recorded, not yet moved
    std::map<std::string, std::optional<DirectoryMetadata>> bucketSidecars_; // by bucket name
    FinalizeStage stage_ = FinalizeStage::collecting;
    std::unique_ptr<SidecarCarry> carry_;
    bool writeOrigins_ = true;
};

} // namespace zarid
