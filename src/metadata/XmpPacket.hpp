#pragma once
// Brings the facts an edit changes up to date inside an XMP packet that is
// carried into a written file: tiff:Orientation, tiff:ImageWidth and
// tiff:ImageLength, exif:PixelXDimension and exif:PixelYDimension. Only
// properties the packet already holds are rewritten; nothing is added and
// every other property is kept. Parsing and serialising go through exiv2's
// XMP support, one packet at a time; safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarid::XmpPacket {

struct ImageFacts {
    std::int64_t width = 0, height = 0;       // the written pixel size
    std::optional<std::uint16_t> orientation; // absent: left as it is
};

enum class Outcome {
    unchanged,  // nothing to change: the packet's own bytes
    rewritten,  // the new packet
    unparsable, // exiv2 could not parse or serialise it: the packet's own bytes
    tooLarge,   // the rewrite would not fit `maxSize`: the packet's own bytes
};

struct Result {
    Outcome outcome = Outcome::unchanged;
    std::string packet;
};

const char* describe(Outcome outcome);

// The packet with the facts written into the properties it holds. A packet
// that cannot be parsed, or whose rewrite would be longer than `maxSize`
// bytes, comes back as it was.
Result rewrite(std::string_view packet, const ImageFacts& facts, std::size_t maxSize);

} // namespace zarid::XmpPacket
