#include "templates/engine/TemplateExporter.hpp"

#include <cstring>
#include <new>
#include <optional>

#include <QSysInfo>

#include "editor/EditedFileWriter.hpp"
#include "templates/BorderCompositor.hpp"
#include "templates/ExportJpeg.hpp"
#include "templates/engine/CardPainter.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid::TemplateExporter {

namespace {

// The photo with its edit at full resolution (the decoded pixels unchanged
// when nothing is edited), packed RGB in the photo's colour space.
std::optional<RgbImage> renderedPhoto(const PhotoInput& in) {
    if (!in.image || in.image->isEmpty() || !in.orientationApplied) return std::nullopt;
    try {
        if (in.hasEdits)
            return EditedFileWriter::renderFinal(EditedFileWriter::renderParams(in.image, in.colorSpace, in.edit));
        RgbImage out;
        out.width = in.image->width();
        out.height = in.image->height();
        out.pixels.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
        for (int y = 0; y < out.height; ++y) {
            const std::uint8_t* s = in.image->row(y);
            std::uint8_t* d = out.pixels.data() + std::size_t(y) * std::size_t(out.width) * 3;
            for (int x = 0; x < out.width; ++x, s += 4, d += 3) std::memcpy(d, s, 3);
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

CardImage cardImageOf(RgbImage&& rgb, std::shared_ptr<const IccColorTransform> space) {
    auto pixels = std::make_shared<Rgba8Image>(rgb.width, rgb.height);
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* s = rgb.pixels.data() + std::size_t(y) * std::size_t(rgb.width) * 3;
        std::uint8_t* d = pixels->row(y);
        for (int x = 0; x < rgb.width; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    rgb.pixels = {};
    return CardImage::fromRgba8(std::move(pixels), std::move(space));
}

} // namespace

const char* description(ExportError error) {
    switch (error) {
    case ExportError::noPhoto: return "Couldn't prepare the photo for export.";
    case ExportError::renderFailed: return "The template couldn't be rendered.";
    case ExportError::borderFailed: return "The bordered image couldn't be rendered.";
    case ExportError::encodeFailed: return "The JPEG file couldn't be encoded.";
    }
    return "";
}

Result framedPhoto(const PhotoInput& photo, const BorderState& border, const std::string& timestamp) {
    // The encoder reads the framed rows straight from the photo (unedited)
    // or from its render: no framed copy of the whole picture is made.
    std::optional<RgbImage> rendered;
    ExportJpeg::Input enc;
    try {
        if (!photo.hasEdits && photo.image && !photo.image->isEmpty() && photo.orientationApplied) {
            enc.rows = framedRows(photo.image->view(), border, photo.colorSpace.get());
        } else {
            rendered = renderedPhoto(photo);
            if (!rendered) return ExportError::noPhoto;
            enc.rows = framedRows(*rendered, border, photo.colorSpace.get());
        }
    } catch (const std::bad_alloc&) {
        return ExportError::borderFailed;
    }
    if (enc.rows.width < 1 || enc.rows.height < 1 || enc.rows.width > 65535 || enc.rows.height > 65535)
        return ExportError::borderFailed;
    enc.width = enc.rows.width;
    enc.height = enc.rows.height;
    enc.timestamp = timestamp;
    if (photo.colorSpace) enc.iccProfile = photo.colorSpace->iccProfile();
    enc.subsampling = photo.subsampling >= 0 ? photo.subsampling : 2; // TJSAMP_420
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = ExportJpeg::encode(enc);
    } catch (const std::bad_alloc&) {
        return ExportError::encodeFailed;
    }
    if (!bytes) return ExportError::encodeFailed;
    return std::move(*bytes);
}

QImage cardImage(const TemplateCard& card, TemplateSize size, const CardInputs& inputs) {
    return CardPainter::render(buildCard(card.templateID, size, inputs), 2.0);
}

Result card(const TemplateCard& card, TemplateSize size, CardInputs inputs, const CardImage& override,
            const PhotoInput& photo, const std::string& timestamp) {
    if (!override.isNull()) {
        inputs.photo = override;
    } else if (auto rendered = renderedPhoto(photo)) {
        inputs.photo = cardImageOf(std::move(*rendered), photo.colorSpace);
    } else {
        return ExportError::noPhoto;
    }
    const QImage image = cardImage(card, size, inputs);
    if (image.isNull()) return ExportError::renderFailed;
    // The encoder reads the painted rows in place: RGB32 is B, G, R, X in
    // memory on little-endian machines.
    using StripJpegEncoder::PixelFormat;
    const bool bgrx = image.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const QImage pixels = bgrx ? image : image.convertToFormat(QImage::Format_RGBX8888);
    ExportJpeg::Input enc;
    enc.rows = StripJpegEncoder::RowSource::pixels(pixels.constBits(), pixels.width(), pixels.height(),
                                                   pixels.bytesPerLine(), bgrx ? PixelFormat::bgrx : PixelFormat::rgbx);
    enc.width = pixels.width();
    enc.height = pixels.height();
    enc.timestamp = timestamp;
    auto bytes = ExportJpeg::encode(enc);
    if (!bytes) return ExportError::encodeFailed;
    return std::move(*bytes);
}

} // namespace zarid::TemplateExporter
