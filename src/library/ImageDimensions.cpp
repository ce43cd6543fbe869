/*
 * Turns the stored size in a JPEG's header into the displayed one; other kinds return before any
 * header is read.
 */
#include "library/ImageDimensions.hpp"

#include "library/JpegHeader.hpp"
#include "library/MediaKind.hpp"

namespace zarid {

std::optional<Size> displayPixelSize(const std::filesystem::path& file) {
    if (mediaKindOf(file) != MediaKind::jpeg) return std::nullopt;
    const auto header = JpegHeader::read(file);
    if (!header) return std::nullopt;
    const auto w = static_cast<double>(header->width);
    const auto h = static_cast<double>(header->height);
    // A 6000 × 4000 photo with orientation 6 is shown turned, as 4000 × 6000.
    if (header->orientation >= 5 && header->orientation <= 8) return Size{h, w};
    return Size{w, h};
}

} // namespace zarid
