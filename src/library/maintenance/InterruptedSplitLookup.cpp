#include "library/maintenance/InterruptedSplitLookup.hpp"

#include <algorithm>

#include "library/maintenance/SplitJournalPaths.hpp"
#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid {

namespace fs = std::filesystem;

std::vector<fs::path> findInterruptedSplitFolders(const std::vector<fs::path>& roots, const std::optional<fs::path>& open) {
    std::vector<fs::path> found;
    for (const auto& root : roots) {
        if (existsAt(root / kSplitJournalName)) found.push_back(root);
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        if (ec) continue;
        for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().native();
            if (name.empty() || name.front() == '.') continue;
            std::error_code sec;
            if (!it->is_directory(sec) || sec) continue;
            if (existsAt(it->path() / kSplitJournalName)) found.push_back(it->path());
        }
    }
    if (open && existsAt(*open / kSplitJournalName) &&
        std::none_of(found.begin(), found.end(), [&](const fs::path& p) { return p.native() == open->native(); }))
        found.push_back(*open);
    return found;
}

} // namespace zarid
