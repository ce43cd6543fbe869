#pragma once
// A photo's pixel size as displayed (width and height exchanged for EXIF
// orientations 5 to 8), read from the file's properties without decoding
// pixels. None when the file cannot be opened or has no positive size.
#include <filesystem>
#include <optional>

#include "core/Geometry.hpp"

namespace zarid {

std::optional<Size> displayPixelSize(const std::filesystem::path& file);

// Display width ÷ height, for the gallery's layout.
std::optional<double> displayAspectRatio(const std::filesystem::path& file);

} // namespace zarid
