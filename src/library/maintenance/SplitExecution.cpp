/*
 * Runs a split plan as a sequence of small steps that a caller drives: check, buckets, journal,
 * groups, finalize. Two cursors walk the plan's buckets and groups; recording takes groups from
 * there into a queue, and moving takes them from the queue's front. The journal document held by
 * the writer is the link between the phases, because the finalize derives its sidecar transfers
 * from it and not from the list of moved groups. Failures of single groups are collected as rows
 * and the run goes on, while the steps before the first move return a failure to the caller.
 */
#include "library/maintenance/SplitExecution.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitJournalPaths.hpp"

namespace zarid {

namespace fs = std::filesystem;
using Journal = SplitProgressJournal;

namespace {

constexpr const char* kSplitExecutionLog = "SplitRunner";
constexpr int kLastSuffix = 9999;

} // namespace

// ---- Failures ----

SplitRunFailure SplitRunFailure::existingJournalRefused(const fs::path& folder) {
    // A path with a trailing slash has no filename: "/photos/trip/" is cut to "/photos/trip"
    // first, so that the message names "trip".
    const fs::path f = folder.has_filename() ? folder : folder.parent_path();
    return {Kind::existingJournalRefused,
            "An interrupted split was found in " + f.filename().string() + ". Resolve it before starting a new one."};
}

SplitRunFailure SplitRunFailure::folderCreateFailed(std::string name, std::string reason) {
    return {Kind::folderCreateFailed, "Couldn't create folder " + name + ": " + reason};
}

SplitRunFailure SplitRunFailure::journalWriteFailed(std::string message) {
    return {Kind::journalWriteFailed, "Couldn't write split progress journal: " + message};
}

SplitRunFailure SplitRunFailure::alreadyRunning() { return {Kind::alreadyRunning, "A split is already in progress."}; }

// ---- Names ----

std::vector<std::string> chooseGroupDestinationNames(const std::vector<std::string>& names, const std::string& key,
                                                     const fs::path& folder, const std::set<std::string>& reserved) {
    // One taken name rejects the whole set, which keeps the files of a group under a common stem.
    const auto allFree = [&](const std::vector<std::string>& candidates) {
        for (const auto& n : candidates)
            if (reserved.count(n) || existsAt(folder / n)) return false;
        return true;
    };
    if (allFree(names)) return names;
    const auto withSuffix = [&](const std::string& suffix) {
        std::vector<std::string> out;
        for (const auto& n : names) {
            // The key begins every member's name; a name that does not (only
            // a caller's mistake) takes the suffix before its extension.
            if (n.compare(0, key.size(), key) == 0) {
                // With key "IMG_1" and suffix "-1", "IMG_1.jpg" becomes "IMG_1-1.jpg", and
                // whatever follows the key is kept as it was.
                out.push_back(key + suffix + n.substr(key.size()));
            } else {
                const auto parts = LibraryFileOps::splitName(n);
                out.push_back(LibraryFileOps::joinName(parts.base + suffix, parts.extension));
            }
        }
        return out;
    };
    for (int n = 1; n <= kLastSuffix; ++n) {
        auto candidates = withSuffix("-" + std::to_string(n));
        if (allFree(candidates)) return candidates;
    }
    // Ends the search after "-9999". These names are not tested against the folder; they rely on
    // the UUID being unique.
    return withSuffix("-" + Uuid::random().toString());
}

// ---- Execution ----

SplitExecution::SplitExecution(SplitPlan plan, bool resuming) : SplitExecution(std::move(plan), resuming, Options{}) {}

// writer_ is built from plan_ and options_, so both must stay declared before it in the class; the
// parameters have been moved from by then.
SplitExecution::SplitExecution(SplitPlan plan, bool resuming, Options options)
    : plan_(std::move(plan)), resuming_(resuming), options_(std::move(options)),
      writer_(plan_.sourceFolder, options_.journal) {}

SplitExecution::~SplitExecution() = default;

// Must run before startJournal, which would otherwise begin a new journal where an interrupted
// split still has its own.
std::optional<SplitRunFailure> SplitExecution::checkExistingJournal() const {
    if (resuming_) return std::nullopt;
    if (!Journal(plan_.sourceFolder).exists()) return std::nullopt;
    log::error(kSplitExecutionLog, "refusing run; existing journal in " + log::priv(plan_.sourceFolder.string()));
    return SplitRunFailure::existingJournalRefused(plan_.sourceFolder);
}

// Adds a row only on success, with true marking a folder that was there before. A failure leaves
// the buckets made by earlier calls in place. An index past the plan's buckets throws from at().
std::optional<SplitRunFailure> SplitExecution::prepareBucket(std::size_t index) {
    const auto& bucket = plan_.buckets.at(index);
    if (bucket.preExisted) {
        createdFolders_.push_back({bucket.folderName, true});
        return std::nullopt;
    }
    try {
        LibraryFileOps::createFolder(bucket.folderName, plan_.sourceFolder);
    } catch (const LibraryFileOps::Failure& e) {
        log::error(kSplitExecutionLog, "createSubfolder " + log::priv(bucket.folderName) + " failed: " + e.description());
        return SplitRunFailure::folderCreateFailed(bucket.folderName, e.description());
    }
    createdFolders_.push_back({bucket.folderName, false});
    return std::nullopt;
}

// Has to succeed before the first group is recorded, as the records are appended to this journal.
// A resumed run writes no new header, so the start time and totals are not set again here.
std::optional<SplitRunFailure> SplitExecution::startJournal() {
    if (resuming_) {
        writer_.resume();
        return std::nullopt;
    }
    Journal::Header header;
    header.version = 1;
    header.startedAt = Date::now();
    header.granularity = plan_.granularity;
    header.totalGroups = plan_.totalGroups;
    header.totalFiles = plan_.totalFiles;
    for (const auto& b : plan_.buckets) header.bucketDirectories.push_back(b.folderName);
    try {
        writer_.start(header);
    } catch (const Journal::Failure& f) {
        log::error(kSplitExecutionLog, std::string("journal.write failed: ") + f.what());
        return SplitRunFailure::journalWriteFailed(f.what());
    }
    return std::nullopt;
}

// The cache also keeps an empty value for a sidecar that is absent or unreadable, so a failed read
// is not repeated for each group. The pointer stays valid while other buckets are added, since
// std::map does not move its nodes.
const DirectoryMetadata* SplitExecution::bucketSidecar(const DestinationBucket& bucket) {
    auto [it, added] = bucketSidecars_.try_emplace(bucket.folderName);
    if (added) {
        // Nothing writes a bucket's sidecar before the finalize: one read a run.
        auto read = SidecarFile::read(bucket.folderURL);
        if (read.status == SidecarFile::ReadResult::Status::loaded) it->second = std::move(read.metadata);
    }
    return it->second ? &*it->second : nullptr;
}

// Looks ahead on copies of the cursors, so asking changes nothing. Buckets without groups are
// stepped over; a plan whose remaining buckets are all empty has no next group.
bool SplitExecution::hasNextGroup() const {
    if (!recorded_.empty()) return true;
    std::size_t b = bucketIndex_, g = groupIndex_;
    while (b < plan_.buckets.size()) {
        if (g < plan_.buckets[b].groups.size()) return true;
        ++b;
        g = 0;
    }
    return false;
}

bool SplitExecution::needsRecords() const { return recorded_.empty() && hasNextGroup(); }

// Call it only when needsRecords() is true: names waiting in the queue from an earlier batch are
// not on disk yet and are not in `reserved`, so a second batch could choose them again. The
// cursors move on even if the write fails, so those groups are reported as failures and not tried
// again, and a loop over hasNextGroup() still ends.
void SplitExecution::recordNextGroups() {
    std::vector<Recorded> batch;
    std::vector<Journal::CompletedGroup> records;
    std::map<std::string, std::set<std::string>> reserved; // bucket → names taken by this batch
    // Journal index of the batch's first record: with 40 records already in the document, the new
    // ones are 40, 41 and so on.
    const std::size_t first = writer_.document().completed.size();
    // The minimum of 1 keeps a recordsPerWrite of 0 from recording nothing and leaving the
    // caller's loop without progress.
    while (batch.size() < std::max<std::size_t>(1, options_.recordsPerWrite)) {
        while (bucketIndex_ < plan_.buckets.size() && groupIndex_ >= plan_.buckets[bucketIndex_].groups.size()) {
            ++bucketIndex_;
            groupIndex_ = 0;
        }
        if (bucketIndex_ >= plan_.buckets.size()) break;
        const DestinationBucket& bucket = plan_.buckets[bucketIndex_];
        const SplitGroup& group = bucket.groups[groupIndex_++];
        std::vector<std::string> names;
        for (const auto& f : group.files) names.push_back(f.filename().string());
        // Kept per bucket, because equal names in different folders do not clash. Without it, two
        // groups of one batch could choose the same free name, as neither has been moved yet.
        auto& taken = reserved[bucket.folderName];
        auto chosen = chooseGroupDestinationNames(names, group.basename, bucket.folderURL, taken);
        taken.insert(chosen.begin(), chosen.end());

        Journal::CompletedGroup record;
        record.basename = group.basename;
        record.bucket = bucket.folderName;
        record.files = chosen;
        // Only the record's copy is sorted. `chosen` keeps the group's file order, which the move
        // relies on to pair file i with name i.
        std::sort(record.files.begin(), record.files.end());
        record.timestamp = Date::now();
        // Holds just the renamed files, new name to old: "IMG_1-1.jpg" to "IMG_1.jpg". A name
        // missing here was kept.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (chosen[i] != names[i]) record.sourceNames.emplace(chosen[i], names[i]);
        if (const DirectoryMetadata* held = bucketSidecar(bucket))
            for (const auto& name : chosen)
                if (auto entry = heldEntryOf(*held, name); !entry.isEmpty()) record.bucketEntries.emplace(name, std::move(entry));
        records.push_back(std::move(record));
        batch.push_back({&bucket, &group, std::move(chosen), first + batch.size()});
    }
    if (batch.empty()) return;
    try {
        writer_.append(records);
    } catch (const Journal::Failure& f) {
        // Nothing of these groups moves.
        for (const auto& r : batch) {
            log::error(kSplitExecutionLog, "journal.append failed for " + log::priv(r.group->basename) + ": " + f.what());
            failures_.push_back({r.group->basename, std::string("journal write failed; group restored: ") + f.what()});
        }
        return;
    }
    for (auto& r : batch) recorded_.push_back(std::move(r));
    seam(SplitSeam::afterRecord);
}

// Takes one group from the queue, filling the queue first if it is empty. Either the whole group
// ends up in the bucket and in moved_, or a failure row is added and the files already moved are
// sent back.
void SplitExecution::moveNextGroup() {
    if (recorded_.empty()) {
        recordNextGroups();
        if (recorded_.empty()) return; // not recorded: not moved
    }
    const Recorded current = std::move(recorded_.front());
    recorded_.pop_front();
    const DestinationBucket& bucket = *current.bucket;
    const SplitGroup& group = *current.group;
    const auto& chosen = current.names;

    GroupOutcome outcome{group.basename, bucket.folderURL, {}};
    std::vector<std::pair<fs::path, fs::path>> movedPairs;
    for (std::size_t i = 0; i < group.files.size(); ++i) {
        const fs::path& file = group.files[i];
        const std::string name = file.filename().string();
        currentFilename_ = name;
        const fs::path destination = bucket.folderURL / chosen[i];
        try {
            LibraryFileOps::moveItem(file, destination);
        } catch (const LibraryFileOps::Failure& e) {
            log::error(kSplitExecutionLog, "moveFile " + log::priv(name) + " failed: " + e.description());
            // Undoes the moves made so far. Each file that returns leaves the count: if the third
            // of three files fails, completedFiles_ goes from 2 back to 0, while a file that is
            // stuck in the bucket stays counted.
            bool allBack = true;
            for (const auto& [from, to] : movedPairs) {
                try {
                    LibraryFileOps::moveItem(to, from);
                    --completedFiles_;
                } catch (const LibraryFileOps::Failure& back) {
                    allBack = false;
                    log::error(kSplitExecutionLog, "partial-group rollback failed for " + log::priv(to.filename().string()) + ": " +
                                         back.description());
                }
            }
            // A file that could not come back stays recorded, so recovery
            // and the entries' carrying still find it.
            if (allBack) {
                try {
                    // Removing a record shifts the later ones down by one, so the queued groups
                    // must follow: after removing 5, records 6 and 7 become 5 and 6. Without this
                    // a later rollback would remove another group's record.
                    writer_.remove(current.record);
                    for (auto& r : recorded_)
                        if (r.record > current.record) --r.record;
                } catch (const Journal::Failure& f) {
                    log::error(kSplitExecutionLog, std::string("journal record of a restored group not removed: ") + f.what());
                }
            }
            // Reached whether or not the rollback worked; the group is then neither in moved_ nor
            // in completedGroups_.
            failures_.push_back({group.basename, e.description()});
            return;
        }
        movedPairs.emplace_back(file, destination);
        outcome.fileRenames[name] = chosen[i];
        ++completedFiles_;
        // Fires between two files of a group, not after the last one.
        if (i + 1 < group.files.size()) seam(SplitSeam::midGroup);
    }
    moved_.push_back(std::move(outcome));
    ++completedGroups_;
}

// Run after the last move, since the transfers are built once from the journal document as it
// stands.
void SplitExecution::collectTransfers() {
    // Recovery carried the records of a stopped run before this one (with
    // what their date folders got meanwhile); a name's entries in this run's
    // buckets are what its records found there, stale ones.
    carry_ = std::make_unique<SidecarCarry>(journalEntryTransfers(plan_.sourceFolder, writer_.document()));
    stage_ = FinalizeStage::reading;
}

// The stage test makes a second or early call do nothing. There is no lock around stage_ and
// carry_, so while this runs on another thread no other step may run.
void SplitExecution::syncSidecars() {
    if (stage_ != FinalizeStage::syncing) return;
    carry_->syncDestinations();
    stage_ = FinalizeStage::marking;
}

// Does one unit of the current stage. The order matters: destinations are written and synced
// before the records are marked, and the origins' copies go after that, so a stop in between
// leaves an entry in two places rather than none.
void SplitExecution::finalizeUnit() {
    switch (stage_) {
    case FinalizeStage::collecting:
        collectTransfers();
        break;
    case FinalizeStage::reading:
        if (!carry_->readStep()) stage_ = FinalizeStage::writingDestinations;
        break;
    case FinalizeStage::writingDestinations: {
        const std::size_t before = carry_->writes();
        const bool more = carry_->writeDestinationStep();
        // The step may finish without writing a file, so the write count decides whether the seam
        // fires.
        if (carry_->writes() != before) seam(SplitSeam::betweenSidecarWrites);
        if (!more) stage_ = FinalizeStage::syncing;
        break;
    }
    case FinalizeStage::syncing:
        syncSidecars();
        break;
    case FinalizeStage::marking: {
        // A record is carried once each of its files' entries reached the
        // bucket's sidecar; only then may the split folder's copies go.
        const auto carried = newlyCarriedRecords(*carry_, writer_.document());
        // Skips rewriting the journal when no record became carried.
        const bool changes = std::find(carried.begin(), carried.end(), true) != carried.end();
        if (changes) {
            try {
                writer_.markCarried(carried);
            } catch (const Journal::Failure& f) {
                // Without a journal nothing can misread the split folder's
                // sidecar later; with one that still says "not carried", the
                // split folder keeps its copies.
                writeOrigins_ = !writer_.journal().exists();
                log::error(kSplitExecutionLog, std::string("journal.markCarried failed: ") + f.what());
            }
        }
        stage_ = FinalizeStage::writingOrigins;
        break;
    }
    case FinalizeStage::writingOrigins:
        // When writeOrigins_ is false the step is not called at all. The carry's failures are
        // added on leaving this stage, hence once.
        if (!writeOrigins_ || !carry_->writeOriginStep()) {
            for (const auto& row : carry_->failures()) failures_.push_back(row);
            stage_ = FinalizeStage::deletingJournal;
        }
        break;
    // The journal goes last, so a run stopped earlier can still be found and recovered. A failed
    // delete is logged and the split still counts as finished, but the journal left behind makes
    // checkExistingJournal refuse the next new split in this folder.
    case FinalizeStage::deletingJournal:
        seam(SplitSeam::beforeJournalDelete);
        try {
            writer_.journal().remove();
        } catch (const std::exception& e) {
            log::error(kSplitExecutionLog, std::string("journal.delete failed: ") + e.what());
        }
        stage_ = FinalizeStage::done;
        break;
    case FinalizeStage::done:
        break;
    }
}

// Runs at least one unit, even with a budget of 0, and looks at the clock between units: with 10
// ms, a unit that takes 25 ms is completed before the return.
bool SplitExecution::finalizeStep(std::chrono::milliseconds budget) {
    const auto start = std::chrono::steady_clock::now();
    while (stage_ != FinalizeStage::done) {
        finalizeUnit();
        // Returns as soon as syncing is next. If the caller does not run syncSidecars() itself,
        // the following call does it as its first unit.
        if (stage_ == FinalizeStage::syncing) break; // the caller may run it elsewhere
        if (std::chrono::steady_clock::now() - start >= budget) break;
    }
    return stage_ != FinalizeStage::done;
}

// A snapshot that can be taken at any point. movedFiles can exceed the files of the moved groups
// when a rollback left some in a bucket.
SplitOutcome SplitExecution::outcome(bool cancelled) const {
    return SplitOutcome{plan_.totalGroups, completedGroups_, plan_.totalFiles, completedFiles_, cancelled, failures_};
}

} // namespace zarid
