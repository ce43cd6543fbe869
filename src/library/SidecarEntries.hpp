#pragma once
// Moving one photo's sidecar entries (flag, rating, pending edit) in and out
// of the sidecar of a folder that is not open. A sidecar that cannot be read
// is never written over: nothing is taken from it or put into it.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/PendingEdit.hpp"
#include "library/DirectoryMetadata.hpp"
#include "library/ImageRating.hpp"

namespace zarid {

struct SidecarEntry {
    std::optional<ImageRating> rating; // absent or empty: nothing stored
    std::optional<PendingEdit> edit;
    bool isEmpty() const { return (!rating || rating->isEmpty()) && !edit; }
};

namespace SidecarEntries {

// Removes the named entries from the folder's sidecar and answers them (only
// the non-empty ones). The sidecar is rewritten when anything was removed,
// and removed when nothing remains in it.
std::map<std::string, SidecarEntry> take(const std::filesystem::path& folder, const std::vector<std::string>& names);
// Stores the entries under their names, replacing what was there. False when
// the sidecar is unreadable or cannot be written.
bool put(const std::filesystem::path& folder, const std::map<std::string, SidecarEntry>& entries);
// Reads the folder's sidecar (an absent one as empty), lets `change` edit it
// and stores the result, or removes the file when nothing remains. False when
// the sidecar is unreadable (it is left as it is) or cannot be written.
bool rewrite(const std::filesystem::path& folder, const std::function<void(DirectoryMetadata&)>& change);

} // namespace SidecarEntries

} // namespace zarid
