#include "apply/BatchPlan.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace zarid {

bool isBatchFileName(std::string_view name) { return isAcceptableFileNameKey(name) && name.front() != '.'; }

namespace BatchPlan {

std::vector<std::string> sortedNames(const PendingEditMap& edits) {
    std::vector<std::string> names;
    names.reserve(edits.size());
    for (const auto& [name, edit] : edits) names.push_back(name);
    // Byte order of UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> workList(const std::vector<std::string>& sorted, const std::set<std::string>& logged) {
    std::vector<std::string> work;
    work.reserve(sorted.size());
    for (const auto& name : sorted)
        if (!logged.count(name)) work.push_back(name);
    return work;
}

std::int64_t requiredBytes(const fs::path& folder, const std::vector<std::string>& names) {
    std::int64_t sum = 0;
    for (const auto& name : names) {
        if (!isBatchFileName(name)) continue;
        struct stat st {};
        if (::stat((folder / name).c_str(), &st) == 0 && st.st_size > 0) sum += static_cast<std::int64_t>(st.st_size);
    }
    return static_cast<std::int64_t>(static_cast<double>(sum) * 1.2);
}

namespace {

fs::path normalised(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // "/a/b/" normalises to "/a/b/" with an empty last component.
    if (!n.empty() && n.filename().empty() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

} // namespace

bool samePath(const fs::path& a, const fs::path& b) { return normalised(a) == normalised(b); }

bool isExportTargetAllowed(const fs::path& source, const fs::path& target) {
    if (source.empty() || target.empty()) return false;
    const fs::path t = normalised(target);
    const std::string name = t.filename().string();
    if (!isBatchFileName(name)) return false;
    // The raw text must not climb out and back in ("edited/../edited").
    for (const auto& part : target.relative_path())
        if (part == "..") return false;
    if (!samePath(t.parent_path(), source)) return false;
    struct stat st {};
    if (::lstat(t.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    return true;
}

std::vector<std::string> editsToClear(const std::vector<std::string>& successes, const PendingEditMap& current,
                                      const PendingEditMap& rendered) {
    std::vector<std::string> names;
    for (const auto& name : successes) {
        const auto now = current.find(name);
        if (now == current.end()) continue;
        const auto then = rendered.find(name);
        if (then == rendered.end() || then->second.lastModified != now->second.lastModified) continue;
        names.push_back(name);
    }
    return names;
}

} // namespace BatchPlan

} // namespace zarid
