#include "library/ImageDimensions.hpp"

#include <exiv2/exiv2.hpp>

#include <mutex>

#include "library/JpegHeader.hpp"
#include "library/MediaKind.hpp"

namespace zarid {

namespace {

void initialiseExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

} // namespace

std::optional<Size> displayPixelSize(const std::filesystem::path& file) {
    if (mediaKindOf(file) == MediaKind::jpeg) {
        const auto header = JpegHeader::read(file);
        if (!header) return std::nullopt;
        const auto w = static_cast<double>(header->width);
        const auto h = static_cast<double>(header->height);
        if (header->orientation >= 5 && header->orientation <= 8) return Size{h, w};
        return Size{w, h};
    }
    initialiseExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(file.string());
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        const double width = image->pixelWidth();
        const double height = image->pixelHeight();
        if (!(width > 0) || !(height > 0)) return std::nullopt;
        long orientation = 1;
        const auto& exif = image->exifData();
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            const auto type = it->typeId();
            if (type == Exiv2::unsignedShort || type == Exiv2::unsignedLong || type == Exiv2::signedShort ||
                type == Exiv2::signedLong || type == Exiv2::unsignedByte)
                orientation = it->toLong();
        }
        if (orientation >= 5 && orientation <= 8) return Size{height, width};
        return Size{width, height};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> displayAspectRatio(const std::filesystem::path& file) {
    const auto size = displayPixelSize(file);
    if (!size) return std::nullopt;
    return size->width / size->height;
}

} // namespace zarid
