/*
 * Works on one in-memory state per folder, shared by all transfers and passes. Construction
 * registers the folders, the read pass fills them, and the transfers are then applied to the
 * working copies before anything is written. Destination sidecars go to disk first; the transfers
 * that arrived there are marked, and the origin pass erases the old names of just those. Each step
 * function drains the pass before it, so a late step may be called first. The flush is the
 * exception: a caller driving the steps itself must call syncDestinations between the destination
 * and the origin pass.
 */
#include "library/maintenance/SplitSidecarCarry.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "library/SidecarFile.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSplitSidecarCarryLog = "SplitRunner";


} // namespace

// One sidecar's state through all passes. `original` stays as read, so a transfer out of this
// folder finds the entries that were on disk even after another transfer has put something into
// `working` under the same name.
struct SidecarCarry::Folder {
    enum class Status { unread, absent, loaded, unreadable };
    fs::path path;
    Status status = Status::unread;
    DirectoryMetadata original; // as read (absent: a new, empty version-2 sidecar)
    DirectoryMetadata working;
    bool isDestination = false;
    bool dirty = false;         // working differs from what is on disk
    // Also set when the folder needed no write; it stays false only after a failed write or when
    // the folder was never processed as a destination.
    bool destinationWritten = false;
    std::vector<std::size_t> removals; // transfers whose old name leaves this folder
    bool readable() const { return status == Status::absent || status == Status::loaded; }
};

// Registering every folder here lets readStep cover them all, so later lookups find a folder that
// was already read. An empty toFolder is not registered, since it stands for no directory.
SidecarCarry::SidecarCarry(std::vector<SidecarTransfer> transfers)
    : transfers_(std::move(transfers)), carried_(transfers_.size(), 0) {
    for (const auto& t : transfers_) {
        folder(t.fromFolder);
        if (!t.toFolder.empty()) folder(t.toFolder);
    }
}

SidecarCarry::~SidecarCarry() = default;

// Folders are keyed by the path's text without normalizing, so callers must spell a directory the
// same way in all transfers. The states are held by pointer, which keeps returned references valid
// while the list grows.
SidecarCarry::Folder& SidecarCarry::folder(const fs::path& path) {
    auto [it, inserted] = folderIndex_.try_emplace(path.native(), folders_.size());
    if (inserted) {
        folders_.push_back(std::make_unique<Folder>());
        folders_.back()->path = path;
    }
    return *folders_[it->second];
}

bool SidecarCarry::readStep() {
    if (readNext_ < folders_.size()) {
        Folder& f = *folders_[readNext_++];
        const fs::path file = SidecarFile::location(f.path);
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            f.status = Folder::Status::absent;
            f.original.version = DirectoryMetadata::kCurrentVersion;
        } else {
            std::string bytes, error;
            if (const auto ec = fileops::readFile(file, bytes)) {
                error = ec.message();
                f.status = Folder::Status::unreadable;
                log::error(kSplitSidecarCarryLog, "readMetadata failed at " + log::priv(file.string()) + ": " + error);
                failures_.push_back({SidecarFile::kFileName, "metadata read: " + error});
            } else {
                try {
                    f.original = decodeDirectoryMetadata(bytes);
                    f.status = Folder::Status::loaded;
                } catch (const std::exception& e) {
                    f.status = Folder::Status::unreadable;
                    log::error(kSplitSidecarCarryLog, "readMetadata decode failed at " + log::priv(file.string()) + ": " + e.what());
                    failures_.push_back({SidecarFile::kFileName, std::string("metadata decode: ") + e.what()});
                }
            }
        }
        f.working = f.original;
        // True even after the last folder: with three folders the first three calls return true,
        // and the fourth applies the transfers and returns false.
        return true;
    }
    if (!applied_) applyInMemory();
    return false;
}

// Compares what the destination held before the file came with what was read from it now, and lets
// only the differences override the values taken from the old name. It looks at `original`, so
// entries placed by other transfers are not mistaken for later changes.
void SidecarCarry::keepChanges(const Folder& to, const SidecarTransfer& t, std::optional<ImageRating>& rating,
                             std::optional<PendingEdit>& edit) const {
    const auto& before = *t.heldBefore;
    const auto now = heldEntryOf(to.original, t.toName);
    // at() cannot throw here: a non-empty digest means the edit was found under this name in the
    // same metadata.
    if (!now.edit.empty() && now.edit != before.edit) edit = to.original.pendingEdits.at(t.toName);
    if (now.rating == before.rating) return;
    // Merged field by field. If the name held nothing before and now has 4 stars and no flag,
    // while the old name has a flag and 2 stars, the result is the flag with 4 stars.
    ImageRating merged = rating.value_or(ImageRating{});
    if (now.rating.flag) merged.flag = now.rating.flag;
    if (now.rating.rating != 0) merged.rating = now.rating.rating;
    rating = merged;
}

// Fills the working copies and the lists for both write passes; no disk access. A transfer with an
// unreadable folder on either side is skipped whole, so it is neither placed nor queued for
// removal.
void SidecarCarry::applyInMemory() {
    applied_ = true;
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        const auto& t = transfers_[i];
        Folder& from = folder(t.fromFolder);
        if (!from.readable()) continue;
        if (t.toFolder.empty()) {
            from.removals.push_back(i);
            continue;
        }
        Folder& to = folder(t.toFolder);
        if (!to.readable()) continue;
        const bool sameFolder = &from == &to;
        // The old name's entries: for a rename within one folder as it stands
        // now, otherwise as read.
        const DirectoryMetadata& source = sameFolder ? from.working : from.original;
        std::optional<ImageRating> rating;
        std::optional<PendingEdit> edit;
        if (auto it = source.images.find(t.fromName); it != source.images.end()) rating = it->second;
        if (auto it = source.pendingEdits.find(t.fromName); it != source.pendingEdits.end()) edit = it->second;
        if (t.heldBefore && !sameFolder) keepChanges(to, t, rating, edit);
        // Set before the same-name exit below, so that a transfer onto itself still has its folder
        // passed through the destination pass and ends up as carried.
        to.isDestination = true;
        if (sameFolder) {
            if (t.fromName == t.toName) continue;
            // A rename inside one folder drops the old name at once, as a single write covers both
            // changes. Order matters: with a to b followed by b to c, the entries of a end up
            // under c.
            to.dirty |= to.working.images.erase(t.fromName) > 0;
            to.dirty |= to.working.pendingEdits.erase(t.fromName) > 0;
        }
        // Needed even when there is nothing to put in, to clear a stale entry; and emplace would
        // leave an existing entry in place.
        to.dirty |= to.working.images.erase(t.toName) > 0;
        to.dirty |= to.working.pendingEdits.erase(t.toName) > 0;
        if (rating) {
            to.working.images.emplace(t.toName, *rating);
            to.dirty = true;
        }
        if (edit) {
            to.working.pendingEdits.emplace(t.toName, *edit);
            to.dirty = true;
        }
        if (!sameFolder) from.removals.push_back(i);
    }
    // A folder can be in both lists, and is then handled once in each pass.
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i]->isDestination) destinations_.push_back(i);
        if (!folders_[i]->removals.empty()) origins_.push_back(i);
    }
}

bool SidecarCarry::store(Folder& f, bool sync) {
    const fs::path file = SidecarFile::location(f.path);
    DirectoryMetadata m = f.working;
    m.images = pruneEmptyRatings(m.images);
    // A sidecar with nothing left to say is deleted instead of written; a batch in progress keeps
    // it alive. A file that was never there counts as success.
    if (m.images.empty() && m.pendingEdits.empty() && !m.batchInProgress) {
        ++writes_;
        if (::unlink(file.c_str()) == 0 && sync) fileops::syncFile(f.path / ".");
        return true;
    }
    std::string bytes;
    try {
        bytes = encodeDirectoryMetadata(m);
    } catch (const std::exception& e) {
        log::error(kSplitSidecarCarryLog, "writeMetadata failed at " + log::priv(file.string()) + ": " + e.what());
        failures_.push_back({SidecarFile::kFileName, "metadata write: " + f.path.filename().string() + ": " + e.what()});
        return false;
    }
    // Destinations skip the sync here because syncDestinations flushes them together; origins are
    // synced at once, as no later flush covers them.
    const auto writer = [&](int fd) { return fileops::writeAll(fd, bytes); };
    const auto ec = sync ? fileops::atomicWrite(file, writer) : fileops::atomicWriteUnsynced(file, writer);
    if (ec) {
        log::error(kSplitSidecarCarryLog, "writeMetadata failed at " + log::priv(file.string()) + ": " + ec.message());
        failures_.push_back({SidecarFile::kFileName, "metadata write: " + f.path.filename().string() + ": " + ec.message()});
        return false;
    }
    ++writes_;
    return true;
}

// Handles at most one folder per call. The call that takes the last folder also settles which
// transfers were carried and returns false, so false does not mean that nothing was written.
bool SidecarCarry::writeDestinationStep() {
    while (readStep()) {
    }
    if (destinationNext_ < destinations_.size()) {
        Folder& f = *folders_[destinations_[destinationNext_++]];
        if (!f.dirty) {
            f.destinationWritten = true;
        } else if (store(f, false)) {
            f.destinationWritten = true;
            f.dirty = false;
            toSync_.push_back(f.path);
        }
        if (destinationNext_ < destinations_.size()) return true;
    }
    // Decided once, after the last destination. One failed write leaves all transfers into that
    // folder uncarried, while those into other folders are unaffected.
    if (!carriedKnown_) {
        carriedKnown_ = true;
        for (std::size_t i = 0; i < transfers_.size(); ++i) {
            const auto& t = transfers_[i];
            if (!folder(t.fromFolder).readable()) continue;
            if (t.toFolder.empty()) {
                carried_[i] = 1;
                continue;
            }
            const Folder& to = folder(t.toFolder);
            carried_[i] = to.readable() && to.destinationWritten;
        }
    }
    return false;
}

// Uses and clears toSync_ without a lock, so no write step may run at the same time.
void SidecarCarry::syncDestinations() {
    if (toSync_.empty()) return;
    // One flush of the whole file system is far cheaper than one per file
    // when hundreds of folders were written.
    bool synced = false;
    // Five or more folders try the whole-file-system flush; with fewer, or when the open or the
    // flush fails, the sidecars are synced one by one.
    if (toSync_.size() > 4) {
        const int fd = ::open(toSync_.front().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            synced = ::syncfs(fd) == 0;
            ::close(fd);
        }
    }
    if (!synced) {
        for (const auto& folder : toSync_) {
            const fs::path file = SidecarFile::location(folder);
            struct stat st {};
            // A sidecar that store() deleted because it became empty has no file to sync.
            if (::stat(file.c_str(), &st) == 0) fileops::syncFile(file);
        }
    }
    toSync_.clear();
}

bool SidecarCarry::writeOriginStep() {
    while (writeDestinationStep()) {
    }
    if (originNext_ >= origins_.size()) return false;
    Folder& f = *folders_[origins_[originNext_++]];
    // A folder whose own new entries could not be written is left as it is.
    if (!(f.isDestination && !f.destinationWritten)) {
        for (auto i : f.removals) {
            // Of two files leaving this folder, one into a bucket whose sidecar could not be
            // written, only the other loses its old entries here.
            if (!carried_[i]) continue;
            const auto& t = transfers_[i];
            f.dirty |= f.working.images.erase(t.fromName) > 0;
            f.dirty |= f.working.pendingEdits.erase(t.fromName) > 0;
        }
        if (f.dirty && store(f, true)) f.dirty = false;
    }
    return originNext_ < origins_.size();
}

// The flush stands before the first origin write so that removals do not reach the disk ahead of
// the entries' new copies.
void SidecarCarry::runAll() {
    while (readStep()) {
    }
    while (writeDestinationStep()) {
    }
    syncDestinations();
    while (writeOriginStep()) {
    }
}

// The edit is kept as a digest, so a comparison needs no copy of the whole edit.
SplitProgressJournal::HeldEntry heldEntryOf(const DirectoryMetadata& metadata, const std::string& name) {
    SplitProgressJournal::HeldEntry held;
    if (auto it = metadata.images.find(name); it != metadata.images.end()) held.rating = it->second;
    if (auto it = metadata.pendingEdits.find(name); it != metadata.pendingEdits.end())
        held.edit = pendingEditDigest(it->second);
    return held;
}

// An index out of range gives false, as does asking before the destination pass has ended.
bool SidecarCarry::carried(std::size_t transfer) const {
    return transfer < carried_.size() && carried_[transfer] != 0;
}

// The tag is the group's index in `outcomes`, so several transfers can lead back to one group.
// heldBefore stays unset, so whatever a destination holds under the new name is replaced.
std::vector<SidecarTransfer> transfersOf(const fs::path& sourceFolder, const std::vector<GroupOutcome>& outcomes) {
    std::vector<SidecarTransfer> out;
    for (std::size_t g = 0; g < outcomes.size(); ++g)
        for (const auto& [from, to] : outcomes[g].fileRenames)
            out.push_back({sourceFolder, from, outcomes[g].destinationFolder, to, g});
    return out;
}

std::vector<SplitFailureRow> moveSidecarEntries(const fs::path& sourceFolder, const std::vector<GroupOutcome>& outcomes) {
    SidecarCarry carry(transfersOf(sourceFolder, outcomes));
    carry.runAll();
    return carry.failures();
}

} // namespace zarid
