#pragma once
// The open folder's pending edits as the editor session loads and saves its
// working edit: one edit per photo. Whoever builds the session hands one in
// (the application's is the folder's sidecar). A store holds one folder at a
// time and answers only for photos of that folder, so an edit never lands on
// another folder's photo of the same name. GUI thread.
#include <filesystem>
#include <optional>

#include "edit/PendingEdit.hpp"

namespace zarid {

class FolderEditStore {
public:
    virtual ~FolderEditStore() = default;
    // Whether the store holds the folder of `photo`.
    virtual bool holds(const std::filesystem::path& photo) const = 0;
    // The pending edit stored for `photo`; none without one, and none when
    // the store does not hold the photo's folder.
    virtual std::optional<PendingEdit> pendingEdit(const std::filesystem::path& photo) const = 0;
    // Stores the photo's pending edit (none removes it); the store writes it
    // out on its own schedule. False, and nothing stored, when the store does
    // not hold the photo's folder.
    virtual bool setPendingEdit(const std::filesystem::path& photo, const std::optional<PendingEdit>& edit) = 0;
};

} // namespace zarid
