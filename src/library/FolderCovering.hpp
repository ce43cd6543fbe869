#pragma once
// Path relations of the library's folders, all on path text: a path is
// covered by a folder when it equals the folder's path or begins with it
// followed by "/". Folder paths are kept in one canonical form: absolute,
// lexically normal, no trailing separator.
#include <filesystem>
#include <optional>
#include <vector>

#include "library/FolderNode.hpp"

namespace zarid {

// The canonical form of a folder path (the root stays "/").
std::filesystem::path canonicalFolder(const std::filesystem::path& folder);

// `path` equals `folder` or lies below it.
bool isCoveredBy(const std::filesystem::path& path, const std::filesystem::path& folder);
// `path` lies strictly below `folder`.
bool isStrictlyBelow(const std::filesystem::path& path, const std::filesystem::path& folder);
// Covered by at least one root of `sources`.
bool isWithinSources(const std::filesystem::path& path, const std::vector<FolderNode>& sources);

// `path` moved from under `oldFolder` to under `newFolder`; none when it was
// not covered by `oldFolder`.
std::optional<std::filesystem::path> rerootPath(const std::filesystem::path& path, const std::filesystem::path& oldFolder,
                                                const std::filesystem::path& newFolder);

} // namespace zarid
