#pragma once
// Folding one writer's changes into a sidecar another writer replaced in the
// meantime (a split carrying entries in, a second window, another program).
#include <optional>

#include "library/DirectoryMetadata.hpp"

namespace zarid {

// Three-way merge by file name. `base` is the content this writer last read
// from or wrote to the file, `theirs` what the file holds now, and the other
// three arguments what this writer holds. An entry (a photo's rating and flag,
// a photo's pending edit, the batch record) that this writer changed since
// `base` takes this writer's value, removal included; every other entry takes
// the file's. A rating without flag and stars counts as no entry.
DirectoryMetadata mergeSidecar(const DirectoryMetadata& base, DirectoryMetadata theirs, const RatingMap& ratings,
                               const PendingEditMap& edits, const std::optional<BatchState>& batch);

} // namespace zarid
