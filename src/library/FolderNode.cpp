/*
 * Hashes a folder tree and searches it by path, both by recursing through the children in
 * depth-first order.
 */
#include "library/FolderNode.hpp"

#include <functional>

namespace zarid {

namespace {

void combine(std::size_t& seed, std::size_t value) {
    // Mixing in the shifted seed makes the result depend on order, so reordered children normally
    // hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

void hashInto(std::size_t& seed, const FolderNode& node) {
    combine(seed, std::hash<std::string>{}(node.id.native()));
    combine(seed, std::hash<std::string>{}(node.name));
    if (!node.children) {
        // The 0 or 1 marker separates a node without a child list from one whose list is empty.
        combine(seed, 0);
    } else {
        combine(seed, 1);
        combine(seed, node.children->size());
        for (const auto& child : *node.children) hashInto(seed, child);
    }
    combine(seed, node.isSource ? 1 : 0);
}

} // namespace

std::size_t hashValue(const FolderNode& node) {
    std::size_t seed = 0;
    hashInto(seed, node);
    return seed;
}

const FolderNode* findFolderNode(const FolderNode& node, const std::filesystem::path& folder) {
    if (node.id.native() == folder.native()) return &node;
    if (!node.children) return nullptr;
    for (const auto& child : *node.children) {
        // The pointer leads into the caller's tree and is valid only while that tree stays
        // unchanged.
        if (const auto* found = findFolderNode(child, folder)) return found;
    }
    return nullptr;
}

} // namespace zarid
