#pragma once
// The journal's bucket and file names come from a file anyone can edit, so
// they are used only as single, non-hidden path components, and a bucket
// only when it is a real folder (not a link) directly inside the split
// folder. Everything else is skipped and logged by the callers.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "library/maintenance/SplitProgressJournal.hpp"
#include "library/maintenance/SplitSidecarCarry.hpp"

namespace zarid {

// Not empty, not "." or "..", no "/" or NUL, not starting with a dot.
bool isPlainComponent(std::string_view name);
// The bucket's folder inside `folder`, or nothing.
std::optional<std::filesystem::path> journalBucketFolder(const std::filesystem::path& folder, std::string_view bucket);
// Any file-system object at the path (a dangling link counts).
bool existsAt(const std::filesystem::path& path);
// A regular file at the path (links not followed).
bool isRegularFileAt(const std::filesystem::path& path);

// The sidecar work a journal's records still need, tagged with the record's
// index: a record not yet carried hands each of its files' entries from the
// split folder's sidecar (its name there) to the bucket's (its new name),
// for files that lie in the bucket while no file of their old name is back
// in the split folder; a carried record only has copies left behind under
// old names removed (when no file of that name is there). What a bucket
// holds under a file's new name and differs from what the record says it
// held there (the split stopped and its date folders could be shown or
// written since) is kept over the split folder's entries
// (SidecarTransfer::heldBefore).
std::vector<SidecarTransfer> journalEntryTransfers(const std::filesystem::path& folder,
                                                   const SplitProgressJournal::Document& document);

// After the new folders' sidecars of journalEntryTransfers were written: the
// records not carried before whose every transfer reached its bucket.
std::vector<bool> newlyCarriedRecords(const SidecarCarry& carry, const SplitProgressJournal::Document& document);

} // namespace zarid
