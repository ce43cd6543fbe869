#pragma once
// Decodes a JPEG into 8-bit RGBA (the fourth byte 255), on several threads
// when the file allows it. A baseline picture with restart markers (every
// file this application writes has one after each MCU row, and many cameras
// write them) is cut at restart markers into strips of whole MCU rows, and
// each strip is decoded on its own by libjpeg from the file's headers and its
// part of the entropy-coded data. A strip starts one restart boundary above
// its first row and ends one below its last when the chroma is upsampled
// vertically (4:2:0, 4:4:0), so that the smoothing across MCU rows reads the
// same neighbours as in one pass: the pixels are exactly those of a single
// decode (libjpeg's accurate integer IDCT, fancy upsampling), which is what
// every other picture, and every other kind of file, gets.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "editor/Rgba8Image.hpp"

namespace zarid {
class BandExecutor;
}

namespace zarid::JpegStripDecoder {

// The picture's size and whether it is a plain YCbCr or grey picture this
// decoder reads (CMYK and YCCK are not).
struct Header {
    int width = 0, height = 0;
    bool supported = false;
};
Header readHeader(std::span<const std::uint8_t> jpeg);

// A picture decoded a band of rows at a time, for a caller that works down
// it and never holds all of it: made for the pictures `decode` cuts into
// strips (baseline, one scan, restart markers), nothing for the others.
// Each band is decoded from the restart marker at or above its first row
// (with the rows the chroma's smoothing reads), so its pixels are exactly
// those of a single decode.
class Bands {
public:
    static std::optional<Bands> open(std::span<const std::uint8_t> jpeg);
    int width() const;
    int height() const;
    // Picture rows [first, first + out.height) into `out`, which is as wide
    // as the picture; false on failure. Any thread, several at once.
    bool decodeRows(int first, MutableRgba8View out) const;

    struct State;

private:
    friend int decode(std::span<const std::uint8_t> jpeg, MutableRgba8View out, BandExecutor& executor);
    explicit Bands(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    std::shared_ptr<const State> state_;
};

// A picture decoded once from its top, a band of rows at a time, on the
// calling thread: for a caller that streams a picture `Bands` cannot cut
// (no restart markers) and never holds it whole. Any JPEG of the kinds
// `readHeader` supports; its pixels are those of `decode`'s single pass.
class Rows {
public:
    static std::unique_ptr<Rows> open(std::span<const std::uint8_t> jpeg);
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    int width() const;
    int height() const;
    // The next out.height rows into `out`, which is as wide as the picture;
    // false on failure, and for every call after one.
    bool read(MutableRgba8View out);
    // Decodes the next `count` rows and drops them.
    bool skip(int count);

    struct Codec;

private:
    explicit Rows(std::unique_ptr<Codec> codec);
    std::unique_ptr<Codec> codec_;
};

// Decodes `jpeg` into `out`, which must have its size. Damaged data that
// libjpeg gets through with a warning still counts as decoded; rows it could
// not give are left black. Answers how many strips were decoded (1 for a
// single pass), 0 on failure.
int decode(std::span<const std::uint8_t> jpeg, MutableRgba8View out, BandExecutor& executor);

} // namespace zarid::JpegStripDecoder
