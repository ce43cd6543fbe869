#pragma once
// Carrying the sidecar entries (flag, rating, pending edit) of moved files
// between folder sidecars, read and written directly on disk.
//
// Each transfer gives the file's name in its new folder exactly the entries
// its old name had in the old folder: an entry already under the new name
// (a stale one: the name was free when the file arrived) is replaced or
// removed, never inherited. The old name's entries are removed from the old
// folder only once the new folder's sidecar was written; so a sidecar that
// cannot be read or written keeps every entry where it was, and an
// interruption between the writes duplicates entries, never loses them.
// A sidecar that cannot be read is never written over.
//
// A file of an interrupted split may have been given entries at its new name
// after the split stopped (its date folder was shown or written meanwhile); a
// transfer that knows what the new folder held under that name before the
// file came (`heldBefore`) keeps what changed there since over the old
// name's (see SidecarTransfer).
//
// The work comes in steps so a caller on the main thread can yield between
// them: read every sidecar involved, write the new folders' sidecars one at a
// time, sync them (any thread), then write the old folders' sidecars.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/DirectoryMetadata.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid {

// A problem of a split, shown as a row: a group's basename (or the sidecar's
// file name) and the reason.
struct SplitFailureRow {
    std::string basename;
    std::string reason;
    bool operator==(const SplitFailureRow&) const = default;
};

// One group that was moved completely: each file's name in the split folder
// mapped to its name in the destination folder.
struct GroupOutcome {
    std::string basename;
    std::filesystem::path destinationFolder;
    std::map<std::string, std::string> fileRenames;
    bool operator==(const GroupOutcome&) const = default;
};

struct SidecarTransfer {
    std::filesystem::path fromFolder;
    std::string fromName;
    // Empty: the old name's entries are only removed (a leftover copy).
    std::filesystem::path toFolder;
    std::string toName;
    std::size_t tag = 0; // the caller's, reported back through carried()
    // When set (a move into another folder only): what the new folder's
    // sidecar held under the new name before the file came there (a stale
    // entry, or nothing). What it holds there now and differs from that was
    // made since, for this file, and wins over the old name's: a pending edit
    // that differs; of a flag and stars that differ, what they set (a flag,
    // stars above 0), since whoever set them there started from no entry of
    // this file. What is as it was is stale and replaced, as without.
    std::optional<SplitProgressJournal::HeldEntry> heldBefore = std::nullopt;
};

// What `metadata` holds under `name` (nothing: an empty entry).
SplitProgressJournal::HeldEntry heldEntryOf(const DirectoryMetadata& metadata, const std::string& name);

class SidecarCarry {
public:
    explicit SidecarCarry(std::vector<SidecarTransfer> transfers);
    ~SidecarCarry();
    SidecarCarry(const SidecarCarry&) = delete;
    SidecarCarry& operator=(const SidecarCarry&) = delete;

    // Reads one sidecar; false once all are read and the transfers applied in memory.
    bool readStep();
    // Writes one new folder's sidecar (without waiting for the disk); false when none is left.
    bool writeDestinationStep();
    // Flushes the new folders' sidecars to disk. May run on any thread.
    void syncDestinations();
    // Writes one old folder's sidecar, synced; false when none is left.
    bool writeOriginStep();
    // All steps in order.
    void runAll();

    // Whether transfer i reached its new folder's sidecar (true also when
    // nothing had to change there); known once the new folders are written.
    bool carried(std::size_t transfer) const;
    const std::vector<SidecarTransfer>& transfers() const { return transfers_; }
    // Sidecars that could not be read or written, in the order met.
    const std::vector<SplitFailureRow>& failures() const { return failures_; }
    // How many sidecar files were written or deleted.
    std::size_t writes() const { return writes_; }

private:
    struct Folder;
    Folder& folder(const std::filesystem::path& path);
    void applyInMemory();
    void keepChanges(const Folder& to, const SidecarTransfer& t, std::optional<ImageRating>& rating,
                   std::optional<PendingEdit>& edit) const;
    bool store(Folder& f, bool sync);

    std::vector<SidecarTransfer> transfers_;
    std::vector<std::unique_ptr<Folder>> folders_;
    std::map<std::string, std::size_t> folderIndex_;
    std::size_t readNext_ = 0;
    bool applied_ = false;
    bool carriedKnown_ = false;
    std::vector<std::size_t> destinations_, origins_;
    std::size_t destinationNext_ = 0, originNext_ = 0;
    std::vector<std::filesystem::path> toSync_;
    std::vector<char> carried_;
    std::vector<SplitFailureRow> failures_;
    std::size_t writes_ = 0;
};

// The transfers of moved groups out of their split folder.
std::vector<SidecarTransfer> transfersOf(const std::filesystem::path& sourceFolder,
                                         const std::vector<GroupOutcome>& outcomes);

// Carries the entries of the moved groups from the split folder's sidecar
// into their destinations' sidecars, in one go; returns the failure rows.
std::vector<SplitFailureRow> moveSidecarEntries(const std::filesystem::path& sourceFolder,
                                                const std::vector<GroupOutcome>& outcomes);

} // namespace zarid
