/*
 * Turns a file into a thumbnail QImage for the cache. decodeTier is the entry for a load: it sends
 * videos to the poster decoder and the rest to decodeThumbnail, which chooses by media kind, then
 * by leading bytes, and falls back to Qt's readers. The domain decoders return ThumbnailImage
 * pixels, which toQImage hands over to Qt along with the duty to free them. A null QImage stands
 * for any failure or cancellation, so callers cannot tell the causes apart from the result.
 */
#include "library/services/ThumbnailDecoder.hpp"

#include "core/Log.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/MediaKind.hpp"
#include "library/ThumbnailDecoding.hpp"

#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

namespace zarid {

namespace {

constexpr std::string_view kThumbnailDecoderCategory = "ThumbnailCache";

QImage jpegThumbnail(const std::filesystem::path& file, int pixelSize)
{
    const auto read = readWholeFileToScratch(file);
    if (!read) {
        log::error(kThumbnailDecoderCategory, "Failed to create image source for " + log::priv(file.filename().string()));
        return {};
    }
    if (auto image = decodeJpegThumbnail(read->bytes(), pixelSize)) return toQImage(std::move(*image));
    return {};
}

// Tests for the JPEG start marker FF D8 followed by the FF that opens the next marker. A file
// shorter than three bytes, or one that cannot be opened, answers false.
bool looksLikeJpeg(const std::filesystem::path& file)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    unsigned char magic[3] = {};
    const bool jpeg = std::fread(magic, 1, 3, f) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    std::fclose(f);
    return jpeg;
}

} // namespace

namespace {

// Pictures the cache keeps live for minutes among short-lived decoder
// buffers. Taken from the heap, each one pins the pages around it after the
// decoder's buffers are freed, and the heap grows to several times what is
// in use; in pages of their own they go back to the system when dropped.
constexpr std::size_t kPageBackedFrom = 64 * 1024;

// QImage passes its cleanup function a single pointer, while munmap needs the length as well, so
// both travel in this block.
struct PageBlock {
    void* address;
    std::size_t length;
};

// Copies the pixels into a mapping owned by the returned QImage and unmapped when the last image
// sharing it goes away. A failed mapping gives a null image, which sends toQImage to its heap
// path.
QImage pageBackedCopy(const ThumbnailImage& image, QImage::Format format)
{
    const std::size_t bytes = image.pixels.size();
    // Populated at once: one call instead of a page fault per page, which
    // costs much more on a virtual machine and serialises the threads
    // that decode at once.
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) return {};
    std::memcpy(address, image.pixels.data(), bytes);
    auto* block = new PageBlock{address, bytes};
    return QImage(static_cast<uchar*>(address), image.width, image.height, static_cast<qsizetype>(image.stride()), format,
                  [](void* p) {
                      auto* b = static_cast<PageBlock*>(p);
                      ::munmap(b->address, b->length);
                      delete b;
                  },
                  block);
}

} // namespace

// Pixel data of 64 KiB or more is copied into its own pages; smaller data is moved, not copied. At
// four bytes a pixel without row padding, 128 x 128 is 65536 bytes and just reaches the limit.
QImage toQImage(ThumbnailImage image)
{
    if (image.empty()) return {};
    const QImage::Format format = image.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    if (image.pixels.size() >= kPageBackedFrom)
        if (QImage copy = pageBackedCopy(image, format); !copy.isNull()) return copy;
    // QImage does not own a buffer passed to it, so the vector lives on the heap until the cleanup
    // function deletes it.
    auto* pixels = new std::vector<std::uint8_t>(std::move(image.pixels));
    return QImage(pixels->data(), image.width, image.height, static_cast<qsizetype>(image.stride()),
                  format, [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, pixels);
}

ThumbnailImage fromQImage(const QImage& source)
{
    if (source.isNull()) return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    ThumbnailImage out = ThumbnailImage::allocate(image.width(), image.height(), alpha);
    // Copied row by row because each side has its own stride.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.row(y), image.constScanLine(y), out.stride());
    return out;
}

QImage decodeWithImageReader(const std::filesystem::path& file, int pixelSize)
{
    QImageReader reader(QString::fromStdString(file.string()));
    // Applies the stored orientation during read().
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Asks the reader for a reduced image where the format supports it, which saves memory on
    // large files. With a factor of 4, 4000 x 3000 is read as 1000 x 750; the lower bound of 1
    // keeps a side shorter than the factor from becoming 0.
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const int factor = thumbnailSubsampleFactor(size.width(), size.height(), pixelSize);
        if (factor > 1) reader.setScaledSize(QSize(std::max(1, size.width() / factor), std::max(1, size.height() / factor)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        log::error(kThumbnailDecoderCategory, "Failed to create image source for " + log::priv(file.filename().string()));
        return {};
    }
    const QColorSpace colorSpace = image.colorSpace();
    // Images without a colour space are taken as they are. Deeper ones go through 64 bits per
    // pixel, so precision is not lost before the conversion to sRGB.
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        if (image.depth() > 32) image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    // Shrinks only: 1000 x 750 at a pixel size of 256 becomes 256 x 192, while a smaller picture
    // keeps its size.
    if (std::max(image.width(), image.height()) > pixelSize)
        image = image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
}

QImage decodeThumbnail(const std::filesystem::path& file, int pixelSize)
{
    // Comes before the steps that open the file, so one whose content is not on this machine is
    // never read here.
    if (!isAvailableLocally(file)) return {};
    log::debug(kThumbnailDecoderCategory, "thumb-decode " + std::to_string(pixelSize) + "px");
    // JPEG content is recognised by its bytes too, whatever the extension says.
    const auto kind = mediaKindOf(file);
    if (kind == MediaKind::heic) {
        if (auto image = decodeHeifThumbnail(file, pixelSize)) return toQImage(std::move(*image));
        return {};
    }
    if (kind == MediaKind::raw) {
        if (auto image = decodeRawThumbnail(file, pixelSize)) return toQImage(std::move(*image));
        return {};
    }
    // Runs after the HEIC and RAW branches, so files of those kinds never reach the byte test.
    if (looksLikeJpeg(file)) return jpegThumbnail(file, pixelSize);
    return decodeWithImageReader(file, pixelSize);
}

QImage videoPoster(const std::filesystem::path& file, int pixelSize)
{
    if (auto image = decodeVideoPoster(file, pixelSize)) return toQImage(std::move(*image));
    return {};
}

// The flag is not passed to the decoders, so a cancel that arrives during decoding takes effect
// once the decoder returns.
QImage decodeTier(const std::filesystem::path& file, ThumbnailTier tier, const std::atomic<bool>& cancelled)
{
    if (cancelled.load()) return {};
    QImage image = mediaKindOf(file) == MediaKind::video ? videoPoster(file, pixelSize(tier)) : decodeThumbnail(file, pixelSize(tier));
    if (cancelled.load()) return {};
    return image;
}

} // namespace zarid
