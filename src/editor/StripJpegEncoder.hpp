#pragma once
// Encodes a large image as one baseline JPEG in parallel: horizontal strips
// of whole MCU rows are compressed at once on the band executor's threads,
// each with a restart marker after every MCU row, and their entropy-coded
// data is joined behind the first strip's headers. Restart markers reset the
// DC predictors, and every strip uses the same standard Huffman and
// quantisation tables, so the result is the same picture a single pass with
// the same restart interval gives.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <vector>

namespace zarid::StripJpegEncoder {

// Byte order of the pixels handed to the encoder. The four-byte orders skip
// their fourth byte; all three give the same file for the same colours.
enum class PixelFormat { rgb, rgbx, bgrx };

int bytesPerPixel(PixelFormat format);

// Where the encoder reads rows from: `row(y, scratch)` returns row y, either
// a pointer into existing pixels or `scratch` (width × bytesPerPixel bytes,
// one per strip) after filling it. Called from several threads at once for
// different rows.
struct RowSource {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgb;
    std::function<const std::uint8_t*(int y, std::uint8_t* scratch)> row;

    // Rows of existing pixels, `stride` bytes apart.
    static RowSource pixels(const std::uint8_t* data, int width, int height, std::ptrdiff_t stride,
                            PixelFormat format);
};

// Where the encoder takes its rows a strip at a time, for a caller that
// makes them strip by strip and never holds the whole picture:
// `make(y0, rows, encode)` makes rows [y0, y0 + rows) and calls
// `encode(data, stride)` with them (the first row at `data`, `stride` bytes
// apart), answering what it answers; false when the rows cannot be made.
// Called from several threads at once for different strips.
struct StripSource {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgb;
    using Encode = std::function<bool(const std::uint8_t* data, std::ptrdiff_t stride)>;
    std::function<bool(int y0, int rows, const Encode& encode)> make;
};

// An encoded picture as pieces: the headers (SOI up to and including SOS)
// and the entropy-coded data behind them. A caller may add segments to the
// headers before joining, which saves a copy of the whole file, and may
// write the parts one after the other instead of joining them.
struct Pieces {
    std::vector<std::uint8_t> headers;
    struct Strip {
        std::span<const std::uint8_t> data; // the strip's entropy-coded data
        std::vector<std::uint8_t> overflow; // holds it when it did not fit its reservation
    };
    std::vector<Strip> strips;
    std::shared_ptr<std::uint8_t> memory; // the strips' reservation

    Pieces() = default;
    Pieces(Pieces&&) = default;
    Pieces& operator=(Pieces&&) = default;
    Pieces(const Pieces&) = delete; // the strips point into the pieces' own memory
    Pieces& operator=(const Pieces&) = delete;

    std::size_t size() const;
    // The file in order: headers, each strip's data with a restart marker
    // between two strips, EOI.
    std::vector<std::span<const std::uint8_t>> parts() const;
    std::vector<std::uint8_t> join() const;
};

// `source` in `strips` strips (1 or more) at `quality` with TurboJPEG's
// subsampling value; the same settings as `encode`. Nothing on any failure.
std::optional<Pieces> encodePieces(const RowSource& source, int quality, int subsampling, int strips);
std::optional<Pieces> encodePieces(const StripSource& source, int quality, int subsampling, int strips);

// The same file as `encodePieces` gives for `source`, made on the calling
// thread alone: `source.make` is called for consecutive bands of rows from
// the top, one after the other (for a source that can only make its rows in
// order), and the pieces hold one strip. For a caller that runs several
// files at once, one per thread.
std::optional<Pieces> encodeInOrder(const StripSource& source, int quality, int subsampling);

// The rows of the bands `encodeInOrder` asks `source.make` for (the last one
// shorter): 16, a multiple of the MCU's height.
int inOrderBandRows(int subsampling);

// Packed RGB rows (width * 3 bytes each) at `quality` with TurboJPEG's
// subsampling value `subsampling` (4:4:4, 4:2:2, 4:2:0, grey, 4:4:0, 4:1:1),
// accurate DCT. Nothing on any failure.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* rgb, int width, int height, int quality,
                                                int subsampling, int strips);

} // namespace zarid::StripJpegEncoder
