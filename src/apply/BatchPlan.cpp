#include "apply/BatchPlan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>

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

std::vector<PlannedPhoto> plan(const fs::path& folder, const std::vector<std::string>& names,
                               const PendingEditMap& edits) {
    std::vector<PlannedPhoto> planned;
    planned.reserve(names.size());
    for (const auto& name : names) {
        const auto edit = edits.find(name);
        if (edit == edits.end()) continue;
        std::optional<FileStamp> file;
        if (isBatchFileName(name)) file = fileStamp(folder / name);
        planned.push_back({name, file, edit->second});
    }
    return planned;
}

bool holdsWrite(const BatchProgressLog::Entry& entry, const std::string& name, const std::optional<FileStamp>& now) {
    if (!entry.success) return false;
    if (!entry.result || !now) return entry.filename == name;
    return *now == *entry.result;
}

Resumption workList(const std::vector<PlannedPhoto>& planned, const std::vector<BatchProgressLog::Entry>& logged) {
    Resumption result;
    result.work.reserve(planned.size());
    for (const auto& photo : planned) {
        const BatchProgressLog::Entry* last = nullptr; // the photo's last line
        for (const auto& entry : logged) {
            const bool about = entry.photo ? photo.file && (entry.success ? holdsWrite(entry, photo.name, photo.file)
                                                                          : *entry.photo == *photo.file)
                                           : entry.filename == photo.name;
            if (about) last = &entry;
        }
        if (!last) {
            result.work.push_back(photo);
        } else if (!last->success) {
            result.failedBefore.emplace_back(photo.name, last->errorDescription.value_or(std::string()));
        }
    }
    return result;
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

namespace {

// A name's last line of an earlier version decides its outcome (a success
// whose install failed may be followed by a failure).
std::map<std::string, bool> lastOldOutcomes(const std::vector<BatchProgressLog::Entry>& logged) {
    std::map<std::string, bool> last;
    for (const auto& entry : logged)
        if (!entry.photo) last[entry.filename] = entry.success;
    return last;
}

} // namespace

std::vector<std::string> editsToClear(const fs::path& folder, const PendingEditMap& current,
                                      const std::vector<BatchProgressLog::Entry>& logged,
                                      const PendingEditMap& rendered) {
    const auto oldOutcomes = lastOldOutcomes(logged);
    std::vector<std::string> names;
    for (const auto& item : current) {
        const std::string& name = item.first;
        const PendingEdit& edit = item.second;
        if (!isBatchFileName(name)) continue;
        const auto now = fileStamp(folder / name);
        const bool holds = std::any_of(logged.begin(), logged.end(), [&](const BatchProgressLog::Entry& entry) {
            if (!entry.success) return false;
            if (entry.photo) {
                return entry.editModified && *entry.editModified == edit.lastModified && holdsWrite(entry, name, now);
            }
            if (entry.filename != name) return false;
            const auto outcome = oldOutcomes.find(name);
            const auto then = rendered.find(name);
            return outcome != oldOutcomes.end() && outcome->second && then != rendered.end() &&
                   then->second.lastModified == edit.lastModified;
        });
        if (holds) names.push_back(name);
    }
    return names;
}

std::vector<std::string> writtenNames(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged) {
    const auto oldOutcomes = lastOldOutcomes(logged);
    std::set<std::string> names;
    for (const auto& entry : logged) {
        if (!entry.success) continue;
        if (!entry.photo) {
            if (oldOutcomes.at(entry.filename) && isBatchFileName(entry.filename) && fileStamp(folder / entry.filename))
                names.insert(entry.filename);
            continue;
        }
        if (!entry.result) continue;
        const fs::path hint = isBatchFileName(entry.filename) ? folder / entry.filename : fs::path();
        const auto found = findFile(folder, *entry.result, hint);
        if (!found) continue;
        if (const auto now = fileStamp(*found); now && holdsWrite(entry, found->filename().string(), now))
            names.insert(found->filename().string());
    }
    return {names.begin(), names.end()};
}

} // namespace BatchPlan

} // namespace zarid
