#pragma once
// Display aspect ratios of video files through FFmpeg: the first video
// track's coded size turned by its display matrix.
#include <filesystem>
#include <optional>

namespace zarid {

// |width' / height'| of the first video track after the display matrix's
// linear part; none without a video track or with a zero size. Open and read
// failures are logged ("Failed to read video aspect for …").
std::optional<double> videoAspectRatio(const std::filesystem::path& file);

// How many videos are probed at once: about the number of cores.
unsigned defaultVideoProbeConcurrency();

} // namespace zarid
