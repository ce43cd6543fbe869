/*
 * Merges by comparing this writer's values with the base and applying just the differences to the
 * file's content. Ratings and pending edits go name by name, the batch record as a whole.
 */
#include "library/SidecarMerge.hpp"

#include <set>
#include <string>

namespace zarid {

namespace {

std::optional<ImageRating> ratingIn(const RatingMap& map, const std::string& name) {
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty()) return std::nullopt;
    return it->second;
}

// Edits are compared in encoded form, so two that encode to the same text count as unchanged.
std::optional<std::string> editTextIn(const PendingEditMap& map, const std::string& name) {
    const auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return encodePendingEdit(it->second);
}

std::optional<std::string> batchText(const std::optional<BatchState>& batch) {
    if (!batch) return std::nullopt;
    return batch->toJson().dump();
}

} // namespace

DirectoryMetadata mergeSidecar(const DirectoryMetadata& base, DirectoryMetadata theirs, const RatingMap& ratings,
                               const PendingEditMap& edits, const std::optional<BatchState>& batch) {
    std::set<std::string> names;
    for (const auto& entry : base.images) names.insert(entry.first);
    // Names from base are needed to notice removals, names from ratings to notice additions. A
    // name found only in theirs is not visited and stays.
    for (const auto& entry : ratings) names.insert(entry.first);
    for (const auto& name : names) {
        const auto mine = ratingIn(ratings, name);
        // With 3 stars in base and 3 here, a 5 in theirs survives. With 3 in base and none here,
        // the entry is erased even if theirs says 5.
        if (mine == ratingIn(base.images, name)) continue;
        if (mine) theirs.images.insert_or_assign(name, *mine);
        else theirs.images.erase(name);
    }

    names.clear();
    for (const auto& entry : base.pendingEdits) names.insert(entry.first);
    for (const auto& entry : edits) names.insert(entry.first);
    for (const auto& name : names) {
        const auto mine = edits.find(name);
        if (editTextIn(edits, name) == editTextIn(base.pendingEdits, name)) continue;
        if (mine != edits.end()) theirs.pendingEdits.insert_or_assign(name, mine->second);
        else theirs.pendingEdits.erase(name);
    }

    if (batchText(batch) != batchText(base.batchInProgress)) theirs.batchInProgress = batch;
    return theirs;
}

} // namespace zarid
