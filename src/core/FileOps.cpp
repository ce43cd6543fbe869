#include "core/FileOps.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace zarid::fileops {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::atomic<TemporaryNamedHook> temporaryNamedHook{nullptr};

void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int renameNoReplace(const char* from, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// The start of the name of a temporary file beside the file `name`:
// ".NAME.tmp-", followed by at most ten digits. A name too long for that to
// stay within the file-system limit is cut, at a character boundary of its
// UTF-8, so that the whole temporary name fits.
constexpr std::size_t kLongestTemporarySuffix = 10; // the digits of a 32-bit number; mkstemp's six X
constexpr std::string_view kTemporaryMark = ".tmp-";

std::string temporaryPrefix(std::string name) {
    constexpr std::size_t kRoom = NAME_MAX - 1 - kTemporaryMark.size() - kLongestTemporarySuffix;
    if (name.size() > kRoom) {
        std::size_t cut = kRoom;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + std::string(kTemporaryMark);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::error_code atomicWrite(const fs::path& destination, std::string_view data) {
    return atomicWrite(destination, [&](int fd) { return writeAll(fd, data); });
}

namespace {

// Writes a temporary file beside `destination` and gives it the destination's
// name: over an existing file when `replace`, else never over one (a new
// file gets `newMode`, or 0666 less the umask when negative).
std::error_code placeAtomically(const fs::path& destination, const std::function<bool(int fd)>& writer, bool replace,
                                bool sync, int newMode = -1) {
    const fs::path dir = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    const std::string prefix = temporaryPrefix(destination.filename().string());

    // Keep the destination's permission bits, else the usual 0666 & ~umask.
    struct stat st {};
    mode_t mode;
    bool replacing = false;
    if (!replace && newMode >= 0) {
        mode = static_cast<mode_t>(newMode) & 07777;
    } else if (replace && ::stat(destination.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        replacing = true;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // Write into an unnamed file in the destination's folder where the file
    // system allows it: a process killed while writing then leaves nothing
    // behind. Once complete, a new file takes the destination's name at once;
    // one that replaces a file gets a temporary name just before the rename
    // (which removeStaleTemporaries clears after a kill in between).
    // Elsewhere a named temporary file is used from the start.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    fs::path temp;
    if (!unnamed) {
        std::string pattern = (dir / (prefix + "XXXXXX")).string();
        fd = ::mkstemp(pattern.data());
        if (fd < 0) return lastError();
        temp = pattern;
    }
    // The writer holds a lock on its file for as long as it lives with a
    // temporary name; a temporary nobody holds was left by a writer that died
    // (removeStaleTemporaries). A second descriptor keeps the lock while `fd`
    // is closed before the rename, where closing reports a failed write.
    const int held = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    const auto release = [&] {
        if (held >= 0) ::close(held);
    };

    const auto abandon = [&](std::error_code ec) {
        ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        release();
        return ec;
    };

    if (::fchmod(fd, mode) != 0) return abandon(lastError());

    bool ok = false;
    errno = 0;
    try {
        ok = writer(fd);
    } catch (...) {
        ok = false;
    }
    if (!ok) return abandon(errno ? lastError() : std::make_error_code(std::errc::io_error));
    if (sync && ::fsync(fd) != 0) return abandon(lastError());

    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (!replacing) {
            // A link never replaces an entry: a new file takes its name atomically.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                release();
                if (::close(fd) != 0) {
                    const auto ec = lastError();
                    ::unlink(destination.c_str());
                    return ec;
                }
                if (sync) syncDirectory(dir);
                return {};
            }
            if (errno != EEXIST) return abandon(lastError());
            if (!replace) return abandon(std::make_error_code(std::errc::file_exists));
        }
        std::random_device random;
        for (int attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
            const fs::path candidate = dir / (prefix + std::to_string(random()));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp = candidate;
            } else if (errno != EEXIST) {
                return abandon(lastError());
            }
        }
        if (temp.empty()) return abandon(std::make_error_code(std::errc::file_exists));
    }

    if (::close(fd) != 0) {
        const auto ec = lastError();
        ::unlink(temp.c_str());
        release();
        return ec;
    }
    if (const auto hook = temporaryNamedHook.load()) hook(temp, destination);
    if (!replace) {
        if (const auto ec = moveNoReplace(temp, destination)) {
            ::unlink(temp.c_str());
            release();
            return ec;
        }
    } else if (::rename(temp.c_str(), destination.c_str()) != 0) {
        const auto ec = lastError();
        ::unlink(temp.c_str());
        release();
        return ec;
    }
    release();
    if (sync) syncDirectory(dir);
    return {};
}

} // namespace

void setTemporaryNamedHookForTesting(TemporaryNamedHook hook) { temporaryNamedHook = hook; }

std::error_code atomicWrite(const fs::path& destination, const std::function<bool(int fd)>& writer) {
    return placeAtomically(destination, writer, true, true);
}

std::error_code atomicWriteUnsynced(const fs::path& destination, const std::function<bool(int fd)>& writer) {
    return placeAtomically(destination, writer, true, false);
}

std::error_code writeNew(const fs::path& destination, std::string_view data, int mode) {
    return writeNew(destination, [&](int fd) { return writeAll(fd, data); }, mode);
}

std::error_code writeNew(const fs::path& destination, const std::function<bool(int fd)>& writer, int mode) {
    return placeAtomically(destination, writer, false, true, mode);
}

std::error_code writeNewUnsynced(const fs::path& destination, std::string_view data, int mode) {
    return placeAtomically(destination, [&](int fd) { return writeAll(fd, data); }, false, false, mode);
}

namespace {

// The whole file into `out`, sized from fstat so that it is read in one go
// without growing (a file that grows or shrinks meanwhile is still read to
// its end).
template <class Buffer>
std::error_code readWhole(const fs::path& file, Buffer& out) {
    out.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.resize(static_cast<size_t>(st.st_size));
    size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(std::max<size_t>(out.size() * 2, size_t(1) << 16));
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto ec = lastError();
            ::close(fd);
            out.clear();
            return ec;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return {};
}

} // namespace

std::size_t removeStaleTemporaries(const fs::path& folder, const std::vector<std::string>& names) {
    std::set<std::string> prefixes;
    for (const auto& name : names) prefixes.insert(temporaryPrefix(name));
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        const auto mark = entry.rfind(kTemporaryMark);
        if (mark == std::string::npos) continue;
        const std::string_view suffix = std::string_view(entry).substr(mark + kTemporaryMark.size());
        const bool temporary =
            !suffix.empty() && suffix.size() <= kLongestTemporarySuffix &&
            std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (!temporary || !prefixes.count(entry.substr(0, mark + kTemporaryMark.size()))) continue;
        // A writer that is alive holds its temporary locked until the rename.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {}, now {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(it->path().c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
        if (stale && ::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    if (removed > 0) syncDirectory(folder);
    return removed;
}

std::error_code readFile(const fs::path& file, std::string& out) { return readWhole(file, out); }

std::error_code readFile(const fs::path& file, std::vector<std::uint8_t>& out) { return readWhole(file, out); }

std::error_code syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    const bool ok = ::fsync(fd) == 0;
    const auto ec = ok ? std::error_code{} : lastError();
    ::close(fd);
    if (ok) syncDirectory(file.parent_path());
    return ec;
}

std::error_code moveNoReplace(const fs::path& from, const fs::path& to) {
    if (renameNoReplace(from.c_str(), to.c_str()) == 0) return {};
    const int err = errno;
    if (err == EEXIST) {
        // On a case-insensitive file system a case-only rename finds its own
        // file under the new name; that is no replacement.
        if (sameFile(from, to) && from.filename() != to.filename()) {
            if (::rename(from.c_str(), to.c_str()) == 0) return {};
            return lastError();
        }
        return std::make_error_code(std::errc::file_exists);
    }
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return {err, std::generic_category()};

    // The file system refuses the flag. A hard link fails atomically when the
    // name exists; for folders (no hard links) check, then rename.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return lastError();
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                const auto ec = lastError();
                ::unlink(to.c_str());
                return ec;
            }
            return {};
        }
        if (errno == EEXIST) {
            if (sameFile(from, to) && from.filename() != to.filename())
                return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
            return std::make_error_code(std::errc::file_exists);
        }
        if (errno == EXDEV) return lastError();
        // File systems without hard links (FAT, some FUSE): fall through.
    }
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) {
        if (sameFile(from, to) && from.filename() != to.filename())
            return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
        return std::make_error_code(std::errc::file_exists);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code copyFileNoReplace(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const auto ec = S_ISREG(st.st_mode) ? lastError() : std::make_error_code(std::errc::invalid_argument);
        ::close(in);
        return ec;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const auto ec = lastError();
        ::close(in);
        return ec;
    }
    const auto failWith = [&](std::error_code ec) {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        return ec;
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(lastError());
        }
        if (n == 0) break;
        if (!writeAll(out, std::string_view(buffer, static_cast<size_t>(n)))) return failWith(lastError());
    }
    if (::fchmod(out, st.st_mode & 07777) != 0) return failWith(lastError());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0) return failWith(lastError());
    if (::fsync(out) != 0) return failWith(lastError());
    ::close(in);
    if (::close(out) != 0) {
        const auto ec = lastError();
        ::unlink(to.c_str());
        return ec;
    }
    syncDirectory(to.parent_path());
    return {};
}

std::error_code moveAcrossDevices(const fs::path& from, const fs::path& to) {
    auto ec = moveNoReplace(from, to);
    if (ec != std::errc::cross_device_link) return ec;
    ec = copyFileNoReplace(from, to);
    if (ec) return ec;
    if (::unlink(from.c_str()) != 0) {
        const auto removeError = lastError();
        ::unlink(to.c_str()); // keep exactly one copy
        return removeError;
    }
    syncDirectory(from.parent_path());
    return {};
}

} // namespace zarid::fileops
