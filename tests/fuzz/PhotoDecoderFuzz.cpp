// Any bytes through the upright decode (orientation and ICC profile read
// from the file's segments) and the lossless cut: nothing reads outside the
// data, and a decoded photo has the size its header and orientation say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/LosslessJPEGCrop.hpp"
#include "editor/PhotoDecoder.hpp"

using namespace zarid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto orientation = PhotoDecoder::exifOrientation(bytes);
    if (orientation && (*orientation < 1 || *orientation > 8)) __builtin_trap();
    (void)PhotoDecoder::iccProfile(bytes);

    const auto info = LosslessJPEGCrop::readInfo(bytes);
    // Keep the decoded pixels small.
    if (!info || std::int64_t(info->width) * info->height > 4'000'000) return 0;
    if (const auto photo = PhotoDecoder::decode(bytes, "fuzz")) {
        const bool swapped = photo->properties.orientation >= 5;
        const int w = swapped ? info->height : info->width;
        if (photo->image->width() != w) __builtin_trap();
        if (photo->image->bytes().size() != std::size_t(photo->image->width()) * photo->image->height() * 4)
            __builtin_trap();
    }
    if (const auto cut = LosslessJPEGCrop::crop(bytes, {3, 5, 40, 30})) {
        if (cut->empty()) __builtin_trap();
    }
    return 0;
}
