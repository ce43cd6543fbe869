#include "apply/BatchStaging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <map>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

#include "apply/BatchPlan.hpp"
#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "library/SidecarFile.hpp"

namespace zarid::BatchStaging {

namespace {

constexpr const char* kBatchStagingLog = "BatchApplyRunner";
constexpr std::size_t kMaxComponentBytes = 255;

std::error_code lastError() { return {errno, std::generic_category()}; }

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool isRegularFile(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

fs::path stagedPath(const fs::path& folder, const std::string& name) {
    std::string staged(kPrefix);
    if (staged.size() + name.size() <= kMaxComponentBytes) {
        staged += name;
    } else {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(SidecarFile::hashBytes(name)));
        staged += hex;
    }
    return folder / staged;
}

bool isStagedName(std::string_view fileName) {
    return fileName.size() > kPrefix.size() && fileName.substr(0, kPrefix.size()) == kPrefix;
}

std::error_code seal(const fs::path& staged, const fs::path& photo) {
    struct stat st {};
    if (::stat(photo.c_str(), &st) != 0) return lastError();
    const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return lastError();
    std::error_code ec;
    if (::fchmod(fd, st.st_mode & 07777) != 0 || ::fsync(fd) != 0) ec = lastError();
    ::close(fd);
    return ec;
}

std::error_code install(const fs::path& folder, const std::string& name) {
    if (!isBatchFileName(name)) return std::make_error_code(std::errc::invalid_argument);
    const fs::path staged = stagedPath(folder, name);
    if (!isRegularFile(staged)) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (::rename(staged.c_str(), (folder / name).c_str()) != 0) return lastError();
    syncFolder(folder);
    return {};
}

namespace {

int exchange(const fs::path& a, const fs::path& b) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

// Held exclusively by a swap from its first exchange until the folder is
// settled again, and shared by lookups. One for all folders: a swap lasts
// a few system calls.
std::shared_mutex& swapLock() {
    static std::shared_mutex lock;
    return lock;
}

// How many swaps were undone at each photo path (guarded by swapLock; few:
// a swap is undone only where another program put a file under a name).
std::map<std::string, std::uint64_t>& undoneSwapCounts() {
    static std::map<std::string, std::uint64_t> counts;
    return counts;
}

std::string swapKey(const fs::path& photo) { return photo.lexically_normal().string(); }

std::function<void(SwapMoment)>& swapHook() {
    static std::function<void(SwapMoment)> hook;
    return hook;
}

// Whether the edit pending under one of `names` (where the photo is now,
// then the name its line has) is the version `modified`.
bool pendingAsLogged(const PendingEditMap& edits, std::initializer_list<std::string> names, const Date& modified) {
    for (const auto& name : names)
        if (const auto it = edits.find(name); it != edits.end()) return it->second.lastModified == modified;
    return false;
}

} // namespace

SettledLookups::SettledLookups() : lock_(swapLock(), std::try_to_lock) {
    if (lock_.owns_lock()) return;
    if (const auto& hook = swapHook()) hook(SwapMoment::lookupWaits);
    lock_.lock();
}

std::uint64_t SettledLookups::undoneSwaps(const fs::path& photo) const {
    const auto& counts = undoneSwapCounts();
    const auto it = counts.find(swapKey(photo));
    return it == counts.end() ? 0 : it->second;
}

void setSwapHookForTesting(std::function<void(SwapMoment)> hook) { swapHook() = std::move(hook); }

std::error_code installOver(const fs::path& staged, const fs::path& photo, const FileStamp& expected) {
    if (!isRegularFile(staged)) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::unique_lock swapping(swapLock());
    if (exchange(staged, photo) == 0) {
        // The staged name now holds what was at the photo's name.
        if (const auto& hook = swapHook()) hook(SwapMoment::swappedOut);
        const auto out = fileStamp(staged);
        if (!out || !(*out == expected)) {
            if (exchange(staged, photo) != 0) {
                // Cannot happen short of a vanished folder; the render keeps
                // the other file's name and that file the staged name.
                log::error(kBatchStagingLog, "could not swap back a file that took a photo's name: " + lastError().message());
            }
            ++undoneSwapCounts()[swapKey(photo)];
            return std::make_error_code(std::errc::file_exists);
        }
        if (::unlink(staged.c_str()) != 0) log::error(kBatchStagingLog, "could not remove a replaced photo: " + lastError().message());
        swapping.unlock();
        syncFolder(photo.parent_path());
        return {};
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return {err, std::generic_category()};
    const auto now = fileStamp(photo);
    if (!now) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (!(*now == expected)) return std::make_error_code(std::errc::file_exists);
    if (::rename(staged.c_str(), photo.c_str()) != 0) return lastError();
    swapping.unlock();
    syncFolder(photo.parent_path());
    return {};
}

std::error_code publish(const fs::path& staged, const fs::path& destination) {
    if (::rename(staged.c_str(), destination.c_str()) != 0) return lastError();
    syncFolder(destination.parent_path());
    return {};
}

std::vector<std::string> stagedFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isStagedName(name)) names.push_back(name);
    }
    return names;
}

Recovery recover(const fs::path& folder, const std::vector<BatchProgressLog::Entry>& logged, const PendingEditMap& edits) {
    Recovery result;
    // Lines of earlier versions: a name whose last line is a success.
    std::map<std::string, bool> oldOutcomes;
    for (const auto& entry : logged)
        if (!entry.photo) oldOutcomes[entry.filename] = entry.success;
    std::set<std::string> tried;
    std::set<std::string> keep; // renders that may still be installed later
    for (const auto& entry : logged) {
        const std::string& name = entry.filename;
        // Names come from the log, a file anyone may edit: only plain names become paths.
        if (!entry.success || !isBatchFileName(name)) continue;
        fs::path staged = stagedPath(folder, name);
        std::error_code ec;
        fs::path photo = folder / name;
        if (!entry.photo) {
            if (!tried.insert(name).second || !isRegularFile(staged) || !oldOutcomes[name]) continue;
            ec = install(folder, name);
        } else {
            // Only the render this line wrote (a staged file named after the
            // name the run planned, which may not be the name it read), and
            // only over its own photo.
            if (!entry.result) continue;
            const auto render = findFile(folder, *entry.result, staged);
            if (!render || !isStagedName(render->filename().string()) || !isRegularFile(*render)) continue;
            staged = *render;
            const auto found = findFile(folder, *entry.photo, photo);
            if (!found) {
                log::error(kBatchStagingLog, "the photo of a staged render is gone: the render is dropped");
                result.failed.push_back(name);
                continue;
            }
            photo = *found;
            // Rendered with the edit the line names: still the one the user wants?
            if (entry.editModified && !pendingAsLogged(edits, {photo.filename().string(), name}, *entry.editModified)) {
                log::info(kBatchStagingLog, "the edit of a staged render changed since it was made: the render is dropped");
                continue;
            }
            ec = installOver(staged, photo, *entry.photo);
        }
        if (ec) {
            log::error(kBatchStagingLog, "could not install the staged file of " + log::priv(name) + ": " + ec.message());
            result.failed.push_back(name);
            keep.insert(staged.filename().string());
        } else {
            log::info(kBatchStagingLog, "installed the staged file of " + log::priv(name) + " left by an interrupted apply");
            result.installed.push_back(photo.filename().string());
        }
    }
    for (const auto& staged : stagedFiles(folder)) {
        if (keep.count(staged)) continue;
        std::error_code ec;
        if (fs::remove(folder / staged, ec)) {
            ++result.removed;
        } else if (ec) {
            log::error(kBatchStagingLog, "could not remove a staged file: " + ec.message());
        }
    }
    if (result.removed > 0) syncFolder(folder);
    return result;
}

std::size_t removeStaleTemporaries(const fs::path& source, const fs::path& destination, bool overwrite,
                                   const std::vector<std::string>& names) {
    std::vector<std::string> written;
    written.reserve(names.size());
    for (const auto& name : names) {
        if (!isBatchFileName(name)) continue;
        written.push_back(overwrite ? stagedPath(source, name).filename().string() : name);
    }
    const std::size_t removed = fileops::removeStaleTemporaries(overwrite ? source : destination, written);
    if (removed > 0) log::info(kBatchStagingLog, "removed " + std::to_string(removed) + " temporary files of an interrupted apply");
    return removed;
}

std::size_t removeAll(const fs::path& folder) {
    std::size_t removed = 0;
    for (const auto& staged : stagedFiles(folder)) {
        std::error_code ec;
        if (fs::remove(folder / staged, ec)) ++removed;
    }
    if (removed > 0) syncFolder(folder);
    return removed;
}

} // namespace zarid::BatchStaging
