#pragma once
// Builds small JPEG files around a hand-made maker note, byte by byte, for the
// maker-note parser tests and the fuzz seeds.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarid::test {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian) : big_(bigEndian) {}
    Bytes bytes;
    std::size_t size() const { return bytes.size(); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        if (big_) {
            u8(static_cast<std::uint8_t>(v >> 8));
            u8(static_cast<std::uint8_t>(v));
        } else {
            u8(static_cast<std::uint8_t>(v));
            u8(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void u32(std::uint32_t v) {
        if (big_) {
            u16(static_cast<std::uint16_t>(v >> 16));
            u16(static_cast<std::uint16_t>(v));
        } else {
            u16(static_cast<std::uint16_t>(v));
            u16(static_cast<std::uint16_t>(v >> 16));
        }
    }
    void text(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    void patch32(std::size_t at, std::uint32_t v) {
        ByteWriter w(big_);
        w.u32(v);
        std::copy(w.bytes.begin(), w.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

private:
    bool big_;
};

// Value bytes of one or more numbers in a byte order.
inline Bytes u16s(bool big, std::initializer_list<std::uint16_t> values) {
    ByteWriter w(big);
    for (auto v : values) w.u16(v);
    return w.bytes;
}
inline Bytes u32s(bool big, std::initializer_list<std::int64_t> values) {
    ByteWriter w(big);
    for (auto v : values) w.u32(static_cast<std::uint32_t>(v));
    return w.bytes;
}

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value; // up to 4 bytes sit in the entry, longer values after the directory
};

// A directory (count, entries, next-directory 0) followed by its long values.
// `start` is the directory's offset from the point the value offsets count from.
inline Bytes directory(const std::vector<Entry>& entries, bool big, std::uint32_t start) {
    ByteWriter w(big);
    w.u16(static_cast<std::uint16_t>(entries.size()));
    Bytes data;
    const std::uint32_t dataStart = start + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    for (const auto& e : entries) {
        w.u16(e.tag);
        w.u16(e.type);
        w.u32(e.count);
        if (e.value.size() <= 4) {
            Bytes inl = e.value;
            inl.resize(4, 0);
            w.append(inl);
        } else {
            w.u32(dataStart + static_cast<std::uint32_t>(data.size()));
            data.insert(data.end(), e.value.begin(), e.value.end());
        }
    }
    w.u32(0);
    w.append(data);
    return w.bytes;
}

// A Fujifilm maker note: "FUJIFILM", the little-endian directory offset 12,
// then the directory, always little-endian.
inline Bytes fujifilmNote(const std::vector<Entry>& entries) {
    ByteWriter w(false);
    w.text("FUJIFILM");
    w.u32(12);
    w.append(directory(entries, false, 12));
    return w.bytes;
}

// A Ricoh maker note: "RICOH", 0, the byte-order mark, then the directory;
// value offsets count from the "R".
inline Bytes ricohNote(const std::vector<Entry>& entries, bool big) {
    ByteWriter w(big);
    w.text("RICOH");
    w.u8(0);
    w.text(big ? "MM" : "II");
    w.append(directory(entries, big, 8));
    return w.bytes;
}

// A JPEG whose APP1 Exif block leads, through IFD0 and the Exif directory, to
// `note`. `gap` bytes of padding sit between the directories and the note.
inline Bytes jpegWithMakerNote(const Bytes& note, bool bigTiff, std::size_t gap = 0) {
    ByteWriter tiff(bigTiff);
    tiff.text(bigTiff ? "MM" : "II");
    tiff.u16(42);
    tiff.u32(8);
    // IFD0 at 8: one entry pointing at the Exif directory (at 26).
    tiff.u16(1);
    tiff.u16(0x8769);
    tiff.u16(4);
    tiff.u32(1);
    tiff.u32(26);
    tiff.u32(0);
    // Exif directory at 26: the maker note entry.
    tiff.u16(1);
    tiff.u16(0x927C);
    tiff.u16(7);
    tiff.u32(static_cast<std::uint32_t>(note.size()));
    tiff.u32(static_cast<std::uint32_t>(44 + gap));
    tiff.u32(0);
    tiff.bytes.resize(tiff.bytes.size() + gap, 0);
    tiff.append(note);

    ByteWriter jpeg(true);
    jpeg.u8(0xFF);
    jpeg.u8(0xD8);
    jpeg.u8(0xFF);
    jpeg.u8(0xE1);
    const std::size_t payload = 2 + 6 + tiff.size();
    jpeg.u16(static_cast<std::uint16_t>(payload > 0xFFFF ? 0xFFFF : payload));
    jpeg.text(std::string_view("Exif\0\0", 6));
    jpeg.append(tiff.bytes);
    jpeg.u8(0xFF);
    jpeg.u8(0xD9);
    return jpeg.bytes;
}

} // namespace zarid::test
