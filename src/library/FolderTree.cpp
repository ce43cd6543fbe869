/*
 * Builds folder nodes with their media counts and edits an existing tree in place. The two
 * builders call each other, but children are built without their own children, so a build goes at
 * most one level below the folder asked for. Lookups compare paths as text, parent before child,
 * and pass over subtrees that are not listed.
 */
#include "library/FolderTree.hpp"

#include "library/LibraryFileOps.hpp"

namespace zarid {

namespace fs = std::filesystem;

FolderTreeBuild buildFolderTree(const fs::path& folder, bool includeChildren, bool isSource) {
    FolderTreeBuild build;
    // Counted before the subfolders, so /a with subfolders /a/b and /a/c has its own entry first
    // and theirs after it.
    build.counts.emplace_back(folder, LibraryFileOps::countMediaFiles(folder));
    if (includeChildren) {
        std::vector<FolderNode> children;
        for (auto& child : buildChildNodes(folder)) {
            children.push_back(std::move(child.node));
            for (auto& entry : child.counts) build.counts.push_back(std::move(entry));
        }
        // Assigned even when empty: that marks the folder as listed, while a build without
        // children leaves the field absent.
        build.node.children = std::move(children);
    }
    build.node.id = folder;
    build.node.name = folder.filename().string();
    // A root such as / or a path ending in a separator has no last component, so the full path
    // becomes the name.
    if (build.node.name.empty()) build.node.name = folder.string();
    build.node.isSource = isSource;
    return build;
}

std::vector<FolderTreeBuild> buildChildNodes(const fs::path& folder) {
    std::vector<FolderTreeBuild> builds;
    for (const auto& sub : LibraryFileOps::listSubfolders(folder)) builds.push_back(buildFolderTree(sub, false, false));
    return builds;
}

bool hasLoadedChildren(const FolderNode& node, const fs::path& folder) {
    if (node.id.native() == folder.native()) return node.children.has_value();
    if (!node.children) return false;
    for (const auto& child : *node.children)
        if (hasLoadedChildren(child, folder)) return true;
    return false;
}

namespace {

// True means found, not changed: with `always` false, a list already present is kept, even an
// empty one.
bool setChildren(FolderNode& node, const fs::path& folder, const std::vector<FolderNode>& children, bool always) {
    if (node.id.native() == folder.native()) {
        if (always || !node.children) node.children = children;
        return true;
    }
    if (!node.children) return false;
    for (auto& child : *node.children)
        if (setChildren(child, folder, children, always)) return true;
    return false;
}

} // namespace

bool fillChildrenIfMissing(FolderNode& node, const fs::path& folder, const std::vector<FolderNode>& children) {
    return setChildren(node, folder, children, false);
}

bool replaceChildren(FolderNode& node, const fs::path& folder, const std::vector<FolderNode>& children) {
    return setChildren(node, folder, children, true);
}

} // namespace zarid

#include "library/FolderCovering.hpp"

namespace zarid {

void rerootTree(FolderNode& node, const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder) {
    if (auto moved = rerootPath(node.id, oldFolder, newFolder)) {
        node.id = std::move(*moved);
        node.name = node.id.filename().string();
    }
    // Descends even when this node stayed put, since `oldFolder` may lie deeper in the tree.
    if (node.children)
        for (auto& child : *node.children) rerootTree(child, oldFolder, newFolder);
}

} // namespace zarid
