#pragma once
// The editor session's store of pending edits over the open folder's
// sidecar: the library's RatingStore of whichever folder is open. A saved
// edit goes out with the sidecar's delayed save and its flushes (another
// photo, folder or mode, quitting). GUI thread.
#include "editor/services/FolderEditStore.hpp"

namespace zarid {

class PhotoLibrary;

class SidecarEditStore final : public FolderEditStore {
public:
    explicit SidecarEditStore(PhotoLibrary& library) : library_(library) {}

    std::optional<PendingEdit> pendingEdit(const std::string& fileName) const override;
    void setPendingEdit(const std::string& fileName, const std::optional<PendingEdit>& edit) override;

private:
    PhotoLibrary& library_;
};

} // namespace zarid
