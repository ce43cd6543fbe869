// HEIC/HEIF thumbnails through libheif, which applies the file's own
// rotation and mirroring when it decodes.
#include "library/ThumbnailDecoding.hpp"

#include "core/Log.hpp"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zarid {

namespace {

// libheif objects are C handles, so each gets a deleter here and every early return below releases
// what it holds.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using HeifHandle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// Decodes one handle, primary or embedded thumbnail, to packed RGBA. Nothing is logged on failure;
// the caller treats none as a cue to try another source or give up.
std::optional<ThumbnailImage> decodeHandle(heif_image_handle* handle)
{
    heif_image* raw = nullptr;
    const heif_error err = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    // Takes ownership before the error check, so the image is released on every path.
    std::unique_ptr<heif_image, ImageDeleter> image(raw);
    if (err.code != heif_error_Ok || !image) return std::nullopt;
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0) return std::nullopt;
    ThumbnailImage out = ThumbnailImage::allocate(w, h, heif_image_handle_has_alpha_channel(handle) != 0);
    // Copied row by row because libheif may pad its rows: a width of 150 needs 600 bytes per row
    // here, while the source stride can be larger.
    for (int y = 0; y < h; ++y) std::memcpy(out.row(y), plane + static_cast<std::size_t>(y) * stride, out.stride());
    return out;
}

std::string colorProfile(heif_image_handle* handle)
{
    const auto type = heif_image_handle_get_color_profile_type(handle);
    // Only ICC data is returned. Other colour descriptions, a failed read and a zero size all give
    // an empty string, which makes the caller skip the conversion.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0) return {};
    std::string profile(size, '\0');
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
    return profile;
}

} // namespace

std::optional<ThumbnailImage> decodeHeifThumbnail(const std::filesystem::path& file, int pixelSize)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context) return std::nullopt;
    if (heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok) {
        log::error("ThumbnailCache", "Failed to create image source for " + log::priv(file.filename().string()));
        return std::nullopt;
    }
    heif_image_handle* primaryRaw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primaryRaw).code != heif_error_Ok) return std::nullopt;
    HeifHandle primary(primaryRaw);
    // Read from the primary image and applied later even when an embedded thumbnail supplies the
    // pixels.
    const std::string profile = colorProfile(primary.get());

    // An embedded thumbnail serves when it is at least the target size.
    HeifHandle source;
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    if (count > 0) {
        std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
        heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
        for (heif_item_id id : ids) {
            heif_image_handle* thumb = nullptr;
            if (heif_image_handle_get_thumbnail(primary.get(), id, &thumb).code != heif_error_Ok) continue;
            HeifHandle candidate(thumb);
            const int longest = std::max(heif_image_handle_get_width(thumb), heif_image_handle_get_height(thumb));
            // Keeps the smallest thumbnail that still reaches the target, to decode as few pixels
            // as possible. With pixelSize 300 and thumbnails of 256, 512 and 1024, the first is
            // rejected, 512 is kept and 1024 loses to it.
            if (longest >= pixelSize && (!source || longest < std::max(heif_image_handle_get_width(source.get()),
                                                                       heif_image_handle_get_height(source.get()))))
                source = std::move(candidate);
        }
    }
    auto decoded = source ? decodeHandle(source.get()) : std::nullopt;
    // Covers both cases: no thumbnail was large enough, or the chosen one failed to decode.
    if (!decoded) decoded = decodeHandle(primary.get());
    if (!decoded) return std::nullopt;
    // Scaling comes before the colour conversion, so only the reduced pixels are converted.
    ThumbnailImage image = fitLongestSide(std::move(*decoded), pixelSize);
    // The result is ignored on purpose: an unusable profile leaves the image unchanged, and it is
    // still returned.
    if (!profile.empty()) convertToSrgb(image, profile);
    return image;
}

} // namespace zarid
