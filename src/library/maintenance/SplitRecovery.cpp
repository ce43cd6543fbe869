/*
 * Brings a folder whose split by date stopped midway to a settled state: undone, kept, or ready to
 * continue. These three ways start with settle, which reads the journal, finishes carrying the
 * sidecar entries to the buckets and takes back the files of records whose move was cut short.
 * rollBack then returns the remaining files, keepAsIs leaves them in their buckets, and
 * prepareResume plans what is still in the folder. The journal on disk holds the state between
 * attempts, while move, journal and sidecar failures are collected in the results.
 */
#include "library/maintenance/SplitRecovery.hpp"

#include "core/Log.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/maintenance/SplitExecution.hpp"
#include "library/maintenance/SplitJournalPaths.hpp"
#include "library/maintenance/SplitPlanner.hpp"

namespace zarid::SplitRecovery {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;

namespace {

constexpr const char* kSplitRecoveryLog = "PhotoLibrary+SplitByDate";

void logSkippedRecord(const Journal::CompletedGroup& record) {
    log::error(kSplitRecoveryLog, "skipping journal record " + log::priv(record.basename) + ": bucket " + log::priv(record.bucket) +
                         " is not a folder inside the split folder");
}

// The files of a record whose names can be used, with their old names.
struct RecordFile {
    std::string name; // in the bucket
    std::string old;  // in the split folder
};
// Both names get joined to folder paths, so a file is left out when either is not a plain
// component; the record's other files are still used.
std::vector<RecordFile> usableFiles(const Journal::CompletedGroup& record) {
    std::vector<RecordFile> out;
    for (const auto& name : record.files) {
        const std::string& old = record.sourceName(name);
        if (!isPlainComponent(name) || !isPlainComponent(old)) {
            log::error(kSplitRecoveryLog, "skipping journal file name " + log::priv(name));
            continue;
        }
        out.push_back({name, old});
    }
    return out;
}

void writeJournal(const Journal& journal, const Journal::Document& document, std::vector<SplitFailureRow>& rows) {
    try {
        journal.writeDocument(document);
    } catch (const Journal::Failure& f) {
        rows.push_back({kSplitJournalName, f.what()});
    }
}

// The journal's document; nothing when there is none or it cannot be read
// (then with the failure).
std::optional<Journal::Document> readJournal(const Journal& journal, std::optional<Journal::Failure>& failure) {
    // `failure` stays empty when there is no journal, which is how prepareResume tells a missing
    // one from an unreadable one.
    try {
        return journal.readDocument();
    } catch (const Journal::Failure& f) {
        failure = f;
        return std::nullopt;
    }
}

// Also true when there was no journal, since remove accepts that.
bool deleteJournal(const Journal& journal) {
    try {
        journal.remove();
        return true;
    } catch (const std::exception& e) {
        log::error(kSplitRecoveryLog, std::string("journal.delete failed: ") + e.what());
        return false;
    }
}

// The entries of the moved files that are still in the split folder's
// sidecar go to their buckets' (keeping what a bucket got since the split
// stopped), the records are marked carried, then the split folder's copies
// are removed: as the split's own finalize does, so a kill anywhere leaves
// each entry at least once.
void carryPending(const fs::path& folder, const Journal& journal, Journal::Document& document,
                  std::vector<SplitFailureRow>& failures) {
    // Each loop repeats a step until it reports that nothing is left. The destinations are synced
    // before any record is marked, so the journal does not claim a carry ahead of the entries it
    // speaks for.
    SidecarCarry carry(journalEntryTransfers(folder, document));
    while (carry.readStep()) {
    }
    while (carry.writeDestinationStep()) {
    }
    carry.syncDestinations();
    const auto carried = newlyCarriedRecords(carry, document);
    // Starts true so that a run with nothing new to mark still goes on to the origin copies, for
    // example after a stop between marking and removing.
    bool marked = true;
    bool changes = false;
    for (std::size_t r = 0; r < document.completed.size(); ++r) {
        if (!carried[r]) continue;
        document.completed[r].carried = true;
        changes = true;
    }
    if (changes) {
        try {
            journal.writeDocument(document);
        } catch (const Journal::Failure& f) {
            // A journal still on disk may lack the new marks, so the split folder must keep its
            // copies for the next attempt. With no journal left there is nothing to contradict,
            // and the removal goes ahead.
            marked = !journal.exists();
            failures.push_back({kSplitJournalName, f.what()});
        }
    }
    if (marked) {
        while (carry.writeOriginStep()) {
        }
    }
    for (const auto& row : carry.failures()) failures.push_back(row);
}

} // namespace

// A record counts once, at its first file found in the bucket: two of three files there still add
// 1. Records without a usable bucket add nothing.
std::int64_t movedGroupCount(const fs::path& folder, const Journal::Document& document) {
    std::int64_t moved = 0;
    for (const auto& record : document.completed) {
        const auto bucket = journalBucketFolder(folder, record.bucket);
        if (!bucket) continue;
        for (const auto& f : usableFiles(record)) {
            if (isRegularFileAt(*bucket / f.name)) {
                ++moved;
                break;
            }
        }
    }
    return moved;
}

// Callers go on with result.document, which holds the records left after settling, instead of
// reading the journal again. It stays empty when the journal is missing or unreadable; readFailure
// is set only for the latter.
SettleResult settle(const fs::path& folder) {
    SettleResult result;
    const Journal journal(folder);
    auto document = readJournal(journal, result.readFailure);
    if (!document) return result;
    // First the entries still to carry, with what the date folders got since
    // the stop: from then on each moved file's entries are the bucket's, and
    // whichever way out follows takes them along.
    carryPending(folder, journal, *document, result.failures);

    std::vector<SidecarTransfer> transfers;
    std::vector<Journal::CompletedGroup> kept;
    for (auto& record : document->completed) {
        const auto bucket = journalBucketFolder(folder, record.bucket);
        if (!bucket) {
            // Logged before the move, which may empty the record. The record itself stays in the
            // journal unchanged.
            logSkippedRecord(record);
            kept.push_back(std::move(record));
            continue;
        }
        const auto files = usableFiles(record);
        bool incomplete = false;
        // Incomplete means that a file is still under its old name and not in the bucket. With
        // a.raf in the folder and a.jpg in the bucket, a.jpg goes back and the record is dropped;
        // a file in neither place does not make the record incomplete.
        for (const auto& f : files)
            incomplete |= existsAt(folder / f.old) && !isRegularFileAt(*bucket / f.name);
        if (!incomplete) {
            kept.push_back(std::move(record));
            continue;
        }
        bool allBack = true;
        for (const auto& f : files) {
            // Skips files that never left, and tries no move onto an old name that is in use.
            if (!isRegularFileAt(*bucket / f.name) || existsAt(folder / f.old)) continue;
            try {
                LibraryFileOps::moveItem(*bucket / f.name, folder / f.old);
                ++result.filesMovedBack;
                // Once carried, the entries live in the bucket's sidecar and must follow the file
                // back. Otherwise the split folder still has them, and the transfer names no
                // destination.
                if (record.carried) transfers.push_back({*bucket, f.name, folder, f.old, 0});
                else transfers.push_back({*bucket, f.name, {}, {}, 0});
            } catch (const LibraryFileOps::Failure& e) {
                allBack = false;
                log::error(kSplitRecoveryLog, "settle: " + log::priv(f.name) + " not moved back: " + e.description());
                result.failures.push_back({record.basename, e.description()});
            }
        }
        if (allBack) {
            ++result.recordsDropped;
        } else {
            kept.push_back(std::move(record));
        }
    }
    document->completed = std::move(kept);
    if (result.recordsDropped > 0) writeJournal(journal, *document, result.failures);
    if (!transfers.empty()) {
        SidecarCarry carry(std::move(transfers));
        carry.runAll();
        for (const auto& row : carry.failures()) result.failures.push_back(row);
    }
    result.document = std::move(document);
    return result;
}

// settle runs first, so the records left here have no file still waiting to be moved out. A
// missing or unreadable journal ends the rollback before any file moves, with journalRead false.
RollbackResult rollBack(const fs::path& folder) {
    RollbackResult result;
    auto settled = settle(folder);
    result.sidecarFailures = settled.failures;
    if (!settled.document) return result;
    result.journalRead = true;
    const Journal journal(folder);
    auto& document = *settled.document;

    std::vector<SidecarTransfer> transfers;
    std::vector<Journal::CompletedGroup> remaining;
    for (const auto& record : document.completed) {
        const auto bucket = journalBucketFolder(folder, record.bucket);
        if (!bucket) {
            logSkippedRecord(record);
            continue;
        }
        std::vector<RecordFile> present;
        for (const auto& f : usableFiles(record))
            if (isRegularFileAt(*bucket / f.name)) present.push_back(f);
        if (present.empty()) continue;
        std::vector<std::string> olds;
        for (const auto& f : present) olds.push_back(f.old);
        // An old name may have been taken since the split, so the names are chosen anew, for the
        // whole group at once. targets[k] belongs to olds[k], and so to present[k]. Choosing
        // inside the loop takes account of files that earlier records have just put back.
        const auto targets = chooseGroupDestinationNames(olds, record.basename, folder);
        bool failed = false;
        for (std::size_t k = 0; k < present.size(); ++k) {
            const auto& f = present[k];
            try {
                LibraryFileOps::moveItem(*bucket / f.name, folder / targets[k]);
            } catch (const LibraryFileOps::Failure& e) {
                log::error(kSplitRecoveryLog, "rollback " + log::priv(f.name) + " failed: " + e.description());
                result.failedFiles.push_back(f.name);
                failed = true;
                continue;
            }
            ++result.restoredFiles;
            if (record.carried) {
                transfers.push_back({*bucket, f.name, folder, targets[k], 0});
            } else {
                // The entries never left the folder; copies in the bucket are leftovers.
                if (targets[k] != f.old) transfers.push_back({folder, f.old, folder, targets[k], 0});
                transfers.push_back({*bucket, f.name, {}, {}, 0});
            }
        }
        // The record is kept whole, including files already restored; a later try passes over
        // those because they are no longer in the bucket.
        if (failed) remaining.push_back(record);
    }
    if (!transfers.empty()) {
        SidecarCarry carry(std::move(transfers));
        carry.runAll();
        for (const auto& row : carry.failures()) result.sidecarFailures.push_back(row);
    }
    // Only failed moves keep the journal. Sidecar failures are reported but do not prevent its
    // deletion.
    if (result.failedFiles.empty()) {
        result.journalDeleted = deleteJournal(journal);
    } else {
        // Only the groups with files left in their buckets stay for a later try.
        document.completed = std::move(remaining);
        writeJournal(journal, document, result.sidecarFailures);
    }
    log::info(kSplitRecoveryLog, "rollback: restored " + std::to_string(result.restoredFiles) + " files, " +
                        std::to_string(result.failedFiles.size()) + " failed");
    return result;
}

// Lists at most five names, and an ellipsis from the sixth on, while the count covers them all:
// seven failures give "7 file(s)", five names and the ellipsis.
std::string rollbackFailureMessage(const std::vector<std::string>& failed) {
    std::string names;
    for (std::size_t i = 0; i < failed.size() && i < 5; ++i) {
        if (i > 0) names += ", ";
        names += failed[i];
    }
    if (failed.size() >= 6) names += ", \xE2\x80\xA6";
    return "Couldn't restore " + std::to_string(failed.size()) + " file(s): " + names +
           ". Try again from the recovery dialog later.";
}

// The second carryPending gives records that settle could not mark another chance before the
// journal goes. The deletion is tried even when the journal could not be read; journalRead tells
// the caller which case it was.
KeepResult keepAsIs(const fs::path& folder) {
    KeepResult result;
    const Journal journal(folder);
    auto settled = settle(folder);
    result.sidecarFailures = settled.failures;
    if (settled.document) {
        result.journalRead = true;
        carryPending(folder, journal, *settled.document, result.sidecarFailures);
    }
    result.journalDeleted = deleteJournal(journal);
    return result;
}

// Moves entries only: no media file changes place and the journal stays, so one of the other ways
// can still be chosen afterwards.
CarryResult carryEntries(const fs::path& folder) {
    CarryResult result;
    const Journal journal(folder);
    std::optional<Journal::Failure> failure;
    auto document = readJournal(journal, failure);
    if (failure) log::error(kSplitRecoveryLog, std::string("carry: journal unreadable: ") + failure->what());
    if (!document) return result;
    result.journalRead = true;
    carryPending(folder, journal, *document, result.sidecarFailures);
    return result;
}

// settle must come before planSplit, because the plan lists the folder and has to find the files
// that were just moved back. The journal stays on disk when planning succeeds.
ResumePreparation prepareResume(const fs::path& folder) {
    ResumePreparation result;
    auto settled = settle(folder);
    if (!settled.document) {
        result.journalFailure = settled.readFailure ? *settled.readFailure : Journal::Failure::missing();
        return result;
    }
    try {
        result.plan = planSplit(folder, settled.document->header.granularity);
    } catch (const SplitPlannerFailure& f) {
        log::error(kSplitRecoveryLog, std::string("resume: cannot plan again: ") + f.what());
        result.failure = f;
        // Without a plan there is nothing to resume, so the moved files stay in their buckets and
        // the result holds both the planning failure and the outcome of keeping them.
        result.kept = keepAsIs(folder);
    }
    return result;
}

} // namespace zarid::SplitRecovery
