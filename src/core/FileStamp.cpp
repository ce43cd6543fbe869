/*
 * Identifies files by what lstat reports and by what they contain. A stamp is read without opening
 * the file; findFile compares stamps, first at the hinted path and then across one listing of a
 * folder. The fingerprint is separate: it reads the whole content and uses neither stamps nor
 * names. Failures come back as nullopt and errno is not passed on.
 */
#include "core/FileStamp.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace zarid {

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined into one count, so 1 s and 500 ns become 1,000,000,500.
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, const FileStamp& file,
                                              const std::filesystem::path& hint) {
    // A matching hint is returned exactly as passed, before `folder` is opened.
    if (!hint.empty())
        if (const auto at = fileStamp(hint); at && *at == file) return hint;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::filesystem::path> found;
    while (const dirent* entry = ::readdir(dir)) {
        // The listing's inode numbers are the folder's own; a mount point
        // shows another, so the candidate is checked with lstat.
        if (static_cast<std::uint64_t>(entry->d_ino) != file.inode) continue;
        // These two name the folder itself and its parent, so a stamp of either would otherwise
        // come back as "folder/.".
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::filesystem::path candidate = folder / entry->d_name;
        if (const auto at = fileStamp(candidate); at && *at == file) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> fileFingerprint(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last component is a link, in keeping with lstat
    // above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The state frees itself on each return, but `fd` does not: a return added before the final
    // close must close it.
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
        ::close(fd);
        return std::nullopt;
    }
    constexpr std::size_t kChunk = 1 << 20;
    // Allocated once per thread and reused by later calls, so threads can fingerprint at once
    // without sharing it.
    thread_local std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        // A read interrupted by a signal is repeated; another error drops the hash, since a
        // partial one would pass for a shorter file's.
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        XXH3_128bits_update(state.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    // The canonical form has a fixed byte order, so the text does not depend on the machine's.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state.get()));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const unsigned char byte : canonical.digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

} // namespace zarid
