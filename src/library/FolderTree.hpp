#pragma once
// The folder tree's file-system side: two-level builds of a folder with its
// media counts, the listing of one folder's children, and the searches that
// fill or replace a node's children in place. Synchronous; the builds run
// off the main thread.
#include <filesystem>
#include <utility>
#include <vector>

#include "library/FolderMediaCounts.hpp"
#include "library/FolderNode.hpp"

namespace zarid {

// Folder path → counts, in the order the folders were counted.
using FolderCountList = std::vector<std::pair<std::filesystem::path, FolderMediaCounts>>;

struct FolderTreeBuild {
    FolderNode node;
    FolderCountList counts;
};

// The folder counted; with includeChildren also its direct subfolders, each
// counted and left unlisted.
FolderTreeBuild buildFolderTree(const std::filesystem::path& folder, bool includeChildren, bool isSource);
// One unlisted, counted node per direct subfolder; none when unreadable.
std::vector<FolderTreeBuild> buildChildNodes(const std::filesystem::path& folder);

// The tree holds a node for `folder` whose children are present.
bool hasLoadedChildren(const FolderNode& node, const std::filesystem::path& folder);
// Sets the node's children only when absent; true when the node was found.
bool fillChildrenIfMissing(FolderNode& node, const std::filesystem::path& folder, const std::vector<FolderNode>& children);
// Sets the node's children in every case; true when the node was found.
bool replaceChildren(FolderNode& node, const std::filesystem::path& folder, const std::vector<FolderNode>& children);

} // namespace zarid

namespace zarid {

// Moves every node of the tree that lies under `oldFolder` to the same place
// under `newFolder` (names follow the new paths).
void rerootTree(FolderNode& node, const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder);

} // namespace zarid
