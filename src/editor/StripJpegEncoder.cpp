#include "editor/StripJpegEncoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "editor/BandExecutor.hpp"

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

// One strip as a complete JPEG. Plain C data only between setjmp and longjmp.
bool encodeStrip(const std::uint8_t* rgb, int width, int rows, int quality, int subsampling, unsigned char** out,
                 unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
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
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * std::size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Offset of the first entropy-coded byte (after the SOS segment), or 0.
std::size_t scanStart(const std::vector<std::uint8_t>& j) {
    std::size_t i = 2;
    while (i + 4 <= j.size()) {
        if (j[i] != 0xFF) return 0;
        const std::uint8_t marker = j[i + 1];
        const std::size_t len = (std::size_t(j[i + 2]) << 8) | j[i + 3];
        if (len < 2 || i + 2 + len > j.size()) return 0;
        if (marker == 0xDA) return i + 2 + len;
        i += 2 + len;
    }
    return 0;
}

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

std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* rgb, int width, int height, int quality,
                                                int subsampling, int strips) {
    int h = 1, v = 1;
    if (!rgb || width < 1 || height < 1 || height > 65535 || width > 65535 || !factors(subsampling, h, v))
        return std::nullopt;
    const int mcuRows = (subsampling == 3 ? 8 : 8 * v);
    const int totalMcuRows = (height + mcuRows - 1) / mcuRows;
    // Strips of a multiple of 8 MCU rows, so that the restart numbers of
    // every strip already run on from the one before.
    const int perStripMcu = std::max(8, ((totalMcuRows + std::max(1, strips) - 1) / std::max(1, strips) + 7) / 8 * 8);
    const int stripRows = perStripMcu * mcuRows;
    const int count = (height + stripRows - 1) / stripRows;

    std::vector<std::vector<std::uint8_t>> parts(static_cast<std::size_t>(count));
    std::vector<char> ok(std::size_t(count), 0);
    BandExecutor::shared().forBands(count, 1, [&](int b0, int b1) {
        for (int s = b0; s < b1; ++s) {
            const int y0 = s * stripRows;
            const int rows = std::min(stripRows, height - y0);
            unsigned char* out = nullptr;
            unsigned long size = 0;
            if (encodeStrip(rgb + std::size_t(y0) * std::size_t(width) * 3, width, rows, quality, subsampling, &out,
                            &size)) {
                parts[std::size_t(s)].assign(out, out + size);
                ok[std::size_t(s)] = 1;
            }
            std::free(out);
        }
    });
    for (char k : ok)
        if (!k) return std::nullopt;

    // The first strip's headers and data, then for each further strip a
    // restart marker (the one after the previous strip's last MCU row, RST7)
    // and its data; one EOI.
    const std::vector<std::uint8_t>& first = parts[0];
    if (first.size() < 4 || first[first.size() - 2] != 0xFF || first.back() != 0xD9) return std::nullopt;
    std::vector<std::uint8_t> out(first.begin(), first.end() - 2);
    const std::size_t sof = frameHeader(out);
    if (sof == 0) return std::nullopt;
    out[sof + 5] = std::uint8_t(height >> 8);
    out[sof + 6] = std::uint8_t(height & 0xFF);
    for (std::size_t s = 1; s < parts.size(); ++s) {
        const std::vector<std::uint8_t>& p = parts[s];
        const std::size_t start = scanStart(p);
        if (start == 0 || p.size() < start + 2 || p[p.size() - 2] != 0xFF || p.back() != 0xD9) return std::nullopt;
        out.push_back(0xFF);
        out.push_back(0xD7);
        out.insert(out.end(), p.begin() + std::ptrdiff_t(start), p.end() - 2);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace zarid::StripJpegEncoder
