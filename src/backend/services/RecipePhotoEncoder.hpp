#pragma once
// An accepted recipe photo as the JPEG that is uploaded: at most 2000 pixels
// on the long side (decoded at a reduced DCT scale, then area-resized), the
// camera's orientation applied to the pixels, colours in sRGB, no metadata
// (no EXIF, GPS, maker note or orientation tag). Quality 0.85 for photos
// above 2000 pixels on the long side, else 0.92. Stateless; any thread.
#include <QByteArray>

#include <exception>
#include <filesystem>
#include <string_view>

namespace zarid::RecipePhotoEncoder {

struct Error : std::exception {
    enum class Case { unreadableSource, thumbnailFailed, contextFailed, encodeFailed };
    Case kind;
    explicit Error(Case c) : kind(c) {}
    const char* what() const noexcept override;
};

constexpr int kMaxLongSide = 2000;
// The quality (0..1) for a photo of this long side; 0 when it is unknown.
double qualityForLongSide(int longSide);

// Throws Error: unreadableSource when the bytes are not a readable JPEG.
QByteArray encode(std::string_view jpegBytes);
// Reads the file first; unreadableSource when it cannot be read.
QByteArray encodeFile(const std::filesystem::path& file);

} // namespace zarid::RecipePhotoEncoder
