/*
 * Decodes the picture settings a Ricoh camera stores in a JPEG's maker note. `locate` follows the
 * Exif directories to the note, `readDirectory` turns the note's directory into a table of tags,
 * and `decode` reads the values through that table and names them with the vocabulary. All reads
 * after `locate` go through one `Context`, which holds the note's byte order and base offsets. A
 * value that cannot be read or has no known meaning mostly leaves its setting empty, so the rest
 * still decodes; only a note that is not found or has no entries gives no result at all.
 */
#include "metadata/RicohMakerNoteParser.hpp"

#include "metadata/FujifilmMakerNoteParser.hpp" // findExifPayload, ifdTagLongValue, parseCatalogueCode, readFilePrefix
#include "metadata/SpecData.hpp"

namespace zarid::RicohMakerNoteParser {

namespace {

// The located maker note with the reads of its byte order.
struct Context {
    // Held by reference, so the reader has to outlive the context; `parseWith` keeps both as
    // locals of one call.
    const BinaryReader& reader;
    std::int64_t mnSignatureBase = 0; // the "R" of "RICOH"
    std::int64_t ifdBase = 0;         // mnSignatureBase + 8
    bool bigEndian = false;

    std::optional<std::uint16_t> read16(std::int64_t o) const {
        return bigEndian ? reader.readUInt16BE(o) : reader.readUInt16LE(o);
    }
    std::optional<std::uint32_t> read32(std::int64_t o) const {
        return bigEndian ? reader.readUInt32BE(o) : reader.readUInt32LE(o);
    }
    // Reinterprets the 16 bits as two's complement, so FFFE reads as -2.
    std::optional<std::int16_t> readSigned16(std::int64_t o) const {
        auto v = read16(o);
        return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
    }
    std::optional<std::uint8_t> byte(std::int64_t o) const { return reader.readUInt8(o); }
};

using TagTable = std::map<std::uint16_t, PentaxTag>;

struct ImageControlTable {
    std::optional<std::int64_t> saturation, hue, key, contrast, contrastHighlight, contrastShadow, sharpness, shading,
        clarity;
    std::optional<std::string> grainEffect, monotoneToning, monotoneFilterLevel, cinemaToning;
};

// Walks from SOI to the Exif payload, IFD0, the Exif directory (0x8769) and the maker note
// (0x927C). Offsets up to this point count from the TIFF header, which starts six bytes into the
// payload, behind "Exif" 00 00.
std::optional<Context> locate(const BinaryReader& reader) {
    if (reader.size() < 2 || reader.readUInt8(0) != 0xFF || reader.readUInt8(1) != 0xD8) return std::nullopt;
    auto exif = findExifPayload(reader);
    if (!exif || reader.readUInt8(*exif + 4) != 0 || reader.readUInt8(*exif + 5) != 0) return std::nullopt;
    const std::int64_t tiff = *exif + 6;
    bool bigEndian;
    if (reader.matches(tiff, "II"))
        bigEndian = false;
    else if (reader.matches(tiff, "MM"))
        bigEndian = true;
    else
        return std::nullopt;
    auto magic = bigEndian ? reader.readUInt16BE(tiff + 2) : reader.readUInt16LE(tiff + 2);
    auto ifd0 = bigEndian ? reader.readUInt32BE(tiff + 4) : reader.readUInt32LE(tiff + 4);
    // An empty `magic` also compares unequal to 42, so a failed read ends here as well.
    if (magic != 42 || !ifd0) return std::nullopt;
    auto exifIfd = ifdTagLongValue(reader, bigEndian, tiff + *ifd0, 0x8769);
    if (!exifIfd) return std::nullopt;
    auto note = ifdTagLongValue(reader, bigEndian, tiff + *exifIfd, 0x927C);
    if (!note) return std::nullopt;
    const std::int64_t base = tiff + *note;
    if (!reader.matches(base, "RICOH") || reader.readUInt8(base + 5) != 0) return std::nullopt;
    // The note starts with "RICOH" 00 and two byte-order letters, so its directory begins at byte
    // 8. Its byte order is read from those letters and may differ from that of the surrounding
    // TIFF data.
    Context ctx{reader, base, base + 8, false};
    if (reader.matches(base + 6, "II"))
        ctx.bigEndian = false;
    else if (reader.matches(base + 6, "MM"))
        ctx.bigEndian = true;
    else
        return std::nullopt;
    return ctx;
}

// Bytes per element of a TIFF type; unlisted types count as one byte. The 64-bit result keeps the
// caller's product with a 32-bit element count from wrapping.
std::uint64_t typeSize(std::uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

// Each entry takes 12 bytes after the 2-byte count. With the signature at 1000 the count is at
// 1008, the first entry at 1010 and its value field at 1018. Unreadable entries are skipped, and
// of two entries with the same tag the later one stays.
TagTable readDirectory(const Context& ctx) {
    TagTable table;
    auto count = ctx.read16(ctx.ifdBase);
    if (!count) return table;
    for (std::int64_t i = 0; i < *count; ++i) {
        const std::int64_t entry = ctx.ifdBase + 2 + 12 * i;
        auto tag = ctx.read16(entry);
        auto type = ctx.read16(entry + 2);
        auto elements = ctx.read32(entry + 4);
        if (!tag || !type || !elements) continue;
        std::int64_t valueOffset = entry + 8;
        // Up to four bytes sit in the entry itself: two 16-bit values are inline, three (6 bytes)
        // are reached through an offset. That offset counts from the "R" of the signature, not
        // from the TIFF header or the directory.
        if (*elements * typeSize(*type) > 4) {
            auto offset = ctx.read32(entry + 8);
            if (!offset) continue;
            valueOffset = ctx.mnSignatureBase + *offset;
        }
        table[*tag] = PentaxTag{*tag, *type, *elements, valueOffset};
    }
    return table;
}

// Reads of one tag's value through the context.
struct Tags {
    const TagTable& table;
    const Context& ctx;
    const PentaxTag* find(std::uint16_t tag) const {
        auto it = table.find(tag);
        return it == table.end() ? nullptr : &it->second;
    }
    // Reads the first two value bytes whatever type or count the entry declares.
    std::optional<std::uint16_t> u16(std::uint16_t tag) const {
        const auto* t = find(tag);
        return t ? ctx.read16(t->valueOffset) : std::nullopt;
    }
    // Signed 16-bit value, only when the entry's count is not 0.
    std::optional<std::int64_t> counted16(std::uint16_t tag) const {
        const auto* t = find(tag);
        if (!t || t->count == 0) return std::nullopt;
        auto v = ctx.readSigned16(t->valueOffset);
        return v ? std::optional<std::int64_t>(*v) : std::nullopt;
    }
    // `k` is not compared with the entry's count, so callers check the count before asking for any
    // byte but the first.
    std::optional<std::uint8_t> byte(std::uint16_t tag, std::int64_t k) const {
        const auto* t = find(tag);
        return t ? ctx.byte(t->valueOffset + k) : std::nullopt;
    }
};

// An absent code and a code missing from the list both give nothing, so callers can pass a failed
// read straight in.
std::optional<std::string> pick(std::optional<unsigned> code, std::initializer_list<std::pair<unsigned, const char*>> names) {
    if (!code) return std::nullopt;
    for (const auto& [value, name] : names)
        if (value == *code) return std::string(name);
    return std::nullopt;
}

// The codes are not in numeric order of their steps: code 1 is 0, code 3 is -1 and code 8 is +4.
// Codes above 8 give nothing, which also keeps the index inside the table.
std::optional<std::int64_t> stepValue(std::optional<std::uint16_t> code) {
    static constexpr int kSteps[] = {-2, 0, 2, -1, 1, -3, 3, -4, 4};
    if (!code || *code > 8) return std::nullopt;
    return kSteps[*code];
}

std::string whiteBalanceName(std::uint16_t code) {
    if (auto name = pick(code, {{0, "Auto White Balance"},
                                {1, "Daylight"},
                                {2, "Shade"},
                                {4, "Tungsten"},
                                {5, "Manual White Balance"},
                                {6, "Fl. - Daylight Color"},
                                {7, "Fl. - Daylight White"},
                                {8, "Fl. - Cool White"},
                                {10, "Cloudy"},
                                {11, "Fl. - Warm White"},
                                {14, "Multi Auto White Balance"},
                                {15, "CTE"},
                                {17, "Kelvin"},
                                {18, "Auto WB (Warmth Pri.)"},
                                {19, "Auto WB (White Pri.)"},
                                {65534, "Unknown"},
                                {65535, "User-Selected"}}))
        return *name;
    // Unlisted codes stay visible as text, so code 3 becomes "WB code 3".
    return "WB code " + std::to_string(code);
}

std::optional<std::string> onOff(std::optional<std::uint8_t> b) {
    if (!b) return std::nullopt;
    return std::string(*b ? "On" : "Off");
}

// A first byte of 0 decides alone. Otherwise one-byte entries, or ones whose second byte cannot be
// read, use the short list, and two-byte entries are read as a pair: 1, 2 is "Medium" and 2, 4 is
// "Auto". Other pairs give nothing.
std::optional<std::string> shadowCorrection(const Tags& tags) {
    const auto* entry = tags.find(121);
    auto b0 = tags.byte(121, 0);
    if (!entry || !b0) return std::nullopt;
    if (*b0 == 0) return "Off";
    auto b1 = entry->count >= 2 ? tags.byte(121, 1) : std::nullopt;
    if (!b1) return pick(*b0, {{1, "On"}, {2, "Auto"}});
    if (*b0 == 1) return pick(*b1, {{0, "On"}, {1, "Low"}, {2, "Medium"}, {3, "High"}});
    if (*b0 == 2 && *b1 == 4) return "Auto";
    return std::nullopt;
}

// Needs both bytes; a 0 in either one means "Off", and otherwise the second byte picks between
// "Auto" and "On".
std::optional<std::string> highlightCorrection(const Tags& tags) {
    const auto* entry = tags.find(105);
    if (!entry || entry->count < 2) return std::nullopt;
    auto b0 = tags.byte(105, 0);
    auto b1 = tags.byte(105, 1);
    if (!b0 || !b1) return std::nullopt;
    if (*b0 == 0) return "Off";
    if (*b1 == 0) return "Off";
    if (*b1 == 2) return "Auto";
    return "On"; // 1, and 3 and above
}

std::optional<std::string> neutralDensity(const Tags& tags) {
    const auto* entry = tags.find(136);
    auto b0 = tags.byte(136, 0);
    if (!entry || !b0 || *b0 > 1) return std::nullopt;
    auto b1 = entry->count >= 2 ? tags.byte(136, 1) : std::nullopt;
    // An empty `b1` never equals 2, so one-byte entries fall through to the plain names.
    if (b1 == 2) return std::string(*b0 ? "On (Auto)" : "Off (Auto)");
    return std::string(*b0 ? "On" : "Off");
}

// Reads fixed byte offsets inside the value of tag 583. The required count of 50 covers the last
// one used, byte 48.
std::optional<ImageControlTable> imageControlBlock(const Tags& tags) {
    const auto* entry = tags.find(583);
    if (!entry || entry->count < 50) return std::nullopt;
    const std::int64_t base = entry->valueOffset;
    auto number = [&](std::int64_t offset) -> std::optional<std::int64_t> {
        auto v = tags.ctx.readSigned16(base + offset);
        // -32768 counts as no value, so the field stays empty instead of showing an extreme
        // number.
        if (!v || *v == -32768) return std::nullopt;
        return *v;
    };
    auto byte = [&](std::int64_t offset) { return tags.ctx.byte(base + offset); };
    ImageControlTable t;
    t.saturation = number(0);
    t.hue = number(2);
    t.key = number(4);
    t.contrast = number(6);
    t.contrastHighlight = number(8);
    t.contrastShadow = number(10);
    t.sharpness = number(12);
    t.shading = number(18);
    t.clarity = number(20);
    t.monotoneToning = pick(byte(26), {{0, "Off"}, {1, "Sepia"}, {2, "Red"}, {3, "Green"}, {4, "Blue"}, {5, "Purple"}});
    t.monotoneFilterLevel = pick(byte(36), {{0, "Off"}, {10, "Red"}, {20, "Orange"}, {50, "Yellow"}, {70, "Green"}});
    // Only the pairs 3, 3 and 8, 0 are recognised; any other combination leaves the grain effect
    // empty.
    auto g0 = byte(38), g1 = byte(39);
    if (g0 && g1) {
        if (*g0 == 3 && *g1 == 3) t.grainEffect = "On";
        if (*g0 == 8 && *g1 == 0) t.grainEffect = "Off";
    }
    t.cinemaToning = pick(byte(48), {{1, "1"}, {2, "2"}, {3, "3"}});
    return t;
}

// Fills the settings from the single tags first and then lets the block of tag 583 replace them,
// so that step has to stay after the single-tag reads.
RicohSettings decode(const TagTable& table, const Context& ctx, const Tables& vocabulary) {
    const Tags tags{table, ctx};
    RicohSettings s;

    const auto controlCode = tags.u16(79);
    if (controlCode) {
        auto it = vocabulary.imageControlNames.find(*controlCode);
        s.imageControl = it != vocabulary.imageControlNames.end() ? it->second
                                                                  : "Image Control " + std::to_string(*controlCode);
    }
    s.saturation = stepValue(tags.u16(31));
    s.hue = stepValue(tags.u16(103));
    s.contrast = stepValue(tags.u16(32));
    s.sharpness = stepValue(tags.u16(33));
    // These three tags hold the signed number itself, unlike the coded steps above.
    s.contrastHighlight = tags.counted16(109);
    s.contrastShadow = tags.counted16(110);
    s.key = tags.counted16(108);
    // The first byte works as a switch: when it is 0, clarity stays empty. The second is a signed
    // byte, so FE gives -2.
    if (const auto* entry = tags.find(150); entry && entry->count >= 2) {
        auto b0 = tags.byte(150, 0), b1 = tags.byte(150, 1);
        if (b0 && b1 && *b0 != 0) s.clarity = static_cast<std::int8_t>(*b1);
    }

    const auto wbCode = tags.u16(25);
    if (wbCode) s.whiteBalance = whiteBalanceName(*wbCode);
    if (wbCode == 17) {
        // The temperature is stored as a distance below 53190, so a raw 47990 gives 5200 K. A raw
        // 0 is taken as no value.
        if (auto raw = tags.u16(80); raw && *raw != 0) s.whiteBalanceKelvin = 53190 - static_cast<std::int64_t>(*raw);
    }
    // Bytes 16 and 17 are signed shifts, hence the minimum count of 18.
    if (const auto* entry = tags.find(546); entry && entry->count >= 18) {
        if (auto ab = tags.byte(546, 16)) s.wbCompensationAB = static_cast<std::int8_t>(*ab);
        if (auto gm = tags.byte(546, 17)) s.wbCompensationGM = static_cast<std::int8_t>(*gm);
    }

    s.filterEffect = pick(tags.u16(115), {{1, "Green"}, {2, "Yellow"}, {3, "Orange"}, {4, "Red"}, {5, "Magenta"},
                                          {6, "Blue"}, {7, "Cyan"}, {8, "Infrared"}});
    // Codes 0 to 8 stand for -4 to +4, with a plus sign only above zero: 6 gives "+2", 4 gives "0"
    // and 1 gives "-3".
    if (auto code = tags.u16(116); code && *code <= 8)
        s.toning = (*code > 4 ? "+" : "") + std::to_string(static_cast<int>(*code) - 4);
    s.bleachBypassToning = pick(tags.u16(127), {{0, "Off"}, {1, "Green"}, {2, "Yellow"}, {3, "Orange"}, {4, "Red"},
                                                {5, "Magenta"}, {6, "Purple"}, {7, "Blue"}, {8, "Cyan"}});

    // The block replaces these fields as a whole, empty ones included: if it has no value for hue,
    // a hue read from tag 103 is cleared.
    if (auto block = imageControlBlock(tags)) {
        s.saturation = block->saturation;
        s.hue = block->hue;
        s.key = block->key;
        s.contrast = block->contrast;
        s.contrastHighlight = block->contrastHighlight;
        s.contrastShadow = block->contrastShadow;
        s.sharpness = block->sharpness;
        s.shading = block->shading;
        s.clarity = block->clarity;
        s.grainEffect = block->grainEffect;
        // Toning and filter come from the block only for monotone codes, and toning alone for
        // cinema codes. For other codes, or without a control code, the single-tag values stay.
        if (controlCode) {
            if (vocabulary.monotoneCodes.count(*controlCode)) {
                s.toning = block->monotoneToning;
                s.filterEffect = block->monotoneFilterLevel;
            } else if (vocabulary.cinemaCodes.count(*controlCode)) {
                s.toning = block->cinemaToning;
            }
        }
    }

    // Stored in tenths with 50 as zero, so 47 gives -0.3. Converting to double first allows
    // results below zero.
    if (auto v = tags.u16(22)) s.exposureComp = (static_cast<double>(*v) - 50.0) / 10.0;
    s.shadowCorrection = shadowCorrection(tags);
    s.highlightCorrection = highlightCorrection(tags);
    s.noiseReduction = pick(tags.byte(113, 0), {{255, "Auto"}, {0, "Off"}, {1, "Low"}, {2, "Low"}, {3, "High"}, {4, "Medium"}});
    s.neutralDensityFilter = neutralDensity(tags);
    s.aspectRatio = pick(tags.byte(128, 0), {{0, "4:3"}, {1, "3:2"}, {2, "16:9"}, {3, "1:1"}});
    if (const auto* entry = tags.find(125); entry && entry->count >= 4) {
        s.distortionCorrection = onOff(tags.byte(125, 0));
        s.chromaticAberrationCorrection = onOff(tags.byte(125, 1));
        s.peripheralIllumination = onOff(tags.byte(125, 2));
        s.diffractionCorrection = onOff(tags.byte(125, 3));
    }
    return s;
}

} // namespace

// Catalogue keys are texts; those that do not parse as a 16-bit code are skipped, and if two keys
// parse to the same code the later name wins.
Tables Tables::build(const RicohSpec& spec) {
    Tables t;
    for (const auto& [key, name] : spec.imageControl)
        if (auto code = parseCatalogueCode<std::uint16_t>(key)) t.imageControlNames[*code] = name;
    for (const auto& key : spec.monotoneCodes)
        if (auto code = parseCatalogueCode<std::uint16_t>(key)) t.monotoneCodes.insert(*code);
    for (const auto& key : spec.cinemaCodes)
        if (auto code = parseCatalogueCode<std::uint16_t>(key)) t.cinemaCodes.insert(*code);
    return t;
}

const Tables& tables() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialisation thread-safe.
    static const Tables shipped = Tables::build(SpecData::ricoh());
    return shipped;
}

namespace {
// The tables are asked for only once a Ricoh maker note has been read.
template <typename GetTables>
std::optional<RicohSettings> parseWith(std::span<const std::uint8_t> bytes, GetTables getTables) {
    // Cuts the input to the limit `parse` uses for files, so bytes in memory and the same bytes on
    // disk are searched equally far.
    if (static_cast<std::int64_t>(bytes.size()) > kReadLimit) bytes = bytes.first(static_cast<std::size_t>(kReadLimit));
    const BinaryReader reader(bytes);
    auto ctx = locate(reader);
    if (!ctx) return std::nullopt;
    auto table = readDirectory(*ctx);
    // An empty table gives nothing, so callers do not receive settings with every field unset.
    if (table.empty()) return std::nullopt;
    return decode(table, *ctx, getTables());
}
} // namespace

std::optional<RicohSettings> parseBytes(std::span<const std::uint8_t> bytes, const Tables& vocabulary) {
    // The spelled-out return type matters: without it the lambda would return a copy of the
    // tables.
    return parseWith(bytes, [&]() -> const Tables& { return vocabulary; });
}

std::optional<RicohSettings> parseBytes(std::span<const std::uint8_t> bytes) {
    return parseWith(bytes, []() -> const Tables& { return tables(); });
}

// An unreadable file and a file without a Ricoh note give the same empty result.
std::optional<RicohSettings> parse(const std::filesystem::path& file) {
    auto bytes = readFilePrefix(file, kReadLimit);
    if (!bytes) return std::nullopt;
    return parseBytes(*bytes);
}

} // namespace zarid::RicohMakerNoteParser
