#include "library/SidecarFile.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileOps.hpp"
#include "library/FolderCovering.hpp"

namespace zarid::SidecarFile {

namespace {

// Reads the whole file; nullopt when it cannot be opened or read.
std::optional<std::string> readAll(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    }
    try {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            error = "read error";
            return std::nullopt;
        }
        return bytes;
    } catch (const std::exception& e) {
        // The stream throws on a read error (a folder in the file's place).
        error = e.what();
        return std::nullopt;
    }
}

constexpr int kLastAsideNumber = 9999;

// A batch record names its folders by path, and a folder renamed or moved
// while it was not open (with another folder open, or by another program)
// takes its sidecar along unchanged. The record belongs to the folder it is
// read from: it is taken to that folder, and an export folder inside it moves
// with it, so a waiting export resumes into the folder it started.
void followFolder(BatchState& batch, const fs::path& folder) {
    const fs::path was = canonicalFolder(batch.sourceFolder);
    const fs::path now = canonicalFolder(folder);
    if (was.native() == now.native()) return;
    if (batch.mode.isExport()) {
        if (auto moved = rerootPath(canonicalFolder(batch.mode.targetFolder), was, now)) batch.mode.targetFolder = *moved;
    }
    batch.sourceFolder = now;
}

} // namespace

fs::path location(const fs::path& folder) { return folder / kFileName; }

std::int64_t hashBytes(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    if (h == 0) h = 1;
    return static_cast<std::int64_t>(h);
}

ReadResult read(const fs::path& folder) {
    ReadResult result;
    const fs::path file = location(folder);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return result; // absent
    std::string error;
    auto bytes = readAll(file, error);
    if (!bytes) {
        result.status = ReadResult::Status::unreadable;
        result.error = error;
        return result;
    }
    try {
        result.metadata = decodeDirectoryMetadata(*bytes);
        if (result.metadata.batchInProgress) followFolder(*result.metadata.batchInProgress, folder);
        result.hash = hashBytes(*bytes);
        result.bytes = std::move(*bytes);
        result.status = ReadResult::Status::loaded;
    } catch (const std::exception& e) {
        result = {};
        result.status = ReadResult::Status::unreadable;
        result.error = e.what();
    }
    return result;
}

Stamp stamp(const fs::path& folder) {
    Stamp s;
    struct stat st {};
    if (::stat(location(folder).c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

std::error_code write(const fs::path& folder, std::string_view bytes) {
    return fileops::atomicWrite(location(folder), bytes);
}

std::error_code remove(const fs::path& folder) {
    if (::unlink(location(folder).c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
    return {};
}

std::optional<fs::path> moveAside(const fs::path& folder, std::error_code& error) {
    error.clear();
    const fs::path file = location(folder);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    const std::string base = std::string(kFileName) + kUnreadableSuffix;
    for (int n = 1; n <= kLastAsideNumber; ++n) {
        const fs::path target = folder / (n == 1 ? base : base + "." + std::to_string(n));
        const auto ec = fileops::moveNoReplace(file, target);
        if (!ec) return target;
        if (ec != std::errc::file_exists) {
            error = ec;
            return std::nullopt;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

} // namespace zarid::SidecarFile
