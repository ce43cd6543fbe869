// Any bytes through the thumbnail decoders' JPEG paths: the header, EXIF
// orientation and ICC reassembly, the scaled decode of a photo (and the quick
// one-eighth decode on its own), the strict decode of a stored thumbnail, and
// the store's file-name pattern.
#include "library/JpegEighthDecoder.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "library/ThumbnailKey.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto info = zarid::readJpegInfo(bytes)) {
        if (info->orientation < 1 || info->orientation > 8) __builtin_trap();
        // Keep decodes small enough for the fuzzer's memory limit.
        if (static_cast<long long>(info->width) * info->height <= 4'000'000) {
            if (const auto image = zarid::decodeJpegThumbnail(bytes, 150)) {
                if (image->width > 150 || image->height > 150) __builtin_trap();
                if (image->pixels.size() != image->stride() * static_cast<std::size_t>(image->height)) __builtin_trap();
            }
            const int w = zarid::jpegeighth::scaledSide(info->width), h = zarid::jpegeighth::scaledSide(info->height);
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
            zarid::jpegeighth::decode(bytes, pixels.data(), w, h);
        }
    }
    if (const auto stored = zarid::decodeStoredThumbnail(bytes)) {
        if (stored->pixels.size() != stored->stride() * static_cast<std::size_t>(stored->height)) __builtin_trap();
    }
    std::string key;
    if (zarid::parseThumbnailFileName(bytes.substr(0, 80), &key) && key.size() != 64) __builtin_trap();
    return 0;
}
