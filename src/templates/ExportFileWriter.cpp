#include "templates/ExportFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/FileOps.hpp"

namespace zarid::ExportFileWriter {

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }
} // namespace

std::error_code write(const std::filesystem::path& destination, const std::vector<std::uint8_t>& bytes,
                      bool replaceConfirmed) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (replaceConfirmed) return fileops::atomicWrite(destination, data);

    const std::filesystem::path dir =
        destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
    std::string pattern = (dir / ("." + destination.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return lastError();
    const std::filesystem::path temp = pattern;
    const auto abandon = [&](std::error_code ec) {
        ::unlink(temp.c_str());
        return ec;
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || !fileops::writeAll(fd, data) || ::fsync(fd) != 0) {
        const auto ec = lastError();
        ::close(fd);
        return abandon(ec ? ec : std::make_error_code(std::errc::io_error));
    }
    if (::close(fd) != 0) return abandon(lastError());
    if (const auto ec = fileops::moveNoReplace(temp, destination)) return abandon(ec);
    return {};
}

} // namespace zarid::ExportFileWriter
