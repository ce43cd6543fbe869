#include "library/JpegEighthDecoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace zarid::jpegeighth {

namespace {

constexpr int kLookahead = 10; // bits resolved by one table lookup
constexpr int kRunBits = 12;   // bits resolved at once when AC coefficients are only walked

// One Huffman table: a lookup on the next `kLookahead` bits for the short
// codes (nearly all of them) and the canonical code bounds for the rest.
struct HuffmanTable {
    bool defined = false;
    // The code length in the high byte and the symbol in the low byte.
    // 0: the code is longer than the lookahead.
    std::array<std::uint16_t, 1 << kLookahead> lookup{};
    // AC tables: every whole code that starts within the next `kRunBits`
    // bits, walked at once: bits to skip in the low byte, how far the
    // coefficient index moves in the next, and how far it had moved before
    // the last of those codes in the third. 0: the first code is longer.
    std::vector<std::uint32_t> run;
    std::array<std::int32_t, 18> maxCode{};
    std::array<std::int32_t, 17> valueOffset{};
    std::array<std::uint8_t, 256> values{};
};

struct Component {
    int id = 0;
    int h = 1, v = 1;
    int quantTable = 0;
    int dcTable = 0, acTable = 0;
    int dcPredictor = 0;
};

inline std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// How far an AC symbol moves the coefficient index: past its run of zeros
// and its value; a zero size ends the block unless it is the run of 16 zeros.
inline int acAdvance(int symbol)
{
    const int run = symbol >> 4, size = symbol & 15;
    return size != 0 ? run + 1 : (run == 15 ? 16 : 64);
}

// The symbol of the code at the front of `bits` (left-aligned in `width`
// bits) when the whole code lies within them; -1 otherwise.
int symbolWithin(const HuffmanTable& table, std::uint32_t bits, int width, int& length)
{
    for (length = 1; length <= width; ++length) {
        const auto code = static_cast<std::int32_t>(bits >> (width - length));
        if (code <= table.maxCode[length]) return table.values[static_cast<std::size_t>(code + table.valueOffset[length]) & 0xFF];
    }
    return -1;
}

void buildRuns(HuffmanTable& table)
{
    table.run.assign(std::size_t{1} << kRunBits, 0);
    for (std::uint32_t index = 0; index < table.run.size(); ++index) {
        int position = 0, advance = 0, before = 0;
        while (position < kRunBits && advance < 64) {
            int length = 0;
            const std::uint32_t rest = index & ((1u << (kRunBits - position)) - 1);
            const int symbol = symbolWithin(table, rest, kRunBits - position, length);
            if (symbol < 0) break;
            before = advance;
            advance += acAdvance(symbol);
            position += length + (symbol & 15);
        }
        if (position > 0)
            table.run[index] = static_cast<std::uint32_t>(position) | static_cast<std::uint32_t>(advance) << 8 |
                               static_cast<std::uint32_t>(before) << 16;
    }
}

// Builds the table of a DHT entry; false when the counts describe no valid code.
bool buildTable(HuffmanTable& table, const std::uint8_t* counts, const std::uint8_t* values, int valueCount, bool ac)
{
    table = HuffmanTable{};
    std::copy(values, values + valueCount, table.values.begin());
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        table.valueOffset[length] = k - code;
        for (int i = 0; i < n; ++i, ++code, ++k) {
            if (code >= (1 << length)) return false;
            if (length <= kLookahead) {
                const int shift = kLookahead - length;
                std::fill(table.lookup.begin() + (code << shift), table.lookup.begin() + ((code + 1) << shift),
                          static_cast<std::uint16_t>((length << 8) | table.values[k]));
            }
        }
        table.maxCode[length] = n ? code - 1 : -1;
        code <<= 1;
    }
    table.maxCode[17] = 0x7fffffff; // the loop's sentinel
    table.defined = true;
    if (ac) buildRuns(table);
    return true;
}

// The entropy-coded bits of a scan, most significant first, with stuffed
// zero bytes removed. At a marker it stops and feeds zero bits, counting
// them, so a scan that runs past its data is recognised afterwards.
struct BitReader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint64_t buffer = 0; // valid bits left-aligned
    int count = 0;
    int zerosFed = 0;
    bool atMarker = false;

    void refillByBytes()
    {
        while (count <= 56) {
            if (!atMarker && p < end) {
                std::uint8_t byte = *p;
                if (byte == 0xFF) {
                    const std::uint8_t* q = p + 1;
                    while (q < end && *q == 0xFF) ++q; // fill bytes
                    if (q < end && *q == 0x00) {
                        p = q + 1; // a stuffed data byte
                    } else {
                        atMarker = true; // p stays on the marker
                        continue;
                    }
                } else {
                    ++p;
                }
                buffer |= static_cast<std::uint64_t>(byte) << (56 - count);
            } else {
                zerosFed += 8;
            }
            count += 8;
        }
    }

    // At least 32 bits afterwards.
    inline void refill()
    {
        if (count >= 32) return;
        if (!atMarker && end - p >= 4) {
            const std::uint32_t word = (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                                       (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
            // No 0xFF byte among the four: they are all plain data.
            if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
                buffer |= static_cast<std::uint64_t>(word) << (32 - count);
                count += 32;
                p += 4;
                return;
            }
        }
        refillByBytes();
    }

    inline void skip(int bits)
    {
        buffer <<= bits;
        count -= bits;
    }

    bool consumedPastData() const { return zerosFed > count; }
};

// The signed value of `size` raw bits (0 for no bits).
inline int extend(int raw, int size)
{
    return raw - (((raw >> (size - (size != 0))) ^ 1) & (size != 0)) * ((1 << size) - 1);
}

// The symbol of the code at the front of the reader and its length; -1 for
// a code the table does not have.
inline int nextSymbol(const HuffmanTable& table, const BitReader& bits, int& length)
{
    const std::uint16_t entry = table.lookup[bits.buffer >> (64 - kLookahead)];
    if (entry != 0) {
        length = entry >> 8;
        return entry & 0xFF;
    }
    return symbolWithin(table, static_cast<std::uint32_t>(bits.buffer >> 48), 16, length);
}

// The DC difference of the next block; false for an unknown code.
inline bool decodeDc(BitReader& bits, const HuffmanTable& table, int& difference)
{
    bits.refill();
    int length = 0;
    const int symbol = nextSymbol(table, bits, length);
    if (symbol < 0) return false;
    const int size = symbol & 15;
    bits.skip(length);
    difference = size ? extend(static_cast<int>(bits.buffer >> (64 - size)), size) : 0;
    bits.skip(size);
    return true;
}

// Walks past the 63 AC coefficients of a block without keeping them.
inline bool skipAc(BitReader& bits, const HuffmanTable& table)
{
    for (int k = 1; k < 64;) {
        bits.refill();
        const std::uint32_t many = table.run[bits.buffer >> (64 - kRunBits)];
        // Several codes at once while the block cannot end before the last.
        if (many != 0 && k + static_cast<int>(many >> 16) < 64) {
            bits.skip(static_cast<int>(many & 0xFF));
            k += static_cast<int>((many >> 8) & 0xFF);
            continue;
        }
        int length = 0;
        const int symbol = nextSymbol(table, bits, length);
        if (symbol < 0) return false;
        bits.skip(length + (symbol & 15));
        k += acAdvance(symbol);
    }
    return true;
}

// The sample the full decoder's inverse transforms give a descaled value,
// including how they limit values out of range.
inline std::uint8_t limitSample(int value)
{
    const int wrapped = value & 1023;
    if (wrapped < 128) return static_cast<std::uint8_t>(wrapped + 128);
    if (wrapped < 384) return 255;
    if (wrapped < 896) return 0;
    return static_cast<std::uint8_t>(wrapped - 896);
}

// The one sample of a block from its DC coefficient (the 1 × 1 transform).
inline std::uint8_t dcSample(int predictor, int quant)
{
    const int coefficient = static_cast<std::int16_t>(predictor);
    return limitSample((coefficient * quant + 4) >> 3);
}

// Zigzag position to row-major position.
constexpr std::array<std::uint8_t, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The AC coefficients of a block, kept.
inline bool decodeAc(BitReader& bits, const HuffmanTable& table, std::int16_t* coefficients)
{
    for (int k = 1; k < 64;) {
        bits.refill();
        int length = 0;
        const int symbol = nextSymbol(table, bits, length);
        if (symbol < 0) return false;
        // A value of `size` bits follows the code; a zero size ends the block
        // or skips 16 zeros, and writing its 0 where it lands changes nothing.
        // Positions past the end stay on the last coefficient, as in the full
        // decoder.
        const int size = symbol & 15;
        const int raw = size ? static_cast<int>((bits.buffer << length) >> (64 - size)) : 0;
        bits.skip(length + size);
        const int advance = acAdvance(symbol);
        coefficients[kNaturalOrder[std::min(k + advance - 1, 63)]] = static_cast<std::int16_t>(extend(raw, size));
        k += advance;
    }
    return true;
}

// The 2 × 2 picture of a block (the full decoder's reduced transform, which
// reads the DC and the odd frequencies): out[0..1] the top row, out[2..3] the
// bottom.
void inverse2x2(const std::int16_t* c, const std::uint16_t* q, std::uint8_t* out)
{
    constexpr int kConstBits = 13, kPass1Bits = 2;
    constexpr std::int64_t k0_720959822 = 5906, k0_850430095 = 6967, k1_272758580 = 10426, k3_624509785 = 29692;
    const auto descale = [](std::int64_t x, int n) { return static_cast<int>((x + (std::int64_t{1} << (n - 1))) >> n); };
    int work[16] = {}; // two rows of eight columns
    for (int col : {0, 1, 3, 5, 7}) {
        const auto at = [&](int row) { return static_cast<std::int64_t>(c[row * 8 + col]) * q[row * 8 + col]; };
        if (c[8 + col] == 0 && c[24 + col] == 0 && c[40 + col] == 0 && c[56 + col] == 0) {
            work[col] = work[8 + col] = static_cast<int>(at(0) * (1 << kPass1Bits));
            continue;
        }
        const std::int64_t even = at(0) * (std::int64_t{1} << (kConstBits + 2));
        const std::int64_t odd = at(7) * -k0_720959822 + at(5) * k0_850430095 + at(3) * -k1_272758580 + at(1) * k3_624509785;
        work[col] = descale(even + odd, kConstBits - kPass1Bits + 2);
        work[8 + col] = descale(even - odd, kConstBits - kPass1Bits + 2);
    }
    for (int row = 0; row < 2; ++row) {
        const int* w = work + row * 8;
        std::uint8_t* o = out + row * 2;
        if (w[1] == 0 && w[3] == 0 && w[5] == 0 && w[7] == 0) {
            o[0] = o[1] = limitSample(descale(w[0], kPass1Bits + 3));
            continue;
        }
        const std::int64_t even = static_cast<std::int64_t>(w[0]) << (kConstBits + 2);
        const std::int64_t odd = w[7] * -k0_720959822 + w[5] * k0_850430095 + w[3] * -k1_272758580 + w[1] * k3_624509785;
        o[0] = limitSample(descale(even + odd, kConstBits + kPass1Bits + 3 + 2));
        o[1] = limitSample(descale(even - odd, kConstBits + kPass1Bits + 3 + 2));
    }
}

// YCbCr to RGB in the full decoder's fixed point.
struct ColourTables {
    std::array<int, 256> crR{}, cbB{}, crG{}, cbG{};
    ColourTables()
    {
        constexpr int kScale = 16;
        const auto fix = [](double x) { return static_cast<int>(x * (1 << kScale) + 0.5); };
        const int half = 1 << (kScale - 1);
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crR[i] = (fix(1.40200) * x + half) >> kScale;
            cbB[i] = (fix(1.77200) * x + half) >> kScale;
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + half;
        }
    }
};

inline std::uint8_t clampSample(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

struct Frame {
    int width = 0, height = 0;
    std::vector<Component> components;
    std::array<std::array<std::uint16_t, 64>, 4> quant{}; // row-major
    std::array<bool, 4> quantDefined{};
    std::array<HuffmanTable, 4> dc, ac;
    int restartInterval = 0;
    bool jfif = false;
    int adobeTransform = -1;
};

Result decodeScan(Frame& f, const std::uint8_t* data, const std::uint8_t* end, std::uint8_t* rgbx, int width, int height)
{
    const int n = static_cast<int>(f.components.size());
    int hMax = 1, vMax = 1;
    for (const Component& c : f.components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    if (n == 3) {
        // Luma at the full rate, both colour planes at one sample per MCU.
        if (f.components[0].h != hMax || f.components[0].v != vMax) return Result::Unsupported;
        for (int i = 1; i < 3; ++i)
            if (f.components[i].h != 1 || f.components[i].v != 1) return Result::Unsupported;
    } else {
        hMax = vMax = 1; // one component: its scan is not interleaved
    }
    // Colour halved both ways is decoded at 2 × 2 per block, which lands on
    // the luma grid; otherwise at one sample per block, repeated.
    const bool colour2x2 = n == 3 && hMax == 2 && vMax == 2;
    const int colourShift = colour2x2 || hMax == 1 ? 0 : 1; // colour columns per luma column, as a shift
    const int mcusX = (f.width + 8 * hMax - 1) / (8 * hMax);
    const int mcusY = (f.height + 8 * vMax - 1) / (8 * vMax);
    const int stride = mcusX * hMax; // luma samples per row, and colour ones in 2 × 2 mode
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(stride) * vMax);
    const std::size_t colourSize = n != 3 ? 0 : colour2x2 ? static_cast<std::size_t>(stride) * 2 : static_cast<std::size_t>(mcusX);
    std::vector<std::uint8_t> cb(colourSize), cr(colourSize);
    std::array<int, 3> dcQuant{};
    for (int i = 0; i < n; ++i) dcQuant[i] = f.quant[f.components[i].quantTable][0];
    static const ColourTables colour;

    BitReader bits{data, end};
    int untilRestart = f.restartInterval;
    int nextRestart = 0;
    const auto restart = [&]() -> bool {
        if (bits.consumedPastData()) return false;
        bits.buffer = 0;
        bits.count = 0;
        bits.zerosFed = 0;
        bits.atMarker = false;
        while (end - bits.p >= 2 && bits.p[0] == 0xFF && bits.p[1] == 0xFF) ++bits.p;
        if (end - bits.p < 2 || bits.p[0] != 0xFF || bits.p[1] != 0xD0 + (nextRestart & 7)) return false;
        bits.p += 2;
        ++nextRestart;
        for (Component& c : f.components) c.dcPredictor = 0;
        untilRestart = f.restartInterval;
        return true;
    };
    const auto dcOf = [&](Component& c) -> bool {
        int difference = 0;
        if (!decodeDc(bits, f.dc[c.dcTable], difference)) return false;
        c.dcPredictor += difference;
        return c.dcPredictor <= (1 << 30) && c.dcPredictor >= -(1 << 30);
    };
    const auto block = [&](Component& c, int q, std::uint8_t& out) -> bool {
        if (!dcOf(c) || !skipAc(bits, f.ac[c.acTable])) return false;
        out = dcSample(c.dcPredictor, q);
        return true;
    };
    const auto block2x2 = [&](Component& c, std::uint8_t* plane, int x) -> bool {
        std::int16_t coefficients[64] = {};
        if (!dcOf(c)) return false;
        coefficients[0] = static_cast<std::int16_t>(c.dcPredictor);
        if (!decodeAc(bits, f.ac[c.acTable], coefficients)) return false;
        std::uint8_t out[4];
        inverse2x2(coefficients, f.quant[c.quantTable].data(), out);
        plane[x] = out[0];
        plane[x + 1] = out[1];
        plane[stride + x] = out[2];
        plane[stride + x + 1] = out[3];
        return true;
    };

    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            if (f.restartInterval > 0 && untilRestart == 0 && !restart()) return Result::Damaged;
            for (int by = 0; by < vMax; ++by)
                for (int bx = 0; bx < hMax; ++bx)
                    if (!block(f.components[0], dcQuant[0], luma[static_cast<std::size_t>(by) * stride + mx * hMax + bx]))
                        return Result::Damaged;
            if (colour2x2) {
                if (!block2x2(f.components[1], cb.data(), mx * 2) || !block2x2(f.components[2], cr.data(), mx * 2))
                    return Result::Damaged;
            } else if (n == 3 && (!block(f.components[1], dcQuant[1], cb[mx]) || !block(f.components[2], dcQuant[2], cr[mx]))) {
                return Result::Damaged;
            }
            --untilRestart;
        }
        for (int dy = 0; dy < vMax; ++dy) {
            const int y = my * vMax + dy;
            if (y >= height) break;
            const std::uint8_t* lumaRow = luma.data() + static_cast<std::size_t>(dy) * stride;
            std::uint8_t* out = rgbx + static_cast<std::size_t>(y) * width * 4;
            if (n == 1) {
                for (int x = 0; x < width; ++x, out += 4) out[0] = out[1] = out[2] = lumaRow[x], out[3] = 255;
                continue;
            }
            const std::uint8_t* cbRow = colour2x2 ? cb.data() + static_cast<std::size_t>(dy) * stride : cb.data();
            const std::uint8_t* crRow = colour2x2 ? cr.data() + static_cast<std::size_t>(dy) * stride : cr.data();
            for (int x = 0; x < width; ++x, out += 4) {
                const int yy = lumaRow[x], b = cbRow[x >> colourShift], r = crRow[x >> colourShift];
                out[0] = clampSample(yy + colour.crR[r]);
                out[1] = clampSample(yy + ((colour.cbG[b] + colour.crG[r]) >> 16));
                out[2] = clampSample(yy + colour.cbB[b]);
                out[3] = 255;
            }
        }
    }
    return bits.consumedPastData() ? Result::Damaged : Result::Decoded;
}

} // namespace

Result decode(std::string_view jpeg, std::uint8_t* rgbx, int width, int height)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(jpeg.data());
    const std::uint8_t* const end = p + jpeg.size();
    if (jpeg.size() < 4 || p[0] != 0xFF || p[1] != 0xD8) return Result::Unsupported;
    p += 2;
    Frame f;
    bool haveFrame = false;
    while (true) {
        while (p < end && *p != 0xFF) ++p; // tolerate junk between segments, as decoders do
        while (p < end && *p == 0xFF) ++p;
        if (p >= end) return Result::Unsupported;
        const std::uint8_t marker = *p++;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (marker == 0xD9 || end - p < 2) return Result::Unsupported;                         // no scan
        const int length = readU16(p);
        if (length < 2 || end - p < length) return Result::Unsupported;
        const std::uint8_t* s = p + 2;
        const std::uint8_t* const segmentEnd = p + length;
        p = segmentEnd;
        switch (marker) {
        case 0xC0:
        case 0xC1: { // baseline and extended sequential, Huffman coded
            if (haveFrame || segmentEnd - s < 6 || s[0] != 8) return Result::Unsupported;
            f.height = readU16(s + 1);
            f.width = readU16(s + 3);
            const int n = s[5];
            if (f.width == 0 || f.height == 0 || (n != 1 && n != 3) || segmentEnd - s < 6 + 3 * n) return Result::Unsupported;
            for (int i = 0; i < n; ++i) {
                Component c;
                c.id = s[6 + 3 * i];
                c.h = s[7 + 3 * i] >> 4;
                c.v = s[7 + 3 * i] & 15;
                c.quantTable = s[8 + 3 * i];
                if (c.h < 1 || c.h > 2 || c.v < 1 || c.v > 2 || c.quantTable > 3) return Result::Unsupported;
                f.components.push_back(c);
            }
            haveFrame = true;
            break;
        }
        case 0xC4: // Huffman tables
            while (s < segmentEnd) {
                if (segmentEnd - s < 17) return Result::Unsupported;
                const int tableClass = s[0] >> 4, index = s[0] & 15;
                int count = 0;
                for (int i = 1; i <= 16; ++i) count += s[i];
                if (tableClass > 1 || index > 3 || count > 256 || segmentEnd - s < 17 + count) return Result::Unsupported;
                HuffmanTable& table = tableClass == 0 ? f.dc[index] : f.ac[index];
                if (!buildTable(table, s + 1, s + 17, count, tableClass == 1)) return Result::Unsupported;
                s += 17 + count;
            }
            break;
        case 0xDB: // quantisation tables: only the DC entry is needed
            while (s < segmentEnd) {
                const int precision = s[0] >> 4, index = s[0] & 15;
                const int size = precision ? 128 : 64;
                if (precision > 1 || index > 3 || segmentEnd - s < 1 + size) return Result::Unsupported;
                for (int k = 0; k < 64; ++k)
                    f.quant[index][kNaturalOrder[k]] = precision ? readU16(s + 1 + 2 * k) : s[1 + k];
                f.quantDefined[index] = true;
                s += 1 + size;
            }
            break;
        case 0xDD:
            if (segmentEnd - s < 2) return Result::Unsupported;
            f.restartInterval = readU16(s);
            break;
        case 0xE0:
            if (segmentEnd - s >= 5 && std::memcmp(s, "JFIF\0", 5) == 0) f.jfif = true;
            break;
        case 0xEE:
            if (segmentEnd - s >= 12 && std::memcmp(s, "Adobe", 5) == 0) f.adobeTransform = s[11];
            break;
        case 0xDA: { // the scan
            if (!haveFrame || segmentEnd - s < 1) return Result::Unsupported;
            const int n = s[0];
            if (n != static_cast<int>(f.components.size()) || segmentEnd - s < 4 + 2 * n) return Result::Unsupported;
            for (int i = 0; i < n; ++i) {
                Component& c = f.components[i];
                if (s[1 + 2 * i] != c.id) return Result::Unsupported;
                c.dcTable = s[2 + 2 * i] >> 4;
                c.acTable = s[2 + 2 * i] & 15;
                if (c.dcTable > 3 || c.acTable > 3 || !f.dc[c.dcTable].defined || !f.ac[c.acTable].defined ||
                    !f.quantDefined[c.quantTable])
                    return Result::Unsupported;
            }
            const std::uint8_t* sel = s + 1 + 2 * n;
            if (sel[0] != 0 || sel[1] != 63 || sel[2] != 0) return Result::Unsupported;
            // Three planes are YCbCr unless the file says they are RGB.
            if (n == 3) {
                const bool rgbIds = f.components[0].id == 'R' && f.components[1].id == 'G' && f.components[2].id == 'B';
                if (f.adobeTransform == 0 || (!f.jfif && f.adobeTransform < 0 && rgbIds)) return Result::Unsupported;
            }
            if (width != scaledSide(f.width) || height != scaledSide(f.height)) return Result::Unsupported;
            return decodeScan(f, segmentEnd, end, rgbx, width, height);
        }
        default:
            // Progressive, lossless, hierarchical or arithmetic frames.
            if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDE)
                return Result::Unsupported;
            break;
        }
    }
}

} // namespace zarid::jpegeighth
