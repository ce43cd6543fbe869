/*
 * Hands the export's bytes to the file helpers as a character view, without copying them, and
 * picks atomic replacement or new-file creation by `replaceConfirmed`.
 */
#include "templates/ExportFileWriter.hpp"

#include <string_view>

#include "core/FileOps.hpp"

namespace zarid::ExportFileWriter {

std::error_code write(const std::filesystem::path& destination, const std::vector<std::uint8_t>& bytes,
                      bool replaceConfirmed) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (replaceConfirmed) return fileops::atomicWrite(destination, data);
    return fileops::writeNew(destination, data);
}

} // namespace zarid::ExportFileWriter
