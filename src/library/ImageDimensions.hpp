#pragma once
// A photo's pixel size as displayed (width and height exchanged for EXIF
// orientations 5 to 8), read from the file's frame header without decoding
// pixels. Only JPEG photos are read, the one kind that can be edited; none
// for other kinds and for files that cannot be read or have no positive size.
#include <filesystem>
#include <optional>

#include "core/Geometry.hpp"

namespace zarid {

std::optional<Size> displayPixelSize(const std::filesystem::path& file);

} // namespace zarid
