#include "core/FileStamp.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace zarid {

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, const FileStamp& file,
                                              const std::filesystem::path& hint) {
    if (!hint.empty())
        if (const auto at = fileStamp(hint); at && *at == file) return hint;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::filesystem::path> found;
    while (const dirent* entry = ::readdir(dir)) {
        // The listing's inode numbers are the folder's own; a mount point
        // shows another, so the candidate is checked with lstat.
        if (static_cast<std::uint64_t>(entry->d_ino) != file.inode) continue;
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

} // namespace zarid
