#pragma once
// The decode step behind the thumbnail cache: picks the decoder by the file's
// media kind (JPEG, HEIC, RAW and video in the domain decoders; PNG, TIFF and
// unknown extensions through Qt's image readers) and answers a QImage in sRGB
// of the tier's size on the longest side, orientation applied.
#include "library/ThumbnailImage.hpp"
#include "library/ThumbnailTier.hpp"

#include <QImage>

#include <atomic>
#include <filesystem>
#include <optional>

namespace zarid {

// Domain pixels as a QImage (RGBA8888, or RGBX8888 when opaque), without a copy.
QImage toQImage(ThumbnailImage image);
// A QImage as domain pixels (RGBA, not premultiplied).
ThumbnailImage fromQImage(const QImage& image);

// A thumbnail of an image file (not video): none when the file is not
// available locally, cannot be read or decodes to nothing.
QImage decodeThumbnail(const std::filesystem::path& file, int pixelSize);
// A video's poster frame.
QImage videoPoster(const std::filesystem::path& file, int pixelSize);
// PNG, TIFF and other formats through Qt's image readers.
QImage decodeWithImageReader(const std::filesystem::path& file, int pixelSize);

// The decode step of one load: nothing when the flag is set before or after
// decoding (a decoded image is then dropped).
QImage decodeTier(const std::filesystem::path& file, ThumbnailTier tier, const std::atomic<bool>& cancelled);

} // namespace zarid
