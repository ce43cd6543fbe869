/*
 * Builds a complete JPEG in memory from a row source or packed RGB. encode() settles on one row
 * source, then compresses large pictures in strips when several threads are available, and others
 * in a single call. On both paths withSegments() adds the EXIF block and the optional ICC profile.
 * If that step fails, the result is no file at all rather than one without its metadata.
 */
#include "templates/ExportJpeg.hpp"

#include <turbojpeg.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>

#include "core/Log.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/StripJpegEncoder.hpp"
#include "metadata/JpegSegments.hpp"
#include "templates/TemplateTexts.hpp"

namespace zarid::ExportJpeg {

namespace {

constexpr const char* kExportJpegCategory = "Export";
// Pixel count from which strip encoding is tried: 2000 × 1000 just reaches it, 1999 × 1000 does
// not.
constexpr std::int64_t kStripEncodeMinimumPixels = 2'000'000;
// ICC payload per APP2 segment: 65535 − 2 (length) − 14 (signature, index, count).
constexpr std::size_t kIccChunk = 65519;

using StripJpegEncoder::PixelFormat;
using StripJpegEncoder::RowSource;

// TurboJPEG's pixel format of an encoder format.
int tjFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::rgbx: return TJPF_RGBX;
    case PixelFormat::bgrx: return TJPF_BGRX;
    case PixelFormat::rgb: break;
    }
    return TJPF_RGB;
}

// One TurboJPEG pass over the whole picture (small pictures, one thread),
// from `packedRgb` when given, else from the rows gathered into one buffer.
std::optional<std::vector<std::uint8_t>> compressWhole(const RowSource& rows, const std::uint8_t* packedRgb,
                                                       int quality, int subsampling) {
    const int bpp = StripJpegEncoder::bytesPerPixel(rows.format);
    const std::size_t rowBytes = std::size_t(rows.width) * std::size_t(bpp);
    std::vector<std::uint8_t> gathered;
    if (!packedRgb) {
        gathered.resize(rowBytes * std::size_t(rows.height));
        for (int y = 0; y < rows.height; ++y) {
            std::uint8_t* d = gathered.data() + std::size_t(y) * rowBytes;
            // The row is offered its final place in the buffer, so a copy is needed only when the
            // source returned memory of its own.
            const std::uint8_t* s = rows.row(y, d);
            if (s != d) std::memcpy(d, s, rowBytes);
        }
    }
    tjhandle tj = tjInitCompress();
    if (!tj) return std::nullopt;
    // Starting from null lets TurboJPEG allocate the output itself. That memory has to be released
    // with tjFree, which happens after the bytes are copied out.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, packedRgb ? packedRgb : gathered.data(), rows.width, int(rowBytes), rows.height,
                               packedRgb ? TJPF_RGB : tjFormat(rows.format), &buf, &size, subsampling, quality,
                               TJFLAG_ACCURATEDCT);
    std::optional<std::vector<std::uint8_t>> out;
    if (rc == 0 && buf && size > 0) out.emplace(buf, buf + size);
    if (buf) tjFree(buf);
    tjDestroy(tj);
    return out;
}

// APP2 "ICC_PROFILE" segments carrying `icc`, numbered from 1.
std::optional<std::vector<std::uint8_t>> iccSegments(const std::vector<std::uint8_t>& icc) {
    // Rounds up: 65519 bytes take one segment, 65520 take two. An empty profile gives 0, and more
    // than 255 segments would not fit the one-byte index and count, so both are refused.
    const std::size_t count = (icc.size() + kIccChunk - 1) / kIccChunk;
    if (count == 0 || count > 255) return std::nullopt;
    std::vector<std::uint8_t> out;
    const auto& signature = JpegSegments::iccProfileSignature();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * kIccChunk, n = std::min(kIccChunk, icc.size() - from);
        // The length counts its own two bytes but not the FF E2 marker. A full chunk gives 2 + 12
        // + 2 + 65519 = 65535, the most that two bytes can hold.
        const std::size_t length = 2 + signature.size() + 2 + n;
        out.insert(out.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
        out.insert(out.end(), signature.begin(), signature.end());
        out.push_back(std::uint8_t(i + 1));
        out.push_back(std::uint8_t(count));
        out.insert(out.end(), icc.begin() + std::ptrdiff_t(from), icc.begin() + std::ptrdiff_t(from + n));
    }
    return out;
}

} // namespace

std::string timestamp(std::time_t moment) {
    std::tm local{};
    // localtime_r fills the caller's struct, so threads do not share the static buffer that
    // localtime uses.
    localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

std::optional<std::vector<std::uint8_t>> exifPayload(const std::string& stamp) {
    // Exiv2 reports errors by throwing. They are logged and turned into an empty result here, so
    // encode() needs no exception handling for them.
    try {
        Exiv2::ExifData exif;
        exif["Exif.Image.Software"] = std::string(kZaridWebAddress);
        exif["Exif.Image.DateTime"] = stamp;
        exif["Exif.Photo.DateTimeOriginal"] = stamp;
        exif["Exif.Photo.DateTimeDigitized"] = stamp;
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
        if (blob.empty()) return std::nullopt;
        std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
        payload.insert(payload.end(), blob.begin(), blob.end());
        return payload;
    } catch (const std::exception& e) {
        log::error(kExportJpegCategory, std::string("export: EXIF block failed: ") + e.what());
        return std::nullopt;
    }
}

namespace {

// `jpeg` (a whole file, or only its headers up to the scan) with the EXIF
// segment of the four tags and the ICC profile's segments behind it.
std::optional<std::vector<std::uint8_t>> withSegments(const std::vector<std::uint8_t>& jpeg, const Input& in) {
    const auto payload = exifPayload(in.timestamp);
    if (!payload) return std::nullopt;
    auto tagged = JpegSegments::replaceExifSegment(jpeg, *payload);
    if (!tagged) return std::nullopt;
    if (in.iccProfile.empty()) return tagged;
    const auto icc = iccSegments(in.iccProfile);
    // The EXIF segment is looked up in the tagged bytes, since offsets from before the replacement
    // may no longer hold. The profile goes in directly behind its end.
    const auto exif = JpegSegments::findExifSegment(*tagged);
    if (!icc || !exif) return std::nullopt;
    const std::size_t at = exif->segmentOffset + exif->segmentLength;
    tagged->insert(tagged->begin() + std::ptrdiff_t(at), icc->begin(), icc->end());
    return tagged;
}

void logFailure(const RowSource& rows) {
    log::error(kExportJpegCategory, "export: JPEG compression failed (" + std::to_string(rows.width) + "×" +
                              std::to_string(rows.height) + ")");
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(const Input& in) {
    RowSource rows = in.rows;
    // A row function takes priority over `rgb`. Without one the packed pixels are wrapped as rows,
    // and with neither there is nothing to encode.
    if (!rows.row) {
        if (!in.rgb) return std::nullopt;
        rows = RowSource::pixels(in.rgb, in.width, in.height, std::ptrdiff_t(in.width) * 3, PixelFormat::rgb);
    }
    // JPEG stores width and height in 16 bits each, so 65535 is the limit per side.
    if (rows.width < 1 || rows.height < 1 || rows.width > 65535 || rows.height > 65535) return std::nullopt;
    const int threads = BandExecutor::shared().threadCount();
    // The product is taken in 64 bits because 65535 × 65535 would overflow an int.
    if (threads > 1 && std::int64_t(rows.width) * rows.height >= kStripEncodeMinimumPixels) {
        // The segments go into the headers alone, so the file is assembled
        // once, from the strips.
        if (auto pieces = StripJpegEncoder::encodePieces(rows, in.quality, in.subsampling, threads)) {
            auto headers = withSegments(pieces->headers, in);
            // Failed tagging ends the export here, whereas a failed strip encoding falls through
            // to the single-pass encoder below.
            if (!headers) return std::nullopt;
            pieces->headers = std::move(*headers);
            return pieces->join();
        }
    }
    // `rgb` is passed on only when no row function was set, as only then do `rows` and `rgb`
    // describe the same pixels.
    const auto jpeg = compressWhole(rows, in.rows.row ? nullptr : in.rgb, in.quality, in.subsampling);
    if (!jpeg) {
        logFailure(rows);
        return std::nullopt;
    }
    return withSegments(*jpeg, in);
}

} // namespace zarid::ExportJpeg
