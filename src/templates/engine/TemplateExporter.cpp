/*
 * Produces the JPEG bytes of the two exports and reports each failure it detects as an
 * ExportError. Both start from the photo as a row source: framedPhoto wraps those rows in the
 * border and lets the encoder pull them one by one, while card gathers them into a picture, paints
 * the scene from buildCard with it and encodes the painted image. Row sources refer to pixels they
 * do not own, so whatever holds the pixels has to outlive the encoding.
 */
#include "templates/engine/TemplateExporter.hpp"

#include <cstring>
#include <new>
#include <optional>

#include <QSysInfo>

#include "editor/BandExecutor.hpp"
#include "editor/EditedFileWriter.hpp"
#include "templates/BorderCompositor.hpp"
#include "templates/ExportJpeg.hpp"
#include "templates/engine/CardPainter.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid::TemplateExporter {

namespace {

// The photo with its edit at full resolution (the decoded pixels unchanged
// when nothing is edited) as rows for the encoder, RGB or RGBX in the
// photo's colour space; each edited row is resampled when it is read.
std::optional<StripJpegEncoder::RowSource> renderedRows(const PhotoInput& in) {
    // A missing, empty or not yet upright photo gives no rows, which both exports report as
    // noPhoto.
    if (!in.image || in.image->isEmpty() || !in.orientationApplied) return std::nullopt;
    try {
        if (in.hasEdits)
            return EditedFileWriter::renderFinalRows(EditedFileWriter::renderParams(in.image, in.colorSpace, in.edit));
        const Rgba8Image& image = *in.image;
        auto rows = StripJpegEncoder::RowSource::pixels(image.row(0), image.width(), image.height(), image.stride(),
                                                        StripJpegEncoder::PixelFormat::rgbx);
        // The row reader points into the photo's memory. Capturing the shared pointer in the
        // wrapper keeps that memory alive for as long as the rows are in use, even if the caller
        // drops its PhotoInput.
        rows.row = [keep = in.image, read = std::move(rows.row)](int y, std::uint8_t* s) { return read(y, s); };
        return rows;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The card's photo: every row gathered into an opaque RGBA picture.
CardImage cardImageOf(const StripJpegEncoder::RowSource& rows, std::shared_ptr<const IccColorTransform> space) {
    auto pixels = std::make_shared<Rgba8Image>(rows.width, rows.height);
    const int bpp = StripJpegEncoder::bytesPerPixel(rows.format);
    BandExecutor::shared().forBands(rows.height, 16, [&](int y0, int y1) {
        // Each band has its own scratch row and writes only its own lines of the result, so bands
        // share no writable memory. The reader returns the pointer to use, which need not be the
        // scratch buffer.
        std::vector<std::uint8_t> scratch(std::size_t(rows.width) * std::size_t(bpp));
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = rows.row(y, scratch.data());
            std::uint8_t* d = pixels->row(y);
            // The source advances by its own bytes per pixel and the target by 4. Alpha is always
            // written as 255, so a filler byte in the source never becomes transparency.
            for (int x = 0; x < rows.width; ++x, s += bpp, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
    });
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
    auto rows = renderedRows(photo);
    if (!rows) return ExportError::noPhoto;
    ExportJpeg::Input enc;
    try {
        // The colour space may be null here, which stands for an sRGB photo.
        enc.rows = framedRows(std::move(*rows), border, photo.colorSpace.get());
    } catch (const std::bad_alloc&) {
        return ExportError::borderFailed;
    }
    // JPEG stores width and height in 16 bits, so 65535 is the limit. The framed size is what
    // counts: a 65500 wide photo that its border brings to 65540 is refused.
    if (enc.rows.width < 1 || enc.rows.height < 1 || enc.rows.width > 65535 || enc.rows.height > 65535)
        return ExportError::borderFailed;
    enc.width = enc.rows.width;
    enc.height = enc.rows.height;
    enc.timestamp = timestamp;
    if (photo.colorSpace) enc.iccProfile = photo.colorSpace->iccProfile();
    // Zero is a valid value (4:4:4) and must be kept, hence the test for >= 0; only a negative,
    // unknown value falls back to 4:2:0.
    enc.subsampling = photo.subsampling >= 0 ? photo.subsampling : 2; // TJSAMP_420
    std::optional<std::vector<std::uint8_t>> bytes;
    // Rows are computed while the encoder reads them, so running out of memory during the render
    // can also surface here and counts as encodeFailed.
    try {
        bytes = ExportJpeg::encode(enc);
    } catch (const std::bad_alloc&) {
        return ExportError::encodeFailed;
    }
    if (!bytes) return ExportError::encodeFailed;
    return std::move(*bytes);
}

QImage cardImage(const TemplateCard& card, TemplateSize size, const CardInputs& inputs) {
    // Scale 2 doubles design points into pixels: the post scaffold's 792 × 1185 photo box covers
    // 1584 × 2370 pixels.
    return CardPainter::render(buildCard(card.templateID, size, inputs), 2.0);
}

Result card(const TemplateCard& card, TemplateSize size, CardInputs inputs, const CardImage& override,
            const PhotoInput& photo, const std::string& timestamp) {
    // An override wins outright: the open photo is then neither rendered nor checked, so it may be
    // missing. The inputs came by value, so filling slot 1 leaves the caller's copy alone.
    if (!override.isNull()) {
        inputs.photo = override;
    } else if (auto rendered = renderedRows(photo)) {
        try {
            inputs.photo = cardImageOf(*rendered, photo.colorSpace);
        } catch (const std::bad_alloc&) {
            return ExportError::noPhoto;
        }
    } else {
        return ExportError::noPhoto;
    }
    const QImage image = cardImage(card, size, inputs);
    if (image.isNull()) return ExportError::renderFailed;
    // The encoder reads the painted rows in place: RGB32 is B, G, R, X in
    // memory on little-endian machines.
    using StripJpegEncoder::PixelFormat;
    const bool bgrx = image.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Without a conversion this shares the painted image's memory. It has to stay in scope until
    // encode returns, because the row source below only points into it.
    const QImage pixels = bgrx ? image : image.convertToFormat(QImage::Format_RGBX8888);
    ExportJpeg::Input enc;
    // The stride is passed separately because a QImage row can be longer than its width times 4.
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
