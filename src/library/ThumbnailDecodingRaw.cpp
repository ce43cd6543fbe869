// RAW thumbnails through libraw: the embedded JPEG preview when its longest
// side reaches the target size, else a half-size decode of the sensor data.
#include "library/ThumbnailDecoding.hpp"

#include "core/Log.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zarid {

namespace {

// libraw's flip code as an EXIF orientation.
int orientationFromFlip(int flip)
{
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

} // namespace

std::optional<ThumbnailImage> decodeRawThumbnail(const std::filesystem::path& file, int pixelSize)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS) {
        log::error("ThumbnailCache", "Failed to create image source for " + log::priv(file.filename().string()));
        return std::nullopt;
    }
    const int orientation = orientationFromFlip(raw->imgdata.sizes.flip);

    if (raw->unpack_thumb() == LIBRAW_SUCCESS && raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG
        && raw->imgdata.thumbnail.thumb && raw->imgdata.thumbnail.tlength > 0) {
        const std::string_view jpeg(raw->imgdata.thumbnail.thumb, raw->imgdata.thumbnail.tlength);
        if (const auto info = readJpegInfo(jpeg); info && std::max(info->width, info->height) >= pixelSize) {
            // The preview's own EXIF may be absent or stale; the raw's
            // orientation is the one that holds.
            if (auto image = decodeJpegThumbnail(jpeg, pixelSize, false))
                return applyExifOrientation(std::move(*image), orientation);
        }
    }

    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
        log::error("ThumbnailCache", "Failed to decode raw data of " + log::priv(file.filename().string()));
        return std::nullopt;
    }
    int err = 0;
    libraw_processed_image_t* processed = raw->dcraw_make_mem_image(&err);
    if (!processed) return std::nullopt;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> guard(processed, &LibRaw::dcraw_clear_mem);
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8 || (processed->colors != 3 && processed->colors != 1))
        return std::nullopt;
    // dcraw_make_mem_image has already applied the flip.
    ThumbnailImage image = ThumbnailImage::allocate(processed->width, processed->height);
    const std::uint8_t* src = processed->data;
    for (std::size_t i = 0, n = static_cast<std::size_t>(processed->width) * processed->height; i < n; ++i) {
        for (int c = 0; c < 3; ++c) image.pixels[i * 4 + c] = src[i * processed->colors + (processed->colors == 3 ? c : 0)];
    }
    return fitLongestSide(std::move(image), pixelSize);
}

} // namespace zarid
