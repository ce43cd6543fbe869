#pragma once
// The editor session's store of pending edits over the open folder's
// sidecar: the library's RatingStore, for photos of the folder it holds. A
// saved edit goes out with the sidecar's delayed save and its flushes
// (another photo, folder or mode, quitting). GUI thread.
#include "editor/services/FolderEditStore.hpp"

namespace zarid {

class PhotoLibrary;
class RatingStore;

class SidecarEditStore final : public FolderEditStore {
public:
    explicit SidecarEditStore(PhotoLibrary& library) : library_(library) {}

    bool holds(const std::filesystem::path& photo) const override { return storeFor(photo) != nullptr; }
    std::optional<PendingEdit> pendingEdit(const std::filesystem::path& photo) const override;
    bool setPendingEdit(const std::filesystem::path& photo, const std::optional<PendingEdit>& edit) override;

private:
    // The store, when it holds the photo's folder.
    RatingStore* storeFor(const std::filesystem::path& photo) const;

    PhotoLibrary& library_;
};

} // namespace zarid
