#include "ImageResizer.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

namespace zarid {

namespace {

using Clock = std::chrono::steady_clock;

// The part of the source the output shows, in source pixels, and the
// output's size.
struct Plan {
    double x = 0, y = 0, width = 0, height = 0;
    int outWidth = 0, outHeight = 0;
};

Plan plan(int sourceWidth, int sourceHeight, int width, int height, ResizeMode mode) {
    double sx = width > 0 ? static_cast<double>(width) / sourceWidth : 0.0;
    double sy = height > 0 ? static_cast<double>(height) / sourceHeight : 0.0;
    if (sx == 0.0) sx = sy;
    if (sy == 0.0) sy = sx;
    if (mode == ResizeMode::Fill) {
        sx = std::min(sx, 1.0);
        sy = std::min(sy, 1.0);
    } else {
        double s = mode == ResizeMode::Cover ? std::max(sx, sy) : std::min(sx, sy);
        s = std::min(s, 1.0);
        sx = sy = s;
    }
    int scaledWidth = std::max(1, static_cast<int>(std::lround(sourceWidth * sx)));
    int scaledHeight = std::max(1, static_cast<int>(std::lround(sourceHeight * sy)));
    Plan p;
    p.outWidth = scaledWidth;
    p.outHeight = scaledHeight;
    int cropX = 0, cropY = 0;
    if (mode == ResizeMode::Cover) {
        if (width > 0) p.outWidth = std::min(scaledWidth, width);
        if (height > 0) p.outHeight = std::min(scaledHeight, height);
        cropX = (scaledWidth - p.outWidth) / 2;
        cropY = (scaledHeight - p.outHeight) / 2;
    }
    // Back to source pixels: the crop is taken before anything is scaled.
    double fx = static_cast<double>(scaledWidth) / sourceWidth, fy = static_cast<double>(scaledHeight) / sourceHeight;
    p.x = cropX / fx;
    p.y = cropY / fy;
    p.width = std::min(p.outWidth / fx, sourceWidth - p.x);
    p.height = std::min(p.outHeight / fy, sourceHeight - p.y);
    return p;
}

// The rectangle of `p` in a picture of `width` x `height` pixels decoded
// from a source of `sourceWidth` x `sourceHeight`: whole pixels covering it.
struct Span {
    int begin = 0, end = 0;
};
Span cover(double from, double length, int scaled, int source) {
    double f = static_cast<double>(scaled) / source;
    Span s;
    s.begin = std::clamp(static_cast<int>(std::floor(from * f)), 0, scaled - 1);
    s.end = std::clamp(static_cast<int>(std::ceil((from + length) * f)), s.begin + 1, scaled);
    return s;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    ResizeFailure reason;
};

struct JpegWatch {
    jpeg_progress_mgr base;
    Clock::time_point deadline;
};

[[noreturn]] void stopDecoding(j_common_ptr cinfo, ResizeFailure reason) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    error->reason = reason;
    std::longjmp(error->jump, 1);
}

void onJpegError(j_common_ptr cinfo) {
    // Beyond the memory limit libjpeg would need a backing store, which it does not have.
    stopDecoding(cinfo, cinfo->err->msg_code == JERR_NO_BACKING_STORE ? ResizeFailure::TooLarge : ResizeFailure::NotAnImage);
}

void onJpegMessage(j_common_ptr) {}

// Called for every scan row taken in and every row put out: the place to
// count scans and watch the clock.
void onJpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        stopDecoding(cinfo, ResizeFailure::TooManyScans);
    if (Clock::now() > reinterpret_cast<JpegWatch*>(cinfo->progress)->deadline) stopDecoding(cinfo, ResizeFailure::TooSlow);
}

// RGB pixels of the part of a JPEG that `p` needs, at the smallest scale
// that still covers the output; `x`, `y` place them in the picture decoded
// at `scaledWidth` x `scaledHeight`.
struct DecodedPart {
    unsigned char* pixels = nullptr; // malloc'd
    int width = 0, height = 0, x = 0, y = 0;
    int scaledWidth = 0, scaledHeight = 0, sourceWidth = 0, sourceHeight = 0;
};

// Plain C between setjmp and longjmp: nothing here has a destructor.
ResizeFailure decodeJpegPart(const std::string& bytes, int width, int height, ResizeMode mode, Clock::time_point deadline,
                             DecodedPart* part, Plan* planned) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    JpegWatch watch;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = onJpegError;
    error.base.output_message = onJpegMessage;
    error.reason = ResizeFailure::None;
    part->pixels = nullptr;
    if (setjmp(error.jump)) {
        std::free(part->pixels);
        part->pixels = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return error.reason;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecodeBytes;
    watch.base.progress_monitor = onJpegProgress;
    watch.deadline = deadline;
    cinfo.progress = &watch.base;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    int w = static_cast<int>(cinfo.image_width), h = static_cast<int>(cinfo.image_height);
    if (w <= 0 || h <= 0) stopDecoding(reinterpret_cast<j_common_ptr>(&cinfo), ResizeFailure::NotAnImage);
    if (static_cast<long long>(w) * h > kMaxSourcePixels) stopDecoding(reinterpret_cast<j_common_ptr>(&cinfo), ResizeFailure::TooLarge);
    *planned = plan(w, h, width, height, mode);
    // The smallest scale (of eighths) at which the shown part still holds the output's pixels.
    int eighths = 8;
    for (int m = 1; m < 8; ++m) {
        if (planned->width * m / 8.0 >= planned->outWidth && planned->height * m / 8.0 >= planned->outHeight) {
            eighths = m;
            break;
        }
    }
    cinfo.scale_num = static_cast<unsigned int>(eighths);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo); // a progressive picture's scans are all taken in here
    int scaledWidth = static_cast<int>(cinfo.output_width), scaledHeight = static_cast<int>(cinfo.output_height);
    Span columns = cover(planned->x, planned->width, scaledWidth, w);
    Span rows = cover(planned->y, planned->height, scaledHeight, h);
    JDIMENSION left = static_cast<JDIMENSION>(columns.begin), across = static_cast<JDIMENSION>(columns.end - columns.begin);
    if (static_cast<int>(across) < scaledWidth) jpeg_crop_scanline(&cinfo, &left, &across); // widened to whole blocks
    if (rows.begin > 0) jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(rows.begin));
    int stride = static_cast<int>(cinfo.output_width) * 3;
    long long partBytes = static_cast<long long>(stride) * (rows.end - rows.begin);
    if (partBytes > kMaxDecodeBytes) stopDecoding(reinterpret_cast<j_common_ptr>(&cinfo), ResizeFailure::TooLarge);
    part->pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(partBytes)));
    if (!part->pixels) stopDecoding(reinterpret_cast<j_common_ptr>(&cinfo), ResizeFailure::TooLarge);
    for (int row = 0; row < rows.end - rows.begin; ++row) {
        JSAMPROW line = part->pixels + static_cast<std::ptrdiff_t>(row) * stride;
        if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) stopDecoding(reinterpret_cast<j_common_ptr>(&cinfo), ResizeFailure::NotAnImage);
    }
    part->width = static_cast<int>(cinfo.output_width);
    part->height = rows.end - rows.begin;
    part->x = static_cast<int>(left);
    part->y = rows.begin;
    part->scaledWidth = scaledWidth;
    part->scaledHeight = scaledHeight;
    part->sourceWidth = w;
    part->sourceHeight = h;
    jpeg_destroy_decompress(&cinfo); // the rows below the part are never decoded
    return ResizeFailure::None;
}

std::optional<ResizedImage> resizeJpeg(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                       Clock::time_point deadline, ResizeFailure& failure) {
    DecodedPart part;
    Plan p;
    failure = decodeJpegPart(bytes, width, height, mode, deadline, &part, &p);
    if (failure != ResizeFailure::None) return std::nullopt;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(part.pixels, &std::free);
    cv::Mat decoded(part.height, part.width, CV_8UC3, part.pixels);
    // The shown part within the decoded pixels.
    double fx = static_cast<double>(part.scaledWidth) / part.sourceWidth, fy = static_cast<double>(part.scaledHeight) / part.sourceHeight;
    int x = std::clamp(static_cast<int>(std::lround(p.x * fx)) - part.x, 0, part.width - 1);
    int y = std::clamp(static_cast<int>(std::lround(p.y * fy)) - part.y, 0, part.height - 1);
    int w = std::clamp(static_cast<int>(std::lround(p.width * fx)), 1, part.width - x);
    int h = std::clamp(static_cast<int>(std::lround(p.height * fy)), 1, part.height - y);
    cv::Mat shown = decoded(cv::Rect(x, y, w, h));
    cv::Mat out;
    if (w == p.outWidth && h == p.outHeight)
        out = shown.clone();
    else
        cv::resize(shown, out, cv::Size(p.outWidth, p.outHeight), 0, 0, cv::INTER_AREA);
    if (Clock::now() > deadline) {
        failure = ResizeFailure::TooSlow;
        return std::nullopt;
    }
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder) return std::nullopt;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder.get(), out.data, out.cols, static_cast<int>(out.step), out.rows, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, quality, 0) != 0) {
        if (jpeg) tjFree(jpeg);
        failure = ResizeFailure::NotAnImage;
        return std::nullopt;
    }
    ResizedImage result{std::string(reinterpret_cast<char*>(jpeg), size), "image/jpeg", out.cols, out.rows};
    tjFree(jpeg);
    return result;
}

std::optional<ResizedImage> resizeOther(const std::string& bytes, int width, int height, ResizeMode mode, ResizeFailure& failure) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (static_cast<long long>(size.width()) * size.height() > kMaxSourcePixels) {
        failure = ResizeFailure::TooLarge;
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    Plan p = plan(image.width(), image.height(), width, height, mode);
    QRect shown(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                std::max(1, static_cast<int>(std::lround(p.width))), std::max(1, static_cast<int>(std::lround(p.height))));
    QImage scaled = image.copy(shown).scaled(p.outWidth, p.outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG")) return std::nullopt;
    return ResizedImage{std::string(out.constData(), static_cast<std::size_t>(out.size())), "image/png", scaled.width(),
                        scaled.height()};
}

} // namespace

std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                        ResizeFailure* failure, std::chrono::milliseconds budget) {
    ResizeFailure reason = ResizeFailure::NotAnImage;
    std::optional<ResizedImage> result;
    if ((width > 0 || height > 0) && width <= kMaxRenderSide && height <= kMaxRenderSide) {
        bool jpeg = bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
        result = jpeg ? resizeJpeg(bytes, width, height, quality, mode, Clock::now() + budget, reason)
                      : resizeOther(bytes, width, height, mode, reason);
    }
    if (failure) *failure = result ? ResizeFailure::None : reason;
    return result;
}

std::optional<int> countJpegScans(const std::string& bytes) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
    int scans = 0;
    std::size_t i = 2;
    while (i + 1 < bytes.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        unsigned char marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0xD9) break; // end of image
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue; // no length
        if (i + 1 >= bytes.size()) return std::nullopt;
        std::size_t length = static_cast<std::size_t>(at(i)) << 8 | at(i + 1);
        if (length < 2) return std::nullopt;
        i += length;
        if (marker != 0xDA) continue;
        ++scans;
        // The entropy-coded data runs to the next marker other than a
        // stuffed zero or a restart marker.
        while (i + 1 < bytes.size() && !(at(i) == 0xFF && at(i + 1) != 0x00 && !(at(i + 1) >= 0xD0 && at(i + 1) <= 0xD7))) ++i;
    }
    return scans;
}

} // namespace zarid
