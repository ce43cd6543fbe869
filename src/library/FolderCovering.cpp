/*
 * Compares and rewrites folder paths purely as text, without touching the disk, so links are not
 * resolved and both sides should already be in canonicalFolder's form.
 */
#include "library/FolderCovering.hpp"

#include <string_view>

namespace zarid {

namespace fs = std::filesystem;

fs::path canonicalFolder(const fs::path& folder) {
    std::string text = folder.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(std::move(text));
}

bool isStrictlyBelow(const fs::path& path, const fs::path& folder) {
    const std::string_view p = path.native(), r = folder.native();
    // The root already ends in its separator, so the general test below would look for a second
    // one.
    if (r == "/") return p.size() > 1 && p.front() == '/';
    // The separator check keeps "/a/bc" from counting as below "/a/b".
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

bool isCoveredBy(const fs::path& path, const fs::path& folder) {
    return path.native() == folder.native() || isStrictlyBelow(path, folder);
}

bool isWithinSources(const fs::path& path, const std::vector<FolderNode>& sources) {
    for (const auto& root : sources)
        if (isCoveredBy(path, root.id)) return true;
    return false;
}

std::optional<fs::path> rerootPath(const fs::path& path, const fs::path& oldFolder, const fs::path& newFolder) {
    if (path.native() == oldFolder.native()) return newFolder;
    if (!isStrictlyBelow(path, oldFolder)) return std::nullopt;
    const std::string& p = path.native();
    // Skips the folder and its separator: "/a/b/c" moved from "/a/b" to "/x" is cut at 5, giving
    // "/x/c".
    const std::size_t cut = oldFolder.native() == "/" ? 1 : oldFolder.native().size() + 1;
    return fs::path(newFolder.native() + "/" + p.substr(cut));
}

} // namespace zarid
