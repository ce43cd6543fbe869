#include "ImageResizer.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarid {

namespace {

struct Geometry {
    int scaledWidth = 0, scaledHeight = 0; // after scaling
    int cropX = 0, cropY = 0, outWidth = 0, outHeight = 0;
};

Geometry plan(int sourceWidth, int sourceHeight, int width, int height, ResizeMode mode) {
    double sx = width > 0 ? static_cast<double>(width) / sourceWidth : 0.0;
    double sy = height > 0 ? static_cast<double>(height) / sourceHeight : 0.0;
    if (sx == 0.0) sx = sy;
    if (sy == 0.0) sy = sx;
    Geometry g;
    if (mode == ResizeMode::Fill) {
        sx = std::min(sx, 1.0);
        sy = std::min(sy, 1.0);
    } else {
        double s = mode == ResizeMode::Cover ? std::max(sx, sy) : std::min(sx, sy);
        s = std::min(s, 1.0);
        sx = sy = s;
    }
    g.scaledWidth = std::max(1, static_cast<int>(std::lround(sourceWidth * sx)));
    g.scaledHeight = std::max(1, static_cast<int>(std::lround(sourceHeight * sy)));
    g.outWidth = g.scaledWidth;
    g.outHeight = g.scaledHeight;
    if (mode == ResizeMode::Cover) {
        if (width > 0) g.outWidth = std::min(g.scaledWidth, width);
        if (height > 0) g.outHeight = std::min(g.scaledHeight, height);
        g.cropX = (g.scaledWidth - g.outWidth) / 2;
        g.cropY = (g.scaledHeight - g.outHeight) / 2;
    }
    return g;
}

std::optional<ResizedImage> resizeJpeg(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                       ResizeFailure& failure) {
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) return std::nullopt;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(decoder.get(), src, static_cast<unsigned long>(bytes.size()), &w, &h, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (w <= 0 || h <= 0) return std::nullopt;
    if (static_cast<long long>(w) * h > kMaxSourcePixels) {
        failure = ResizeFailure::TooLarge;
        return std::nullopt;
    }
    Geometry g = plan(w, h, width, height, mode);
    // Decode at the smallest of TurboJPEG's scales that still covers the
    // output, so that a large picture never lands in memory at full size.
    int scalingCount = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&scalingCount);
    int decodedWidth = w, decodedHeight = h;
    for (int i = 0; factors && i < scalingCount; ++i) {
        int sw = TJSCALED(w, factors[i]), sh = TJSCALED(h, factors[i]);
        if (sw >= g.scaledWidth && sh >= g.scaledHeight && static_cast<long long>(sw) * sh < static_cast<long long>(decodedWidth) * decodedHeight) {
            decodedWidth = sw;
            decodedHeight = sh;
        }
    }
    cv::Mat rgb(decodedHeight, decodedWidth, CV_8UC3);
    if (tjDecompress2(decoder.get(), src, static_cast<unsigned long>(bytes.size()), rgb.data, decodedWidth, 0, decodedHeight,
                      TJPF_RGB, 0) != 0)
        return std::nullopt;
    cv::Mat scaled;
    if (decodedWidth == g.scaledWidth && decodedHeight == g.scaledHeight)
        scaled = rgb;
    else
        cv::resize(rgb, scaled, cv::Size(g.scaledWidth, g.scaledHeight), 0, 0, cv::INTER_AREA);
    cv::Mat out = scaled(cv::Rect(g.cropX, g.cropY, g.outWidth, g.outHeight)).clone();
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder) return std::nullopt;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder.get(), out.data, out.cols, static_cast<int>(out.step), out.rows, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, quality, 0) != 0) {
        if (jpeg) tjFree(jpeg);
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
    Geometry g = plan(image.width(), image.height(), width, height, mode);
    QImage scaled = image.scaled(g.scaledWidth, g.scaledHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .copy(g.cropX, g.cropY, g.outWidth, g.outHeight);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG")) return std::nullopt;
    return ResizedImage{std::string(out.constData(), static_cast<std::size_t>(out.size())), "image/png", scaled.width(),
                        scaled.height()};
}

} // namespace

std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode,
                                        ResizeFailure* failure) {
    ResizeFailure reason = ResizeFailure::NotAnImage;
    std::optional<ResizedImage> result;
    if ((width > 0 || height > 0) && width <= kMaxRenderSide && height <= kMaxRenderSide) {
        bool jpeg = bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
        result = jpeg ? resizeJpeg(bytes, width, height, quality, mode, reason) : resizeOther(bytes, width, height, mode, reason);
    }
    if (failure) *failure = result ? ResizeFailure::None : reason;
    return result;
}

} // namespace zarid
