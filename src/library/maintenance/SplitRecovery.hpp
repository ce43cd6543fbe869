#pragma once
// The three ways out of an interrupted split, as file work without prompts or
// alerts (the main window's handlers show those). Each first settles the
// journal: the moved files' entries still in the split folder's sidecar are
// carried to their buckets' (carryEntries), then a group that was being
// moved when the split stopped (a file still in the split folder, others in
// the bucket) is moved back whole and its record dropped, so no group stays
// half moved. A flag, stars or an edit a file got in its date folder after
// the split stopped thus go with it whichever way is chosen.
//
// - Resume: settle, plan the folder again with the header's granularity and
//   run the split with `resuming` (its finalize carries the earlier groups'
//   entries too).
// - Keep as-is: settle, carry the moved files' entries into their buckets'
//   sidecars, delete the journal.
// - Roll back: settle, move every recorded file home (under its name in the
//   folder when free, else the group's first free "-N"), carry its entries
//   back, and delete the journal when nothing failed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/maintenance/SplitPlan.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitSidecarCarry.hpp"

namespace zarid::SplitRecovery {

// How many of the journal's groups have left the folder: records whose files
// all still lie in the folder were written ahead of moves that never came.
// For the recovery dialog's count; reads only.
std::int64_t movedGroupCount(const std::filesystem::path& folder, const SplitProgressJournal::Document& document);

struct SettleResult {
    // The journal after settling; nothing when there is none or it cannot be read.
    std::optional<SplitProgressJournal::Document> document;
    std::optional<SplitProgressJournal::Failure> readFailure;
    std::int64_t filesMovedBack = 0;
    std::int64_t recordsDropped = 0;
    std::vector<SplitFailureRow> failures; // sidecar problems and files that could not come back
};
SettleResult settle(const std::filesystem::path& folder);

struct RollbackResult {
    bool journalRead = false;           // false: no journal or unreadable; nothing was done
    std::int64_t restoredFiles = 0;
    std::vector<std::string> failedFiles; // names as the journal holds them
    bool journalDeleted = false;
    std::vector<SplitFailureRow> sidecarFailures;
};
RollbackResult rollBack(const std::filesystem::path& folder);

// "Couldn't restore N file(s): a, b, c, d, e, …. Try again from the recovery dialog later."
std::string rollbackFailureMessage(const std::vector<std::string>& failedFiles);

struct CarryResult {
    bool journalRead = false;
    std::vector<SplitFailureRow> sidecarFailures;
};
// While the split waits for an answer: carries the entries of the files in
// the buckets out of the split folder's sidecar into their buckets' and marks
// their records, so a date folder shows its photos' own entries and what is
// changed there is what every way out takes along. What a bucket holds under
// a file's new name and differs from what the record found there was made
// after the split stopped, and is kept over the split folder's older entries
// (SidecarTransfer::heldBefore). Moves no file; the journal stays.
CarryResult carryEntries(const std::filesystem::path& folder);

struct KeepResult {
    bool journalRead = false;
    bool journalDeleted = false;
    std::vector<SplitFailureRow> sidecarFailures;
};
KeepResult keepAsIs(const std::filesystem::path& folder);

// Resume's file work before the run: settle, then plan the folder again with
// the journal's granularity. When that planning fails (nothing left to
// split, the folder gone), the split is over: it is kept as-is (entries
// carried, journal deleted) and the planner's failure is given for the alert.
struct ResumePreparation {
    std::optional<SplitPlan> plan;                 // run it with `resuming`
    std::optional<SplitPlannerFailure> failure;    // "Couldn't resume split: " + what()
    std::optional<SplitProgressJournal::Failure> journalFailure; // the journal could not be read
    KeepResult kept;                               // when planning failed
};
ResumePreparation prepareResume(const std::filesystem::path& folder);

} // namespace zarid::SplitRecovery
