#include "backend/services/RecipePhotoEncoder.hpp"

#include <algorithm>

#include "library/ThumbnailDecoding.hpp"

namespace zarid::RecipePhotoEncoder {

const char* Error::what() const noexcept {
    switch (kind) {
    case Case::unreadableSource:
        return "Couldn't read the image file \u2014 it may be corrupted or in an unsupported format.";
    case Case::thumbnailFailed: return "Couldn't resize the image for upload.";
    case Case::contextFailed: return "Couldn't prepare the image for upload (system resources).";
    case Case::encodeFailed: return "Couldn't encode the image as JPEG.";
    }
    return "";
}

double qualityForLongSide(int longSide) { return longSide > kMaxLongSide ? 0.85 : 0.92; }

QByteArray encode(std::string_view jpegBytes) {
    const auto info = readJpegInfo(jpegBytes);
    if (!info || info->width <= 0 || info->height <= 0) throw Error(Error::Case::unreadableSource);
    const double quality = qualityForLongSide(std::max(info->width, info->height));
    // Never the full-size photo in memory: one decode at a reduced DCT scale,
    // then the area resize to the upload size.
    const auto image = decodeJpegFittedLongSide(jpegBytes, kMaxLongSide);
    if (!image || image->empty()) throw Error(Error::Case::thumbnailFailed);
    // The encoder writes the pixels only: no EXIF, ICC or other segment of
    // the source reaches the upload.
    const std::string bytes = encodeThumbnailJpeg(*image, static_cast<int>(quality * 100 + 0.5));
    if (bytes.empty()) throw Error(Error::Case::encodeFailed);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray encodeFile(const std::filesystem::path& file) {
    const auto bytes = readWholeFile(file);
    if (!bytes) throw Error(Error::Case::unreadableSource);
    return encode(*bytes);
}

} // namespace zarid::RecipePhotoEncoder
