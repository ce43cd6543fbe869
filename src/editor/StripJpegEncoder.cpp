#include "editor/StripJpegEncoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "editor/BandExecutor.hpp"
#include "metadata/JpegSegments.hpp"

namespace zarid::StripJpegEncoder {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}
void onMessage(j_common_ptr) {}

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

// libjpeg's destination writing into a growing vector. The vector's
// capacity is reserved up front (untouched memory costs nothing), so the
// output is written once, never copied while it grows.
struct VectorDestination {
    jpeg_destination_mgr base;
    std::vector<std::uint8_t>* out;
    static constexpr std::size_t kChunk = 256 * 1024;

    static void init(j_compress_ptr cinfo) {
        auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
        d->out->resize(kChunk);
        d->base.next_output_byte = d->out->data();
        d->base.free_in_buffer = d->out->size();
    }
    static boolean empty(j_compress_ptr cinfo) {
        // libjpeg calls this only with the whole buffer full.
        auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
        const std::size_t used = d->out->size();
        d->out->resize(used + kChunk);
        d->base.next_output_byte = d->out->data() + used;
        d->base.free_in_buffer = kChunk;
        return TRUE;
    }
    static void term(j_compress_ptr cinfo) {
        auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
        d->out->resize(d->out->size() - d->base.free_in_buffer);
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

// Rows [y0, y0 + rows) of `source` as a complete JPEG. Plain C data only
// between setjmp and longjmp.
bool encodeStrip(const RowSource& source, int y0, int rows, int quality, int subsampling,
                 std::vector<std::uint8_t>& out, std::uint8_t* scratch) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    VectorDestination dest;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.base.init_destination = VectorDestination::init;
    dest.base.empty_output_buffer = VectorDestination::empty;
    dest.base.term_destination = VectorDestination::term;
    dest.out = &out;
    cinfo.dest = &dest.base;
    cinfo.image_width = JDIMENSION(source.width);
    cinfo.image_height = JDIMENSION(rows);
    cinfo.input_components = bytesPerPixel(source.format);
    cinfo.in_color_space = colorSpaceOf(source.format);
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
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source.row(y0 + int(cinfo.next_scanline), scratch));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Offset of the first entropy-coded byte (after the SOS segment), or 0.
std::size_t scanStart(const std::vector<std::uint8_t>& j) { return JpegSegments::headersEnd(j).value_or(0); }

// Offset of the SOF0 segment, or 0.
std::size_t frameHeader(const std::vector<std::uint8_t>& j) {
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
    std::size_t n = headers.size() + 2; // EOI
    for (std::size_t i = 0; i < strips.size(); ++i) n += strips[i].end - strips[i].begin + (i > 0 ? 2 : 0);
    return n;
}

std::vector<std::uint8_t> Pieces::join() const {
    std::vector<std::uint8_t> out;
    out.reserve(size());
    out.insert(out.end(), headers.begin(), headers.end());
    for (std::size_t i = 0; i < strips.size(); ++i) {
        // The restart marker after the previous strip's last MCU row: strips
        // hold a multiple of eight MCU rows, so it is always RST7.
        if (i > 0) out.insert(out.end(), {0xFF, 0xD7});
        const Strip& s = strips[i];
        out.insert(out.end(), s.bytes.begin() + std::ptrdiff_t(s.begin), s.bytes.begin() + std::ptrdiff_t(s.end));
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::optional<Pieces> encodePieces(const RowSource& source, int quality, int subsampling, int strips) {
    int h = 1, v = 1;
    const int width = source.width, height = source.height;
    if (!source.row || width < 1 || height < 1 || height > 65535 || width > 65535 || !factors(subsampling, h, v))
        return std::nullopt;
    const int mcuRows = (subsampling == 3 ? 8 : 8 * v);
    const int totalMcuRows = (height + mcuRows - 1) / mcuRows;
    // Strips of a multiple of 8 MCU rows, so that the restart numbers of
    // every strip already run on from the one before.
    const int perStripMcu = std::max(8, ((totalMcuRows + std::max(1, strips) - 1) / std::max(1, strips) + 7) / 8 * 8);
    const int stripRows = perStripMcu * mcuRows;
    const int count = (height + stripRows - 1) / stripRows;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytesPerPixel(source.format));

    Pieces pieces;
    pieces.strips.resize(std::size_t(count));
    std::vector<char> ok(std::size_t(count), 0);
    BandExecutor::shared().forBands(count, 1, [&](int b0, int b1) {
        std::vector<std::uint8_t> scratch(rowBytes);
        for (int s = b0; s < b1; ++s) {
            const int y0 = s * stripRows;
            const int rows = std::min(stripRows, height - y0);
            std::vector<std::uint8_t>& out = pieces.strips[std::size_t(s)].bytes;
            // Room for the strip's raw size: more than a JPEG of it needs
            // in all but pathological cases, and only written pages count.
            out.reserve(std::size_t(rows) * std::size_t(width) * 3 + 65536);
            ok[std::size_t(s)] = encodeStrip(source, y0, rows, quality, subsampling, out, scratch.data()) ? 1 : 0;
        }
    });
    for (char k : ok)
        if (!k) return std::nullopt;

    // The first strip's headers, with the whole height in its frame header;
    // every strip's data between its SOS segment and its EOI.
    std::vector<std::uint8_t>& first = pieces.strips[0].bytes;
    const std::size_t firstStart = scanStart(first);
    if (firstStart == 0) return std::nullopt;
    pieces.headers.assign(first.begin(), first.begin() + std::ptrdiff_t(firstStart));
    const std::size_t sof = frameHeader(pieces.headers);
    if (sof == 0) return std::nullopt;
    pieces.headers[sof + 5] = std::uint8_t(height >> 8);
    pieces.headers[sof + 6] = std::uint8_t(height & 0xFF);
    for (Pieces::Strip& s : pieces.strips) {
        const std::size_t start = &s == &pieces.strips[0] ? firstStart : scanStart(s.bytes);
        if (start == 0 || s.bytes.size() < start + 2 || s.bytes[s.bytes.size() - 2] != 0xFF || s.bytes.back() != 0xD9)
            return std::nullopt;
        s.begin = start;
        s.end = s.bytes.size() - 2;
    }
    return pieces;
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
