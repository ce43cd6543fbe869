#include "editor/StripJpegEncoder.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "editor/BandExecutor.hpp"
#include "editor/LibJpegErrors.hpp"
#include "editor/PixelMemory.hpp"
#include "metadata/JpegSegments.hpp"

namespace zarid::StripJpegEncoder {

namespace {

// Horizontal and vertical luma sampling factors of a subsampling value.
bool factors(int subsampling, int& h, int& v) {
    switch (subsampling) {
    case 0: h = 1; v = 1; return true;  // 4:4:4
    case 1: h = 2; v = 1; return true;  // 4:2:2
    case 2: h = 2; v = 2; return true;  // 4:2:0
    case 3: h = 1; v = 1; return true;  // grey
    case 4: h = 1; v = 2; return true;  // 4:4:0
    case 5: h = 4; v = 1; return true;  // 4:1:1
    default: return false;
    }
}

// libjpeg's destination writing into a region of memory reserved for the
// strip (its raw size: more than a JPEG of it needs in all but pathological
// cases, and only written pages count); past its end the output moves into
// a vector that grows.
struct RegionDestination {
    jpeg_destination_mgr base;
    std::uint8_t* region;
    std::size_t capacity;
    std::vector<std::uint8_t>* overflow; // used once the region is full
    bool overflowed = false;
    std::size_t length = 0;
    static constexpr std::size_t kChunk = 256 * 1024;

    static void init(j_compress_ptr cinfo) {
        auto* d = reinterpret_cast<RegionDestination*>(cinfo->dest);
        d->base.next_output_byte = d->region;
        d->base.free_in_buffer = d->capacity;
    }
    static boolean empty(j_compress_ptr cinfo) {
        // libjpeg calls this only with the whole buffer full.
        auto* d = reinterpret_cast<RegionDestination*>(cinfo->dest);
        if (!d->overflowed) {
            d->overflowed = true;
            d->overflow->assign(d->region, d->region + d->capacity);
        }
        const std::size_t used = d->overflow->size();
        d->overflow->resize(used + kChunk);
        d->base.next_output_byte = d->overflow->data() + used;
        d->base.free_in_buffer = kChunk;
        return TRUE;
    }
    static void term(j_compress_ptr cinfo) {
        auto* d = reinterpret_cast<RegionDestination*>(cinfo->dest);
        if (d->overflowed) {
            d->overflow->resize(d->overflow->size() - d->base.free_in_buffer);
            d->length = d->overflow->size();
        } else {
            d->length = d->capacity - d->base.free_in_buffer;
        }
    }
};

J_COLOR_SPACE colorSpaceOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::rgbx: return JCS_EXT_RGBX;
    case PixelFormat::bgrx: return JCS_EXT_BGRX;
    case PixelFormat::rgb: break;
    }
    return JCS_RGB;
}

// Sets up `cinfo` (created, its destination set) for a picture of `width` x
// `height`: every file of this encoder has these settings.
void configure(jpeg_compress_struct& cinfo, int width, int height, PixelFormat format, int quality, int subsampling) {
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = bytesPerPixel(format);
    cinfo.in_color_space = colorSpaceOf(format);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.restart_in_rows = 1;
    int h = 1, v = 1;
    factors(subsampling, h, v);
    if (subsampling == 3) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
}

void setDestination(jpeg_compress_struct& cinfo, RegionDestination& dest) {
    dest.base.init_destination = RegionDestination::init;
    dest.base.empty_output_buffer = RegionDestination::empty;
    dest.base.term_destination = RegionDestination::term;
    cinfo.dest = &dest.base;
}

// Rows [y0, y0 + rows) of `source` as a complete JPEG. Plain C data only
// between setjmp and longjmp.
bool encodeStrip(const RowSource& source, int y0, int rows, int quality, int subsampling, RegionDestination& dest,
                 std::uint8_t* scratch) {
    jpeg_compress_struct cinfo;
    libjpeg::ErrorManager err;
    cinfo.err = libjpeg::install(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    setDestination(cinfo, dest);
    configure(cinfo, source.width, rows, source.format, quality, subsampling);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source.row(y0 + int(cinfo.next_scanline), scratch));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// A compression kept open between calls, for a file encoded in order. Each
// libjpeg call sets the jump in a function of its own (plain C data only
// between setjmp and longjmp).
struct OpenCompress {
    jpeg_compress_struct cinfo;
    libjpeg::ErrorManager err;
    bool created = false;
    ~OpenCompress() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

bool startCompress(OpenCompress& c, RegionDestination& dest, int width, int height, PixelFormat format, int quality,
                   int subsampling) {
    c.cinfo.err = libjpeg::install(c.err);
    if (setjmp(c.err.jump)) return false;
    jpeg_create_compress(&c.cinfo);
    c.created = true;
    setDestination(c.cinfo, dest);
    configure(c.cinfo, width, height, format, quality, subsampling);
    jpeg_start_compress(&c.cinfo, TRUE);
    return true;
}

bool writeRows(OpenCompress& c, const std::uint8_t* data, std::ptrdiff_t stride, int rows) {
    if (setjmp(c.err.jump)) return false;
    for (int y = 0; y < rows; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(data + stride * y);
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    return true;
}

bool finishCompress(OpenCompress& c) {
    if (setjmp(c.err.jump)) return false;
    jpeg_finish_compress(&c.cinfo);
    return true;
}

// Offset of the first entropy-coded byte (after the SOS segment), or 0.
std::size_t scanStart(std::span<const std::uint8_t> j) { return JpegSegments::headersEnd(j).value_or(0); }

// Offset of the SOF0 segment, or 0.
std::size_t frameHeader(std::span<const std::uint8_t> j) {
    std::size_t i = 2;
    while (i + 9 <= j.size()) {
        if (j[i] != 0xFF) return 0;
        const std::uint8_t marker = j[i + 1];
        const std::size_t len = (std::size_t(j[i + 2]) << 8) | j[i + 3];
        if (marker == 0xC0) return i;
        if (len < 2 || marker == 0xDA) return 0;
        i += 2 + len;
    }
    return 0;
}

} // namespace

int bytesPerPixel(PixelFormat format) { return format == PixelFormat::rgb ? 3 : 4; }

RowSource RowSource::pixels(const std::uint8_t* data, int width, int height, std::ptrdiff_t stride,
                            PixelFormat format) {
    RowSource source;
    source.width = width;
    source.height = height;
    source.format = format;
    source.row = [data, stride](int y, std::uint8_t*) { return data + stride * y; };
    return source;
}

std::size_t Pieces::size() const {
    std::size_t n = 0;
    for (const auto& part : parts()) n += part.size();
    return n;
}

std::vector<std::span<const std::uint8_t>> Pieces::parts() const {
    // The restart marker after the previous strip's last MCU row: strips
    // hold a multiple of eight MCU rows, so it is always RST7.
    static constexpr std::uint8_t kRestart7[2] = {0xFF, 0xD7}, kEoi[2] = {0xFF, 0xD9};
    std::vector<std::span<const std::uint8_t>> out;
    out.reserve(2 * strips.size() + 1);
    out.emplace_back(headers);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (i > 0) out.emplace_back(kRestart7, 2);
        out.push_back(strips[i].data);
    }
    out.emplace_back(kEoi, 2);
    return out;
}

std::vector<std::uint8_t> Pieces::join() const {
    std::vector<std::uint8_t> out;
    out.reserve(size());
    for (const auto& part : parts()) out.insert(out.end(), part.begin(), part.end());
    return out;
}

namespace {

// Room for encoded output, taken from the pool of big buffers: no fresh
// pages to fault in once a batch is under way. Only its start is written
// (the output is a fraction of the room), so it never takes a buffer that
// held a picture.
std::shared_ptr<std::uint8_t> reserve(std::size_t total) {
    std::uint8_t* memory = total >= PixelMemory::kMapFrom
                               ? static_cast<std::uint8_t*>(PixelMemory::take(total, PixelMemory::Use::part))
                               : new std::uint8_t[total];
    return std::shared_ptr<std::uint8_t>(memory, [total](std::uint8_t* p) {
        if (total >= PixelMemory::kMapFrom) PixelMemory::release(p);
        else delete[] p;
    });
}

// The first strip's headers, with the whole height in its frame header;
// every strip's data between its SOS segment and its EOI. False when a strip
// is not a JPEG of this encoder.
bool trimStrips(Pieces& pieces, int height) {
    const std::span<const std::uint8_t> first = pieces.strips[0].data;
    const std::size_t firstStart = scanStart(first);
    if (firstStart == 0) return false;
    pieces.headers.assign(first.begin(), first.begin() + std::ptrdiff_t(firstStart));
    const std::size_t sof = frameHeader(pieces.headers);
    if (sof == 0) return false;
    pieces.headers[sof + 5] = std::uint8_t(height >> 8);
    pieces.headers[sof + 6] = std::uint8_t(height & 0xFF);
    for (Pieces::Strip& s : pieces.strips) {
        const std::size_t start = &s == &pieces.strips[0] ? firstStart : scanStart(s.data);
        if (start == 0 || s.data.size() < start + 2 || s.data[s.data.size() - 2] != 0xFF || s.data.back() != 0xD9)
            return false;
        s.data = s.data.subspan(start, s.data.size() - 2 - start);
    }
    return true;
}

// Encodes strip s (rows [y0, y0 + rows)) into `dest`; `scratch` is a row of
// the source's width.
using StripEncoder = std::function<bool(int y0, int rows, RegionDestination& dest, std::uint8_t* scratch)>;

std::optional<Pieces> encodeStrips(int width, int height, PixelFormat format, int subsampling, int strips,
                                   const StripEncoder& encodeOne) {
    int h = 1, v = 1;
    if (width < 1 || height < 1 || height > 65535 || width > 65535 || !factors(subsampling, h, v))
        return std::nullopt;
    const int mcuRows = (subsampling == 3 ? 8 : 8 * v);
    const int totalMcuRows = (height + mcuRows - 1) / mcuRows;
    // Strips of a multiple of 8 MCU rows, so that the restart numbers of
    // every strip already run on from the one before.
    const int perStripMcu = std::max(8, ((totalMcuRows + std::max(1, strips) - 1) / std::max(1, strips) + 7) / 8 * 8);
    const int stripRows = perStripMcu * mcuRows;
    const int count = (height + stripRows - 1) / stripRows;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytesPerPixel(format));

    Pieces pieces;
    pieces.strips.resize(std::size_t(count));
    // One reservation for every strip's output.
    const std::size_t region = std::size_t(stripRows) * std::size_t(width) * 3 + 65536;
    pieces.memory = reserve(region * std::size_t(count));
    std::uint8_t* memory = pieces.memory.get();
    std::vector<char> ok(std::size_t(count), 0);
    BandExecutor::shared().forBands(count, 1, [&](int b0, int b1) {
        std::vector<std::uint8_t> scratch(rowBytes);
        for (int s = b0; s < b1; ++s) {
            const int y0 = s * stripRows;
            const int rows = std::min(stripRows, height - y0);
            Pieces::Strip& strip = pieces.strips[std::size_t(s)];
            RegionDestination dest{};
            dest.region = memory + region * std::size_t(s);
            dest.capacity = region;
            dest.overflow = &strip.overflow;
            ok[std::size_t(s)] = encodeOne(y0, rows, dest, scratch.data()) ? 1 : 0;
            strip.data = dest.overflowed ? std::span<const std::uint8_t>(strip.overflow)
                                         : std::span<const std::uint8_t>(dest.region, dest.length);
        }
    });
    for (char k : ok)
        if (!k) return std::nullopt;

    if (!trimStrips(pieces, height)) return std::nullopt;
    return pieces;
}

} // namespace

std::optional<Pieces> encodePieces(const RowSource& source, int quality, int subsampling, int strips) {
    if (!source.row) return std::nullopt;
    return encodeStrips(source.width, source.height, source.format, subsampling, strips,
                        [&](int y0, int rows, RegionDestination& dest, std::uint8_t* scratch) {
                            return encodeStrip(source, y0, rows, quality, subsampling, dest, scratch);
                        });
}

std::optional<Pieces> encodePieces(const StripSource& source, int quality, int subsampling, int strips) {
    if (!source.make) return std::nullopt;
    return encodeStrips(source.width, source.height, source.format, subsampling, strips,
                        [&](int y0, int rows, RegionDestination& dest, std::uint8_t* scratch) {
                            return source.make(y0, rows, [&](const std::uint8_t* data, std::ptrdiff_t stride) {
                                const RowSource strip = RowSource::pixels(data, source.width, rows, stride, source.format);
                                return encodeStrip(strip, 0, rows, quality, subsampling, dest, scratch);
                            });
                        });
}

std::optional<Pieces> encodeInOrder(const StripSource& source, int quality, int subsampling) {
    int h = 1, v = 1;
    const int width = source.width, height = source.height;
    if (!source.make || width < 1 || height < 1 || height > 65535 || width > 65535 || !factors(subsampling, h, v))
        return std::nullopt;
    const int bandRows = inOrderBandRows(subsampling);
    Pieces pieces;
    pieces.strips.resize(1);
    const std::size_t total = std::size_t(height) * std::size_t(width) * 3 + 65536;
    pieces.memory = reserve(total);
    Pieces::Strip& strip = pieces.strips[0];
    RegionDestination dest{};
    dest.region = pieces.memory.get();
    dest.capacity = total;
    dest.overflow = &strip.overflow;
    {
        OpenCompress c;
        if (!startCompress(c, dest, width, height, source.format, quality, subsampling)) return std::nullopt;
        for (int y0 = 0; y0 < height; y0 += bandRows) {
            const int rows = std::min(bandRows, height - y0);
            if (!source.make(y0, rows, [&](const std::uint8_t* data, std::ptrdiff_t stride) {
                    return writeRows(c, data, stride, rows);
                }))
                return std::nullopt;
        }
        if (!finishCompress(c)) return std::nullopt;
    }
    strip.data = dest.overflowed ? std::span<const std::uint8_t>(strip.overflow)
                                 : std::span<const std::uint8_t>(dest.region, dest.length);
    if (!trimStrips(pieces, height)) return std::nullopt;
    return pieces;
}

int inOrderBandRows(int subsampling) {
    // Bands of 16 rows (an MCU row, or two of 4:2:2): a band is decoded,
    // rendered and encoded while it is still in the processor's cache (a
    // few hundred KB), and a file in flight holds little beside its output.
    int h = 1, v = 1;
    factors(subsampling, h, v);
    return std::max(16, subsampling == 3 ? 8 : 8 * v);
}

std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* rgb, int width, int height, int quality,
                                                int subsampling, int strips) {
    if (!rgb) return std::nullopt;
    auto pieces = encodePieces(RowSource::pixels(rgb, width, height, std::ptrdiff_t(width) * 3, PixelFormat::rgb),
                               quality, subsampling, strips);
    if (!pieces) return std::nullopt;
    return pieces->join();
}

} // namespace zarid::StripJpegEncoder
