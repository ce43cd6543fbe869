#include "library/maintenance/InterruptedSplitLookup.hpp"

#include <algorithm>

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
    if (open && existsAt(*open / kSplitJournalName) &&
        std::none_of(found.begin(), found.end(), [&](const fs::path& p) { return p.native() == open->native(); }))
        found.push_back(*open);
    return found;
}

} // namespace zarid
