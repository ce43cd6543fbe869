/*
 * Turns JPEG bytes into upright RGBA pixels together with the properties of the stored file.
 * load() reads the file and passes the bytes to decode(), which checks the header, decodes the
 * pixels, reads the orientation and ICC profile from the marker segments, and finally bakes the
 * orientation in. A file without a usable header or pixels yields nothing, while unusable EXIF or
 * ICC data only falls back to orientation 1 or an empty profile. The pass that turns the pixels
 * runs in bands on the shared executor.
 */
#include "editor/PhotoDecoder.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>

#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/JpegStripDecoder.hpp"
#include "metadata/BinaryReader.hpp"
#include "metadata/JpegSegments.hpp"

namespace zarid {

namespace {

constexpr const char* kPhotoDecoderCategory = "ImageDocument";

long long millisSince(PhotoDecoder::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(PhotoDecoder::Clock::now() - t).count();
}

// Upright pixel (x, y) reads stored pixel (ax x + bx y + cx, ay x + by y + cy).
struct OrientationMap {
    // The factors are -1, 0 or 1; cx and cy shift mirrored axes back into the picture. swapsSides
    // marks the orientations whose upright width is the stored height.
    int ax, bx, ay, by;
    std::int64_t cx, cy;
    bool swapsSides;
};

// w and h are the stored sides. For orientation 6 and a 4x3 picture the upright one is 3x4: its
// pixel (0, 0) reads stored (0, 2), the bottom left corner, and its pixel (2, 3) reads stored (3,
// 0). Orientation 1 and unknown values map each pixel to itself.
OrientationMap orientationMap(int o, std::int64_t w, std::int64_t h) {
    switch (o) {
    case 2: return {-1, 0, 0, 1, w - 1, 0, false};
    case 3: return {-1, 0, 0, -1, w - 1, h - 1, false};
    case 4: return {1, 0, 0, -1, 0, h - 1, false};
    case 5: return {0, 1, 1, 0, 0, 0, true};
    case 6: return {0, 1, -1, 0, 0, h - 1, true};
    case 7: return {0, -1, -1, 0, w - 1, h - 1, true};
    case 8: return {0, -1, 1, 0, w - 1, 0, true};
    default: return {1, 0, 0, 1, 0, 0, false};
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> PhotoDecoder::readBytes(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    if (fileops::readFile(file, bytes)) return std::nullopt;
    return bytes;
}

// Walks the first TIFF directory for the orientation tag and gives its value from 1 to 8, or
// nothing as soon as a field is missing or of the wrong kind.
std::optional<int> PhotoDecoder::exifOrientation(std::span<const std::uint8_t> jpeg) {
    const auto loc = JpegSegments::findExifSegment(jpeg);
    if (!loc) return std::nullopt;
    // The segment's stated length may run past the end of the data, so the range is cut to what is
    // there.
    const std::size_t end = std::min(jpeg.size(), loc->segmentOffset + loc->segmentLength);
    if (loc->payloadOffset + 6 > end) return std::nullopt;
    // The TIFF structure starts after "Exif" 00 00.
    const BinaryReader r(std::span<const std::uint8_t>(jpeg.data() + loc->payloadOffset + 6,
                                                       end - loc->payloadOffset - 6));
    const auto order = r.readUInt16BE(0);
    // The byte order mark is two equal bytes, "II" or "MM", so it reads the same either way; every
    // later read depends on it.
    if (!order || (*order != 0x4949 && *order != 0x4D4D)) return std::nullopt;
    const bool le = *order == 0x4949;
    const auto u16 = [&](std::int64_t off) { return le ? r.readUInt16LE(off) : r.readUInt16BE(off); };
    const auto u32 = [&](std::int64_t off) { return le ? r.readUInt32LE(off) : r.readUInt32BE(off); };
    const auto ifd = u32(4);
    if (!ifd) return std::nullopt;
    const auto count = u16(*ifd);
    if (!count) return std::nullopt;
    for (std::int64_t i = 0; i < *count; ++i) {
        // A directory is a two-byte count followed by 12-byte entries: with the directory at 8,
        // entry 2 starts at 8 + 2 + 24 = 34.
        const std::int64_t entry = std::int64_t(*ifd) + 2 + 12 * i;
        const auto tag = u16(entry);
        if (!tag) return std::nullopt;
        if (*tag != 0x0112) continue;
        // Type 3 is a 16-bit number, which TIFF stores in the first two bytes of the entry's value
        // field, at entry + 8.
        const auto type = u16(entry + 2);
        if (!type || *type != 3) return std::nullopt;
        const auto value = u16(entry + 8);
        if (!value || *value < 1 || *value > 8) return std::nullopt;
        return int(*value);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> PhotoDecoder::iccProfile(std::span<const std::uint8_t> jpeg) {
    // Chunks by their sequence number (1 ... count); a gap, a duplicate or a
    // disagreeing count drops the profile.
    std::map<int, std::span<const std::uint8_t>> chunks;
    int total = 0;
    for (const SegmentRange& range : JpegSegments::iccProfileSegmentRanges(jpeg)) {
        const std::size_t header = range.segmentOffset + 4 + 14; // marker, length, signature, seq, count
        const std::size_t end = range.segmentOffset + range.segmentLength;
        // Has to come before the reads below: header within the data also puts the sequence number
        // and count, the two bytes before it, within the data.
        if (end > jpeg.size() || header > end) return {};
        const int seq = jpeg[header - 2];
        const int count = jpeg[header - 1];
        if (total == 0) total = count;
        // A count of 0 is refused here too, since no sequence number fits it, so total is above 0
        // once a chunk is kept.
        if (count != total || seq < 1 || seq > count || chunks.count(seq)) return {};
        chunks[seq] = std::span<const std::uint8_t>(jpeg.data() + header, end - header);
    }
    // The kept numbers are distinct and lie within 1 to total, so an equal size proves there is no
    // gap: chunks 1 and 3 of 3 give size 2 and no profile.
    if (chunks.empty() || int(chunks.size()) != total) return {};
    std::vector<std::uint8_t> out;
    // The map iterates by sequence number, so the chunks join correctly even when the file holds
    // them out of order.
    for (const auto& [seq, data] : chunks) out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Copies the picture into a new upright one. Nothing comes back when there is nothing to turn
// (orientation 1 or out of range, or an empty image) or when memory runs out; the source is
// untouched in each case.
std::optional<Rgba8Image> PhotoDecoder::bakeOrientation(Rgba8View image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.isEmpty()) return std::nullopt;
    const OrientationMap m = orientationMap(orientation, image.width, image.height);
    const int ow = m.swapsSides ? image.height : image.width;
    const int oh = m.swapsSides ? image.width : image.height;
    std::optional<Rgba8Image> out;
    try {
        out.emplace(Rgba8Image::uninitialized(ow, oh));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // When the sides are swapped, a step along an output row is a step down a stored column.
    // Working in 64-pixel tiles keeps the stored rows in use few enough to stay in the cache.
    constexpr int kTile = 64;
    BandExecutor& executor = BandExecutor::shared();
    MutableRgba8View dst = out->mutableView();
    // A band writes only its own output rows y0 to y1 and just reads the source, so bands need no
    // locking between them.
    executor.forBands(oh, kTile, [&](int y0, int y1) {
        for (int tx = 0; tx < ow; tx += kTile) {
            const int tx1 = std::min(ow, tx + kTile);
            for (int y = y0; y < y1; ++y) {
                auto* o = reinterpret_cast<std::uint32_t*>(dst.row(y));
                for (int x = tx; x < tx1; ++x) {
                    const std::int64_t sx = m.ax * std::int64_t(x) + m.bx * std::int64_t(y) + m.cx;
                    const std::int64_t sy = m.ay * std::int64_t(x) + m.by * std::int64_t(y) + m.cy;
                    std::memcpy(&o[x], image.row(int(sy)) + 4 * sx, 4);
                }
            }
        }
    });
    return out;
}

std::optional<DecodedPhoto> PhotoDecoder::decode(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                                 Clock::time_point startedAt) {
    // The explicit span selects the other overload; passing the vector itself would call this one
    // again without end.
    return decode(std::span<const std::uint8_t>(bytes), name, startedAt);
}

std::optional<DecodedPhoto> PhotoDecoder::decode(std::span<const std::uint8_t> bytes, const std::string& name,
                                                 Clock::time_point startedAt) {
    // Time spent before decoding, which for load() includes reading the file.
    const long long srcMs = millisSince(startedAt);
    const auto decodeStart = Clock::now();
    tjhandle tj = tjInitDecompress();
    if (!tj) {
        log::error(kPhotoDecoderCategory, "load: failed to create image source for " + name);
        return std::nullopt;
    }
    int w = 0, h = 0, subsamp = -1, colorspace = 0;
    if (bytes.empty() || tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                                             &subsamp, &colorspace) != 0 ||
        w < 1 || h < 1) {
        tjDestroy(tj);
        log::error(kPhotoDecoderCategory, "load: failed to create image source for " + name);
        return std::nullopt;
    }
    std::shared_ptr<Rgba8Image> pixels;
    bool ok = false;
    // Running out of memory becomes ok = false, so this path also reaches tjDestroy and the logged
    // failure below.
    try {
        if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
            pixels = std::make_shared<Rgba8Image>(w, h);
            // Four-channel JPEGs (Adobe's inverted CMYK): a plain conversion.
            std::vector<std::uint8_t> cmyk(std::size_t(w) * std::size_t(h) * 4);
            // Unlike the branch below, a nonzero result fails the whole load, even if some rows
            // were decoded.
            ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), cmyk.data(), w, w * 4, h,
                               TJPF_CMYK, TJFLAG_ACCURATEDCT) == 0;
            for (std::size_t i = 0; ok && i < cmyk.size(); i += 4) {
                // In inverted CMYK 255 means no ink, so each colour is scaled by k: 200 with k =
                // 128 gives 25600 / 255 = 100. The product never exceeds 255 * 255, so the result
                // fits a byte.
                const unsigned k = cmyk[i + 3];
                pixels->bytes()[i] = std::uint8_t(cmyk[i] * k / 255);
                pixels->bytes()[i + 1] = std::uint8_t(cmyk[i + 1] * k / 255);
                pixels->bytes()[i + 2] = std::uint8_t(cmyk[i + 2] * k / 255);
                pixels->bytes()[i + 3] = 255;
            }
        } else {
            // Every pixel is written (a damaged tail still gives the rows
            // libjpeg could make of it), on several threads when the file
            // has restart markers.
            pixels = std::make_shared<Rgba8Image>(Rgba8Image::uninitialized(w, h));
            ok = JpegStripDecoder::decode(bytes, pixels->mutableView(), BandExecutor::shared()) > 0;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    tjDestroy(tj);
    if (!ok) {
        log::error(kPhotoDecoderCategory, "load: failed to create image from source for " + name);
        return std::nullopt;
    }
    const long long decodeMs = millisSince(decodeStart);

    DecodedPhoto photo;
    photo.properties.storedWidth = w;
    photo.properties.storedHeight = h;
    photo.properties.subsampling = subsamp;
    photo.properties.orientation = exifOrientation(bytes).value_or(1);
    photo.properties.iccProfile = iccProfile(bytes);
    // Four-channel pixels have already been converted to RGB above, and the file's own profile
    // does not describe that result.
    if (colorspace != TJCS_CMYK && colorspace != TJCS_YCCK)
        photo.colorSpace = IccColorTransform::fromIccProfile(photo.properties.iccProfile);

    const auto bakeStart = Clock::now();
    // The stored pixels stay the result unless baking succeeds. The orientation property keeps the
    // file's value even after baking, so it must not be applied again; orientationApplied is
    // cleared when the turn failed.
    photo.image = pixels;
    if (photo.properties.orientation > 1) {
        if (auto baked = bakeOrientation(pixels->view(), photo.properties.orientation)) {
            photo.image = std::make_shared<Rgba8Image>(std::move(*baked));
        } else {
            photo.properties.orientationApplied = false;
            log::error(kPhotoDecoderCategory, "bakeOrientation: createCGImage failed for " + name + " orientation=" +
                                      std::to_string(photo.properties.orientation) + " — returning unoriented");
        }
    }
    const long long bakeMs = millisSince(bakeStart);
    log::debug(kPhotoDecoderCategory, "load done: " + log::priv(name) + " " + std::to_string(photo.image->width()) + "x" +
                              std::to_string(photo.image->height()) + " src=" + std::to_string(srcMs) +
                              "ms decode=" + std::to_string(decodeMs) + "ms bake=" + std::to_string(bakeMs) +
                              "ms force=0ms total=" + std::to_string(millisSince(startedAt)) + "ms");
    return photo;
}

// startedAt comes from the caller, so the logged total can also cover time spent before this call.
std::optional<DecodedPhoto> PhotoDecoder::load(const std::filesystem::path& file, Clock::time_point startedAt) {
    const std::string name = file.filename().string();
    log::debug(kPhotoDecoderCategory, "load start: " + log::priv(name));
    auto bytes = readBytes(file);
    if (!bytes) {
        log::error(kPhotoDecoderCategory, "load: failed to create image source for " + name);
        return std::nullopt;
    }
    return decode(*bytes, name, startedAt);
}

} // namespace zarid
