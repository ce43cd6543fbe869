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

constexpr const char* kCategory = "Export";
constexpr std::int64_t kStripEncodeMinimumPixels = 2'000'000;
// ICC payload per APP2 segment: 65535 − 2 (length) − 14 (signature, index, count).
constexpr std::size_t kIccChunk = 65519;

std::optional<std::vector<std::uint8_t>> compress(const Input& in) {
    const int threads = BandExecutor::shared().threadCount();
    if (threads > 1 && std::int64_t(in.width) * in.height >= kStripEncodeMinimumPixels) {
        if (auto out = StripJpegEncoder::encode(in.rgb, in.width, in.height, in.quality, in.subsampling, threads))
            return out;
    }
    tjhandle tj = tjInitCompress();
    if (!tj) return std::nullopt;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, in.rgb, in.width, in.width * 3, in.height, TJPF_RGB, &buf, &size, in.subsampling,
                               in.quality, TJFLAG_ACCURATEDCT);
    std::optional<std::vector<std::uint8_t>> out;
    if (rc == 0 && buf && size > 0) out.emplace(buf, buf + size);
    if (buf) tjFree(buf);
    tjDestroy(tj);
    return out;
}

// APP2 "ICC_PROFILE" segments carrying `icc`, numbered from 1.
std::optional<std::vector<std::uint8_t>> iccSegments(const std::vector<std::uint8_t>& icc) {
    const std::size_t count = (icc.size() + kIccChunk - 1) / kIccChunk;
    if (count == 0 || count > 255) return std::nullopt;
    std::vector<std::uint8_t> out;
    const auto& signature = JpegSegments::iccProfileSignature();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * kIccChunk, n = std::min(kIccChunk, icc.size() - from);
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
    localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

std::optional<std::vector<std::uint8_t>> exifPayload(const std::string& stamp) {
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
        log::error(kCategory, std::string("export: EXIF block failed: ") + e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> encode(const Input& in) {
    if (!in.rgb || in.width < 1 || in.height < 1 || in.width > 65535 || in.height > 65535) return std::nullopt;
    auto jpeg = compress(in);
    if (!jpeg) {
        log::error(kCategory, "export: JPEG compression failed (" + std::to_string(in.width) + "×" +
                                  std::to_string(in.height) + ")");
        return std::nullopt;
    }
    const auto payload = exifPayload(in.timestamp);
    if (!payload) return std::nullopt;
    auto tagged = JpegSegments::replaceExifSegment(*jpeg, *payload);
    if (!tagged) return std::nullopt;
    if (in.iccProfile.empty()) return tagged;
    const auto icc = iccSegments(in.iccProfile);
    const auto exif = JpegSegments::findExifSegment(*tagged);
    if (!icc || !exif) return std::nullopt;
    const std::size_t at = exif->segmentOffset + exif->segmentLength;
    tagged->insert(tagged->begin() + std::ptrdiff_t(at), icc->begin(), icc->end());
    return tagged;
}

} // namespace zarid::ExportJpeg
