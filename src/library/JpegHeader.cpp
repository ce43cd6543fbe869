/*
 * Walks a JPEG's marker segments from the start until a frame header gives the size, picking up
 * the orientation from an Exif segment passed on the way. Files and memory buffers both become a
 * stdio stream, so one loop serves both entry points. That loop skips unneeded segments by seeking
 * and gives up at scan data, end of image or a short read. The Exif parser works on bytes alone
 * and may run twice on one segment, first on a prefix and then on the whole.
 */
#include "library/JpegHeader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zarid {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives null after a
// failed open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int readByte(std::FILE* f) { return std::fgetc(f); }

// Big-endian, as JPEG stores its numbers: bytes 01 2C give 300.
std::optional<std::uint16_t> readU16(std::FILE* f) {
    const int hi = readByte(f);
    const int lo = readByte(f);
    if (hi == EOF || lo == EOF) return std::nullopt;
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

// Bytes of an Exif segment read before looking for the orientation.
constexpr std::size_t kExifPrefix = 4096;

// C4, C8 and CC lie inside the frame marker range but carry no frame size.
bool isStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<JpegHeader> readStream(std::FILE* file) {
    if (readByte(file) != 0xFF || readByte(file) != 0xD8) return std::nullopt;
    JpegHeader header;
    bool orientationSeen = false;
    for (;;) {
        int c = readByte(file);
        if (c == EOF) return std::nullopt;
        if (c != 0xFF) continue; // tolerate stray bytes between segments
        int marker;
        // Any number of FF fill bytes may precede a marker code; the loop stops at the first other
        // byte.
        do {
            marker = readByte(file);
        } while (marker == 0xFF);
        if (marker == EOF) return std::nullopt;
        // These markers have no length field; reading one would swallow the start of the next
        // segment.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt; // no frame header before the data
        const auto length = readU16(file);
        // The length counts its own two bytes, so a value below 2 is invalid and would wrap the
        // subtraction below.
        if (!length || *length < 2) return std::nullopt;
        const std::size_t payload = *length - 2u;
        if (isStartOfFrame(marker)) {
            // One byte of precision, then two each of height and width, in that order.
            if (payload < 5) return std::nullopt;
            if (readByte(file) == EOF) return std::nullopt; // precision
            const auto h = readU16(file);
            const auto w = readU16(file);
            if (!h || !w || *h == 0 || *w == 0) return std::nullopt;
            header.height = *h;
            header.width = *w;
            return header;
        }
        if (marker == 0xE1 && !orientationSeen) {
            // The orientation sits in the first directory, near the start of
            // the segment; the rest (maker notes, thumbnail) is read only
            // when the directory lies further in.
            std::vector<std::uint8_t> bytes(std::min(payload, kExifPrefix));
            if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
            std::size_t rest = payload - bytes.size();
            if (bytes.size() >= 6 && std::memcmp(bytes.data(), "Exif\0\0", 6) == 0) {
                orientationSeen = true;
                auto orientation = JpegHeader::orientationFromExif(bytes);
                // No result can mean the directory lies beyond the prefix. For a payload of 10000,
                // the first 4096 bytes stay in place and the other 5904 are appended, so offsets
                // still hold.
                if (!orientation && rest > 0) {
                    const std::size_t had = bytes.size();
                    bytes.resize(payload);
                    if (std::fread(bytes.data() + had, 1, rest, file) != rest) return std::nullopt;
                    rest = 0;
                    orientation = JpegHeader::orientationFromExif(bytes);
                }
                header.orientation = orientation.value_or(1);
            }
            if (rest > 0 && std::fseek(file, static_cast<long>(rest), SEEK_CUR) != 0) return std::nullopt;
            continue;
        }
        if (std::fseek(file, static_cast<long>(payload), SEEK_CUR) != 0) return std::nullopt;
    }
}

} // namespace

std::optional<int> JpegHeader::orientationFromExif(std::span<const std::uint8_t> p) {
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The signature plus the 8-byte TIFF header, which makes the reads at offsets 0 to 7 below
    // valid.
    if (p.size() < 6 + 8 || std::memcmp(p.data(), kExif, 6) != 0) return std::nullopt;
    const auto tiff = p.subspan(6);
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return std::nullopt;
    // Neither reader checks bounds; each use must first establish that the bytes exist.
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? (tiff[at] | (tiff[at + 1] << 8)) : ((tiff[at] << 8) | tiff[at + 1]);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
    };
    if (u16(2) != 42) return std::nullopt;
    const std::size_t ifd = u32(4);
    // Compared by subtraction, so a huge offset cannot overflow a sum.
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return std::nullopt;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry > tiff.size() || tiff.size() - entry < 12) return std::nullopt;
        if (u16(entry) != 0x0112) continue;
        const auto type = u16(entry + 2);
        if (u32(entry + 4) < 1) return std::nullopt;
        // A SHORT fills the first two bytes of the value field in either byte order. Big-endian 00
        // 06 00 00 is 6 here, but would be 393216 read as 32 bits.
        if (type == 3) return static_cast<int>(u16(entry + 8)); // SHORT
        if (type == 4) return static_cast<int>(u32(entry + 8) & 0xFFFF); // LONG, kept in range
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<JpegHeader> JpegHeader::read(const std::filesystem::path& file) {
    File f(std::fopen(file.c_str(), "rb"));
    if (!f) return std::nullopt;
    return readStream(f.get());
}

std::optional<JpegHeader> JpegHeader::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    // fmemopen wants a non-const pointer, but read mode does not write through it. The stream uses
    // the caller's buffer and is closed before returning.
    File f(::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!f) return std::nullopt;
    return readStream(f.get());
}

} // namespace zarid
