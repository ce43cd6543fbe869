#pragma once
// Puts an export's bytes at the path the user chose. A new file goes in
// through a temporary file beside it and a move that never replaces: a file
// that appeared at the path after the user answered the dialog survives and
// the write fails with "file exists". Only a replace the user confirmed
// overwrites, atomically. Every failure leaves what stood at the path as it
// was and no temporary file behind.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zarid::ExportFileWriter {

std::error_code write(const std::filesystem::path& destination, const std::vector<std::uint8_t>& bytes,
                      bool replaceConfirmed);

} // namespace zarid::ExportFileWriter
