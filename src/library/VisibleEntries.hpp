#pragma once
// One-level listings that skip hidden entries (names starting with a dot).
#include <filesystem>
#include <functional>

namespace zarid {

// Calls `visit` with each visible direct entry of the folder, in listing
// order (links not followed); false when the folder cannot be listed. A
// listing that fails part way stops there.
bool forEachVisibleEntry(const std::filesystem::path& folder,
                         const std::function<void(const std::filesystem::directory_entry&)>& visit);

} // namespace zarid
