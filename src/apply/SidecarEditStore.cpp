#include "apply/SidecarEditStore.hpp"

#include "library/services/PhotoLibrary.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

std::optional<PendingEdit> SidecarEditStore::pendingEdit(const std::string& fileName) const {
    const RatingStore* store = library_.ratingStore();
    if (!store) return std::nullopt;
    const auto& edits = store->pendingEdits();
    const auto found = edits.find(fileName);
    if (found == edits.end()) return std::nullopt;
    return found->second;
}

void SidecarEditStore::setPendingEdit(const std::string& fileName, const std::optional<PendingEdit>& edit) {
    if (RatingStore* store = library_.ratingStore()) store->setPendingEdit(edit, fileName, false);
}

} // namespace zarid
