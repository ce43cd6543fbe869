#pragma once
// The open folder's pending edits as the editor session loads and saves its
// working edit: one edit per photo file name. Whoever builds the session
// hands one in (the application's is the folder's sidecar). GUI thread.
#include <optional>
#include <string>

#include "edit/PendingEdit.hpp"

namespace zarid {

class FolderEditStore {
public:
    virtual ~FolderEditStore() = default;
    // The pending edit stored for the photo named `fileName`; none without one.
    virtual std::optional<PendingEdit> pendingEdit(const std::string& fileName) const = 0;
    // Stores the photo's pending edit (none removes it); the store writes
    // it out on its own schedule.
    virtual void setPendingEdit(const std::string& fileName, const std::optional<PendingEdit>& edit) = 0;
};

} // namespace zarid
