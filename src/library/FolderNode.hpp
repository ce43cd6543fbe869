#pragma once
// One folder of the library tree. Equality and the hash cover the whole
// subtree, so replacing the children of any folder changes the root's value.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarid {

struct FolderNode {
    std::filesystem::path id; // the folder; the node's identity
    std::string name;         // display name: the folder's last path component
    // Subfolders in file-name order; absent while the folder is not listed,
    // empty when it was listed and has none.
    std::optional<std::vector<FolderNode>> children;
    bool isSource = false;    // a root folder the user added

    bool operator==(const FolderNode&) const = default;
};

// Hash over id, name, a children presence marker, the children in order and
// isSource.
std::size_t hashValue(const FolderNode& node);

// The node of the tree rooted at `node` whose folder path equals `folder` as
// text; depth first, pre-order, the first match wins. Unlisted subtrees
// (children absent) are not searched.
const FolderNode* findFolderNode(const FolderNode& node, const std::filesystem::path& folder);

} // namespace zarid

template <>
struct std::hash<zarid::FolderNode> {
    std::size_t operator()(const zarid::FolderNode& n) const noexcept { return zarid::hashValue(n); }
};
