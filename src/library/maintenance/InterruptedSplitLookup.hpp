#pragma once
// Finding interrupted splits: the folders that still hold a split journal.
#include <filesystem>
#include <optional>
#include <vector>

namespace zarid {

// Each root (when it holds a journal) followed by its direct, non-hidden
// subfolders that hold one, in listing order; then the open folder and each
// folder above it up to the root it lies in, nearest first, that holds one
// and was not found already (a split deeper in a tree, seen from inside it:
// its folder, a date folder, or a folder below one). A root listed twice
// gives its folders twice. The journals are not read.
std::vector<std::filesystem::path> findInterruptedSplitFolders(const std::vector<std::filesystem::path>& roots,
                                                               const std::optional<std::filesystem::path>& openFolder);

// The interrupted splits `folder` lies in: the folder and each folder above
// it up to the root it lies in (only the folder itself when it lies in no
// root) that holds a journal, nearest first. Lists nothing.
std::vector<std::filesystem::path> findInterruptedSplitsAround(const std::vector<std::filesystem::path>& roots,
                                                               const std::filesystem::path& folder);

} // namespace zarid
