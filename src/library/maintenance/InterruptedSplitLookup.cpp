/*
 * Finds folders that hold a split journal by testing for the file's presence. One search goes down
 * a single level from the roots; the other climbs from a folder towards its root. The first adds
 * the second's results for the open folder, minus those it already has.
 */
#include "library/maintenance/InterruptedSplitLookup.hpp"

#include <algorithm>

#include "library/FolderCovering.hpp"
#include "library/VisibleEntries.hpp"
#include "library/maintenance/SplitJournalPaths.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid {

namespace fs = std::filesystem;

std::vector<fs::path> findInterruptedSplitFolders(const std::vector<fs::path>& roots, const std::optional<fs::path>& open) {
    std::vector<fs::path> found;
    for (const auto& root : roots) {
        if (existsAt(root / kSplitJournalName)) found.push_back(root);
        forEachVisibleEntry(root, [&](const fs::directory_entry& entry) {
            std::error_code ec;
            if (entry.is_directory(ec) && !ec && existsAt(entry.path() / kSplitJournalName)) found.push_back(entry.path());
        });
    }
    if (!open) return found;
    // Compares path text. It filters what the climb finds, not repeats that come from the roots
    // themselves.
    const auto seen = [&](const fs::path& p) {
        return std::any_of(found.begin(), found.end(), [&](const fs::path& f) { return f.native() == p.native(); });
    };
    // A folder inside a split (a date folder, or one below it) is part of it.
    for (auto& split : findInterruptedSplitsAround(roots, *open))
        if (!seen(split)) found.push_back(std::move(split));
    return found;
}

std::vector<fs::path> findInterruptedSplitsAround(const std::vector<fs::path>& roots, const fs::path& folder) {
    std::vector<fs::path> found;
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const fs::path& r) { return isCoveredBy(folder, r); });
    for (fs::path p = folder;; p = p.parent_path()) {
        if (existsAt(p / kSplitJournalName)) found.push_back(p);
        // With root /photos and folder /photos/2024/05, three folders are tested, ending at
        // /photos; a folder under no root stops after itself. The has_relative_path test ends a
        // climb that reaches "/", whose parent is itself.
        if (root == roots.end() || p.native() == root->native() || !p.has_relative_path()) break;
    }
    return found;
}

} // namespace zarid
