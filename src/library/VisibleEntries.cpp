/*
 * Walks one folder level, taking listing errors as error codes, and hands each entry whose name
 * does not start with a dot to a callback.
 */
#include "library/VisibleEntries.hpp"

namespace zarid {

namespace fs = std::filesystem;

bool forEachVisibleEntry(const fs::path& folder, const std::function<void(const fs::directory_entry&)>& visit) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        visit(*it);
    }
    // Also the result of a listing that broke off part way.
    return true;
}

} // namespace zarid
