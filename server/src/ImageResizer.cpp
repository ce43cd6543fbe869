#include "ImageResizer.hpp"

#include <QBuffer>
#include <QImage>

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

std::optional<ResizedImage> resizeJpeg(const std::string& bytes, int width, int height, int quality, ResizeMode mode) {
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) return std::nullopt;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(decoder.get(), src, static_cast<unsigned long>(bytes.size()), &w, &h, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 200'000'000LL) return std::nullopt;
    cv::Mat rgb(h, w, CV_8UC3);
    if (tjDecompress2(decoder.get(), src, static_cast<unsigned long>(bytes.size()), rgb.data, w, 0, h, TJPF_RGB, 0) != 0)
        return std::nullopt;
    Geometry g = plan(w, h, width, height, mode);
    cv::Mat scaled;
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

std::optional<ResizedImage> resizeOther(const std::string& bytes, int width, int height, ResizeMode mode) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) || image.isNull())
        return std::nullopt;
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

std::optional<ResizedImage> resizeImage(const std::string& bytes, int width, int height, int quality, ResizeMode mode) {
    if (width <= 0 && height <= 0) return std::nullopt;
    bool jpeg = bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
    return jpeg ? resizeJpeg(bytes, width, height, quality, mode) : resizeOther(bytes, width, height, mode);
}

} // namespace zarid
