/*
 * Reads the camera settings a Fujifilm body writes into a JPEG's Exif maker note and turns them
 * into display texts. The path runs from the JPEG segments to the Exif payload, through the TIFF
 * directories to the maker note, then through the note's own directory into a tag map that is
 * decoded with the catalogue's code tables. Offsets are absolute within the reader, but each
 * stored one counts from its own base, the TIFF header or the note start. Unreadable data ends the
 * search or leaves a single setting absent, without an exception for bad offsets.
 */
#include "metadata/FujifilmMakerNoteParser.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

#include "metadata/FujifilmOptions.hpp"
#include "metadata/SpecData.hpp"

namespace zarid {

// Walks the JPEG segments from just after the two-byte start marker and returns the offset of the
// "Exif" text itself, not of its segment. An APP1 segment with other content, such as XMP, is
// stepped over.
std::optional<std::int64_t> findExifPayload(const BinaryReader& reader) {
    const std::int64_t size = reader.size();
    std::int64_t offset = 2;
    // The bound guarantees that the marker and length bytes lie inside the buffer, which the
    // unchecked dereferences below rely on.
    while (offset + 4 < size) {
        if (reader.readUInt8(offset) != 0xFF) return std::nullopt;
        const std::uint8_t marker = *reader.readUInt8(offset + 1);
        const std::uint16_t length = *reader.readUInt16BE(offset + 2);
        if (marker == 0xE1 && offset + 8 <= size && reader.matches(offset + 4, "Exif")) return offset + 4;
        // Start of scan: compressed image data follows, which is not laid out as segments.
        if (marker == 0xDA) return std::nullopt;
        // The stored length counts its own two bytes but not the two marker bytes: a segment at 2
        // with length 16 is followed by one at 20. Even a length of 0 moves on by 2, so the loop
        // ends.
        offset += 2 + length;
    }
    return std::nullopt;
}

// Returns the 32-bit value field of the first entry with `tag`, without looking at the entry's
// type. It therefore suits tags stored as a single LONG, such as a pointer to another directory.
std::optional<std::uint32_t> ifdTagLongValue(const BinaryReader& reader, bool bigEndian, std::int64_t directory,
                                             std::uint16_t tag) {
    auto u16 = [&](std::int64_t o) { return bigEndian ? reader.readUInt16BE(o) : reader.readUInt16LE(o); };
    auto count = u16(directory);
    if (!count || *count == 0) return std::nullopt;
    for (std::int64_t i = 0; i < *count; ++i) {
        // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at 2,
        // element count at 4, value or offset at 8.
        const std::int64_t entry = directory + 2 + 12 * i;
        if (u16(entry) != tag) continue; // an unreadable tag is passed over
        return bigEndian ? reader.readUInt32BE(entry + 8) : reader.readUInt32LE(entry + 8);
    }
    return std::nullopt;
}

// Converts a decimal catalogue key with an optional sign to T, or yields nothing when the text is
// malformed or out of range. Only one sign is taken off, so "+-5" fails the digit check.
template <typename T>
std::optional<T> parseCatalogueCode(std::string_view key) {
    bool negative = false;
    if (!key.empty() && (key.front() == '+' || key.front() == '-')) {
        negative = key.front() == '-';
        key.remove_prefix(1);
    }
    if (key.empty()) return std::nullopt;
    for (char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), magnitude);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    // For int32_t "-2147483648" is accepted and "-2147483649" is not; for an unsigned T the limit
    // is 0, so "-0" is the one negative value that passes. Negating in 64 bits keeps the lowest
    // value from overflowing.
    if (negative) {
        // The magnitude of the lowest value of T is max + 1.
        const std::uint64_t limit = std::numeric_limits<T>::is_signed
                                        ? static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1
                                        : 0;
        if (magnitude > limit) return std::nullopt;
        return static_cast<T>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(magnitude);
}

// The template is defined in this source file, so the key types used elsewhere have to be
// instantiated here.
template std::optional<std::uint16_t> parseCatalogueCode<std::uint16_t>(std::string_view);
template std::optional<std::int32_t> parseCatalogueCode<std::int32_t>(std::string_view);

// Allocates `limit` bytes up front whatever the file's size, then shrinks to what was read;
// `limit` must not be negative. A short read is not an error: a 10-byte file gives 10 bytes, an
// empty one an empty vector, and only a failed open gives nothing.
std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::filesystem::path& file, std::int64_t limit) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.resize(static_cast<std::size_t>(limit));
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f); // an error on closing changes nothing
    bytes.resize(got);
    return bytes;
}

namespace FujifilmMakerNoteParser {

namespace {

// Keys that do not parse as Key are left out. Where two keys give the same code, as "1" and "+1"
// do, the one met later in the table wins.
template <typename Key>
std::unordered_map<Key, std::string> buildCodeTable(const CatalogueTextTable& table) {
    std::unordered_map<Key, std::string> out;
    for (const auto& [key, text] : table)
        if (auto code = parseCatalogueCode<Key>(key)) out[*code] = text;
    return out;
}

// The pointer refers into the table and is valid only while that table lives unchanged.
template <typename Key>
const std::string* lookup(const std::unordered_map<Key, std::string>& table, Key code) {
    auto it = table.find(code);
    return it == table.end() ? nullptr : &it->second;
}

template <typename Key>
std::optional<std::string> named(const std::unordered_map<Key, std::string>& table, std::optional<Key> code) {
    if (!code) return std::nullopt;
    if (const auto* text = lookup(table, *code)) return *text;
    return std::nullopt;
}

// Lower case without leading zeros, so 0x0600 becomes "600". The buffer is ample for a 32-bit
// value's eight digits.
std::string hex(unsigned value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    (void)ec;
    return std::string(buffer, end);
}

std::string signedNumber(std::int64_t n) { return FujifilmOptions::signedText("", n); }

// The little- or big-endian reads of the TIFF structures.
struct TiffReads {
    const BinaryReader& reader;
    bool bigEndian;
    std::optional<std::uint16_t> u16(std::int64_t o) const {
        return bigEndian ? reader.readUInt16BE(o) : reader.readUInt16LE(o);
    }
    std::optional<std::uint32_t> u32(std::int64_t o) const {
        return bigEndian ? reader.readUInt32BE(o) : reader.readUInt32LE(o);
    }
};

// The absolute offset of the value of the first readable `tag` entry.
std::optional<std::int64_t> findMakerNoteValue(const TiffReads& r, std::int64_t directory, std::uint16_t tag,
                                               std::int64_t tiffStart) {
    auto count = r.u16(directory);
    if (!count || *count == 0) return std::nullopt;
    for (std::int64_t i = 0; i < *count; ++i) {
        const std::int64_t entry = directory + 2 + 12 * i;
        auto entryTag = r.u16(entry);
        if (!entryTag || *entryTag != tag) continue;
        auto type = r.u16(entry + 2);
        auto elements = r.u32(entry + 4);
        if (!type || !elements) continue;
        // Bytes per element: 2 for SHORT, 4 for LONG, and 1 for the rest, which fits the UNDEFINED
        // type a maker note normally has.
        const std::uint64_t unit = *type == 3 ? 2 : *type == 4 ? 4 : 1;
        // TIFF keeps a value of up to four bytes in the entry itself and otherwise stores its
        // offset there. Two SHORTs (4 bytes) are inline, three (6 bytes) are not. The product is
        // 64-bit, so a huge element count cannot wrap round to a small one.
        if (*elements * unit <= 4) return entry + 8;
        auto offset = r.u32(entry + 8);
        if (!offset) return std::nullopt;
        return tiffStart + *offset;
    }
    return std::nullopt;
}

// Reads of a tag's value; nothing when the tag is absent or the read fails.
struct TagReads {
    const std::map<std::uint16_t, FujiTag>& tags;
    const BinaryReader& reader;
    const FujiTag* find(std::uint16_t tag) const {
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : &it->second;
    }
    std::optional<std::uint16_t> u16(std::uint16_t tag) const {
        const auto* t = find(tag);
        return t ? reader.readUInt16LE(t->valueOffset) : std::nullopt;
    }
    // `extra` is a byte distance from the start of the value, so 4 reaches the second element. The
    // cast reinterprets the bits as signed: 0xFFFFFFF0 becomes -16.
    std::optional<std::int32_t> s32(std::uint16_t tag, std::int64_t extra = 0) const {
        const auto* t = find(tag);
        if (!t) return std::nullopt;
        auto v = reader.readUInt32LE(t->valueOffset + extra);
        return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
    }
};

std::string filmSimulationText(const CodeTables& tables, std::uint16_t code) {
    if (const auto* name = lookup(tables.filmSimulations, code)) return *name;
    return "Unknown (0x" + hex(code) + ")";
}

// Both values at zero mean "Off", which is also the result when neither tag is present, as the
// caller passes 0 for a missing one. An unnamed strength gives nothing, while an unnamed size
// falls back to "Small".
std::optional<std::string> grainEffectText(const CodeTables& tables, std::int32_t strength, std::uint16_t size) {
    if (strength == 0 && size == 0) return "Off";
    const auto* strengthName = lookup(tables.grainStrength, strength);
    if (!strengthName) return std::nullopt;
    const auto* sizeName = lookup(tables.grainSize, size);
    return *strengthName + "/" + (sizeName ? *sizeName : std::string("Small"));
}

std::string whiteBalanceText(const CodeTables& tables, std::uint16_t code, std::optional<std::uint16_t> kelvin) {
    if (const auto* name = lookup(tables.whiteBalance, code)) return *name;
    // Reached only when the table has no name for the code. A missing or zero temperature leaves
    // the plain word; 5200 gives "5200K".
    if (code == 0x0FF0) {
        if (!kelvin || *kelvin == 0) return "Kelvin";
        return std::to_string(*kelvin) + "K";
    }
    return "WB (0x" + hex(code) + ")";
}

// Dynamic range. The table names the modes of 0x1402; a body that records
// "manual" there (code 1) keeps the chosen setting in the development
// dynamic range 0x1403 (100, 200 or 400), and a body in D-range priority
// records no 0x1402 at all but 0x1443 (0 auto, 1 fixed) with the fixed
// strength in 0x1444.
std::optional<std::string> dynamicRangeText(const CodeTables& tables, const TagReads& tags) {
    if (auto code = tags.u16(0x1402)) {
        // With code 1 and any other or missing development value, the table's own text for code 1
        // is used.
        if (*code == 1) {
            if (auto development = tags.u16(0x1403);
                development && (*development == 100 || *development == 200 || *development == 400))
                return "DR" + std::to_string(*development);
        }
        return named(tables.dynamicRange, code);
    }
    if (auto priority = tags.u16(0x1443)) {
        if (*priority == 0) return "DR-P Auto";
        if (*priority == 1) {
            // A missing strength counts as 0 and so ends in the default, giving no text.
            switch (tags.u16(0x1444).value_or(0)) {
            case 1: return "DR-P Weak";
            case 2: return "DR-P Strong";
            case 3: return "DR-P Plus";
            default: return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> fineTuneText(const TagReads& tags) {
    const auto* entry = tags.find(0x100A);
    // Red and blue are two consecutive 32-bit values, so an entry with fewer than two elements
    // would make the second read pick up unrelated bytes.
    if (!entry || entry->count < 2) return std::nullopt;
    auto red = tags.s32(0x100A);
    auto blue = tags.s32(0x100A, 4);
    if (!red || !blue || (*red == 0 && *blue == 0)) return std::nullopt;
    // The raw values count 20 per step: -40 and 60 are red -2 and blue 3. A shift of zero on both
    // axes was already dropped above as no fine tuning.
    return FujifilmOptions::signedText("R", *red / 20) + " " + FujifilmOptions::signedText("B", *blue / 20);
}

} // namespace


// Each key type matches the width in which the decoder reads that tag: 32-bit signed for grain
// strength and chrome, 16-bit unsigned for the others. A changed read needs its table changed too.
CodeTables CodeTables::build(const FujifilmSpec& spec) {
    CodeTables t;
    t.filmSimulations = buildCodeTable<std::uint16_t>(spec.filmSimulations);
    t.bwFilmSimulations = buildCodeTable<std::uint16_t>(spec.bwFilmSimulations);
    t.dynamicRange = buildCodeTable<std::uint16_t>(spec.dynamicRange);
    t.whiteBalance = buildCodeTable<std::uint16_t>(spec.whiteBalance);
    t.grainStrength = buildCodeTable<std::int32_t>(spec.grainStrength);
    t.grainSize = buildCodeTable<std::uint16_t>(spec.grainSize);
    t.chrome = buildCodeTable<std::int32_t>(spec.chrome);
    t.saturationColor = buildCodeTable<std::uint16_t>(spec.saturationColor);
    t.sharpness = buildCodeTable<std::uint16_t>(spec.sharpness);
    t.noiseReduction = buildCodeTable<std::uint16_t>(spec.noiseReduction);
    return t;
}

const CodeTables& codeTables() {
    // Built on the first call and kept for the process; C++ makes this initialisation happen once
    // even when threads arrive together.
    static const CodeTables tables = CodeTables::build(SpecData::fujifilm());
    return tables;
}

// Raw -16 gives 2 half steps and the whole-step text for 1, -24 gives 3 and "+1.5", 8 gives -1 and
// "-0.5", and 4 is cut to 0.
std::string toneText(std::int32_t raw) {
    // 16 per whole step, 8 per half step, the sign inverted; values between
    // half steps are cut toward zero.
    const std::int64_t halfSteps = -(static_cast<std::int64_t>(raw) / 8);
    if (halfSteps % 2 == 0) return signedNumber(halfSteps / 2);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.1f", static_cast<double>(halfSteps) / 2.0);
    return buffer;
}

// 1000 raw units per step, cut toward zero: 2500 is shown as 2.
std::string clarityText(std::int32_t raw) { return signedNumber(raw / 1000); }

// Follows the chain from the start-of-image marker over IFD0 and the Exif directory to the maker
// note, and gives up at the first link that is missing or unreadable. The maker is not checked
// here; parseWith does that by the note's signature.
std::optional<std::int64_t> locateMakerNote(const BinaryReader& reader) {
    if (reader.size() < 2 || reader.readUInt8(0) != 0xFF || reader.readUInt8(1) != 0xD8) return std::nullopt;
    auto exif = findExifPayload(reader);
    if (!exif || !reader.matches(*exif, "Exif") || reader.readUInt8(*exif + 4) != 0 || reader.readUInt8(*exif + 5) != 0)
        return std::nullopt;
    // The TIFF header follows "Exif" and two zero bytes. The directory offsets read below count
    // from this point, not from the start of the file.
    const std::int64_t tiff = *exif + 6;
    auto byteOrder = reader.readUInt16BE(tiff);
    if (!byteOrder) return std::nullopt;
    // Any order mark other than "MM" is read as little-endian; the check for 42 next then rejects
    // data that does not fit the chosen order.
    const TiffReads r{reader, *byteOrder == 0x4D4D};
    if (r.u16(tiff + 2) != 42) return std::nullopt;
    auto ifd0 = r.u32(tiff + 4);
    if (!ifd0) return std::nullopt;
    auto exifIfd = ifdTagLongValue(reader, r.bigEndian, tiff + *ifd0, 0x8769);
    if (!exifIfd) return std::nullopt;
    return findMakerNoteValue(r, tiff + *exifIfd, 0x927C, tiff);
}

// Maps each tag to where its value lies, without reading the value. The note's directory is read
// as little-endian whatever order the surrounding TIFF uses. An entry cut off by the end of the
// data is skipped, and a repeated tag keeps its last entry.
std::map<std::uint16_t, FujiTag> readFujiTags(const BinaryReader& reader, std::int64_t directory, std::int64_t noteStart) {
    std::map<std::uint16_t, FujiTag> tags;
    auto count = reader.readUInt16LE(directory);
    if (!count) return tags;
    for (std::int64_t i = 0; i < *count; ++i) {
        const std::int64_t entry = directory + 2 + 12 * i;
        auto tag = reader.readUInt16LE(entry);
        auto type = reader.readUInt16LE(entry + 2);
        auto elements = reader.readUInt32LE(entry + 4);
        if (!tag || !type || !elements) continue;
        const std::uint64_t unit = *type == 3 ? 2 : (*type == 4 || *type == 9) ? 4 : 1;
        std::int64_t valueOffset = entry + 8;
        if (*elements * unit > 4) {
            auto offset = reader.readUInt32LE(entry + 8);
            if (!offset) continue; // the four offset bytes lie past the data
            // Offsets inside the note count from the note's first byte, unlike those of the TIFF
            // directories. The result may lie past the data; the bounds check of the later read
            // then yields nothing.
            valueOffset = noteStart + *offset;
        }
        tags[*tag] = FujiTag{*tag, *type, *elements, valueOffset};
    }
    return tags;
}

FujifilmSettings decodeFujifilmSettings(const std::map<std::uint16_t, FujiTag>& tagMap, const BinaryReader& reader,
                                        const CodeTables& tables) {
    const TagReads tags{tagMap, reader};
    FujifilmSettings s;

    // This tag serves two settings. A code found in the black-and-white table names the film
    // simulation and takes precedence over 0x1401; the same code is also looked up as the colour
    // saturation.
    const auto colorCode = tags.u16(0x1003);
    if (const std::string* mono = colorCode ? lookup(tables.bwFilmSimulations, *colorCode) : nullptr)
        s.filmSimulation = *mono;
    else if (auto film = tags.u16(0x1401))
        s.filmSimulation = filmSimulationText(tables, *film);
    s.color = named(tables.saturationColor, colorCode);

    s.dynamicRange = dynamicRangeText(tables, tags);
    s.grainEffect = grainEffectText(tables, tags.s32(0x1047).value_or(0), tags.u16(0x104C).value_or(0));
    s.colorChromeEffect = named(tables.chrome, tags.s32(0x1048));
    s.colorChromeFXBlue = named(tables.chrome, tags.s32(0x104E));
    if (auto wb = tags.u16(0x1002)) s.whiteBalance = whiteBalanceText(tables, *wb, tags.u16(0x1005));
    s.whiteBalanceFineTune = fineTuneText(tags);
    if (auto v = tags.s32(0x1041)) s.highlightTone = toneText(*v);
    if (auto v = tags.s32(0x1040)) s.shadowTone = toneText(*v);
    s.sharpness = named(tables.sharpness, tags.u16(0x1001));
    s.noiseReduction = named(tables.noiseReduction, tags.u16(0x100E));
    if (auto v = tags.s32(0x100F)) s.clarity = clarityText(*v);
    return s;
}

namespace {
// The tables are asked for only once a Fujifilm maker note has been found.
template <typename GetTables>
std::optional<FujifilmSettings> parseWith(std::span<const std::uint8_t> bytes, GetTables getTables) {
    // Cuts in-memory data to the length parse() reads from a file, so both routes see the same
    // bytes.
    if (static_cast<std::int64_t>(bytes.size()) > kReadLimit) bytes = bytes.first(static_cast<std::size_t>(kReadLimit));
    const BinaryReader reader(bytes);
    auto note = locateMakerNote(reader);
    if (!note || !reader.matches(*note, "FUJIFILM")) return std::nullopt;
    // The four bytes after the eight-byte signature hold the directory's offset from the note
    // start: a value of 12 puts the directory at note + 12.
    auto directory = reader.readUInt32LE(*note + 8);
    if (!directory) return std::nullopt;
    return decodeFujifilmSettings(readFujiTags(reader, *note + *directory, *note), reader, getTables());
}
} // namespace

std::optional<FujifilmSettings> parseBytes(std::span<const std::uint8_t> bytes, const CodeTables& tables) {
    // The explicit reference return type keeps the lambda from copying all the tables.
    return parseWith(bytes, [&]() -> const CodeTables& { return tables; });
}

std::optional<FujifilmSettings> parseBytes(std::span<const std::uint8_t> bytes) {
    return parseWith(bytes, []() -> const CodeTables& { return codeTables(); });
}

// Yields nothing alike for a file that cannot be opened and for one without a Fujifilm note;
// callers cannot tell the two apart.
std::optional<FujifilmSettings> parse(const std::filesystem::path& file) {
    auto bytes = readFilePrefix(file, kReadLimit);
    if (!bytes) return std::nullopt;
    return parseBytes(*bytes);
}

} // namespace FujifilmMakerNoteParser
} // namespace zarid
