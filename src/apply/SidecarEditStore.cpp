/*
 * Reads and writes pending edits in the library's current rating store, looked up anew on each
 * call, and only for photos that store holds.
 */
#include "apply/SidecarEditStore.hpp"

#include "library/services/PhotoLibrary.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

RatingStore* SidecarEditStore::storeFor(const std::filesystem::path& photo) const {
    RatingStore* store = library_.ratingStore();
    return store && store->holdsPhoto(photo) ? store : nullptr;
}

std::optional<PendingEdit> SidecarEditStore::pendingEdit(const std::filesystem::path& photo) const {
    const RatingStore* store = storeFor(photo);
    if (!store) return std::nullopt;
    const auto& edits = store->pendingEdits();
    // Edits are keyed by bare file name, so storeFor() must check the folder first, or a namesake
    // elsewhere would match.
    const auto found = edits.find(photo.filename().string());
    if (found == edits.end()) return std::nullopt;
    return found->second;
}

bool SidecarEditStore::setPendingEdit(const std::filesystem::path& photo, const std::optional<PendingEdit>& edit) {
    RatingStore* store = storeFor(photo);
    return store && store->setPendingEdit(edit, photo.filename().string(), false);
}

} // namespace zarid
