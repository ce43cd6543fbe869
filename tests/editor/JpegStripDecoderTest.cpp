// The strip-parallel decoder against one TurboJPEG pass over the same file:
// every sampling, restart intervals on and off the MCU rows, files without
// restart markers, progressive files and damaged ones give the same pixels.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "editor/BandExecutor.hpp"
#include "editor/JpegStripDecoder.hpp"
#include "editor/PhotoDecoder.hpp"
#include "editor/Rgba8Image.hpp"

using namespace zarid;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
    const char* name;
    int width, height;
    int components;   // 1 or 3
    int h, v;         // luma sampling factors (chroma 1 x 1)
    int restartMcus;  // 0: none; -1: one MCU row
    bool progressive;
};

// A picture with detail in every channel (so that smoothing across rows
// and the chroma's upsampling matter), encoded by libjpeg as `layout` says.
Bytes encode(const Layout& l) {
    std::vector<std::uint8_t> rgb(std::size_t(l.width) * l.height * 3);
    std::uint32_t seed = 99;
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = rgb.data() + (std::size_t(y) * l.width + x) * 3;
            p[0] = std::uint8_t((x * 7 + y * 3) ^ (seed >> 26));
            p[1] = std::uint8_t(((x / 5 + y / 9) % 2) * 180 + (seed >> 28));
            p[2] = std::uint8_t(y * 255 / l.height);
        }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(l.width);
    cinfo.image_height = JDIMENSION(l.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    if (l.components == 1) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        cinfo.comp_info[0].h_samp_factor = l.h;
        cinfo.comp_info[0].v_samp_factor = l.v;
    }
    if (l.restartMcus > 0) cinfo.restart_interval = unsigned(l.restartMcus);
    if (l.restartMcus < 0) cinfo.restart_in_rows = 1;
    if (l.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + std::size_t(cinfo.next_scanline) * l.width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// One TurboJPEG pass, as the decode pipeline made it before; a warning
// (damaged data) still counts.
Rgba8Image turboDecode(const Bytes& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    EXPECT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs), 0);
    Rgba8Image out(w, h);
    const int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), out.bytes().data(), w, w * 4, h, TJPF_RGBA,
                                 TJFLAG_ACCURATEDCT);
    EXPECT_TRUE(rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING);
    tjDestroy(tj);
    return out;
}

// The first row where two pictures differ, or -1.
int firstDifferentRow(const Rgba8Image& a, const Rgba8Image& b) {
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0) return y;
    return -1;
}

} // namespace

TEST(JpegStripDecoder, GivesTheSinglePassPixelsForEveryLayout) {
    BandExecutor executor(8);
    // Strips need at least 24 MCU rows each (and a context above and below
    // for 4:2:0 and 4:4:0), so the pictures are tall enough for several.
    const Layout layouts[] = {
        {"420 restart per row", 1001, 1777, 3, 2, 2, -1, false},
        {"422 restart per row", 640, 1600, 3, 2, 1, -1, false},
        {"444 restart per row", 333, 1000, 3, 1, 1, -1, false},
        {"440 restart per row", 400, 2100, 3, 1, 2, -1, false},
        {"grey restart per row", 500, 1200, 1, 1, 1, -1, false},
        {"420 restart every 7 MCUs", 992, 1800, 3, 2, 2, 7, false},   // 62 MCUs a row: rows start every 7
        {"422 restart every 2 rows' worth", 160, 1600, 3, 2, 1, 20, false},
        {"420 restart every 3 MCUs", 1000, 1700, 3, 2, 2, 3, false}, // 63 MCUs a row
        {"420 without restart markers", 800, 1200, 3, 2, 2, 0, false},
        {"420 progressive with restart markers", 800, 1600, 3, 2, 2, -1, true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const Bytes jpeg = encode(l);
        const Rgba8Image expected = turboDecode(jpeg);
        const JpegStripDecoder::Header header = JpegStripDecoder::readHeader(jpeg);
        ASSERT_TRUE(header.supported);
        ASSERT_EQ(header.width, l.width);
        ASSERT_EQ(header.height, l.height);
        Rgba8Image actual = Rgba8Image::uninitialized(l.width, l.height);
        const int strips = JpegStripDecoder::decode(jpeg, actual.mutableView(), executor);
        ASSERT_GT(strips, 0);
        const bool parallel = l.restartMcus != 0 && !l.progressive;
        if (parallel)
            EXPECT_GT(strips, 1);
        else
            EXPECT_EQ(strips, 1);
        EXPECT_EQ(firstDifferentRow(actual, expected), -1);
    }
}

TEST(JpegStripDecoder, DamagedDataDecodesAsOnePassDoes) {
    BandExecutor executor(8);
    const Bytes whole = encode({"420", 1000, 1600, 3, 2, 2, -1, false});
    // Cut off in the middle of the data: libjpeg warns and fills the rest,
    // and the markers no longer match the layout, so one pass decodes it.
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
    Rgba8Image actual = Rgba8Image::uninitialized(1000, 1600);
    EXPECT_EQ(JpegStripDecoder::decode(cut, actual.mutableView(), executor), 1);
    EXPECT_EQ(firstDifferentRow(actual, turboDecode(cut)), -1);
    // A byte flipped inside one strip's data: the strips still match the
    // single pass, which resynchronises at the next restart marker too.
    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 0x5A;
    EXPECT_GE(JpegStripDecoder::decode(flipped, actual.mutableView(), executor), 1);
    EXPECT_EQ(firstDifferentRow(actual, turboDecode(flipped)), -1);
    // Not a JPEG at all, or one of the wrong size.
    const Bytes junk = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(JpegStripDecoder::decode(junk, actual.mutableView(), executor), 0);
    Rgba8Image small = Rgba8Image::uninitialized(10, 10);
    EXPECT_EQ(JpegStripDecoder::decode(whole, small.mutableView(), executor), 0);
}

TEST(JpegStripDecoder, ThePhotoDecoderUsesItAndKeepsTheSubsampling) {
    const Bytes jpeg = encode({"422", 640, 1600, 3, 2, 1, -1, false});
    const auto photo = PhotoDecoder::decode(jpeg, "strips.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->properties.subsampling, TJSAMP_422);
    EXPECT_TRUE(*photo->image == turboDecode(jpeg));
}

TEST(JpegStripDecoder, BandsOfAnyRowsGiveTheSinglePassRows) {
    // Bands starting and ending anywhere: on and off MCU rows and restart
    // boundaries, the first and last rows, one row, the whole picture.
    const Layout layouts[] = {
        {"420 restart per row", 1001, 777, 3, 2, 2, -1, false},
        {"440 restart per row", 400, 500, 3, 1, 2, -1, false},
        {"444 restart every 7 MCUs", 333, 400, 3, 1, 1, 7, false},
        {"420 restart every 3 MCUs", 1000, 700, 3, 2, 2, 3, false},
        {"grey restart per row", 500, 300, 1, 1, 1, -1, false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const Bytes jpeg = encode(l);
        const Rgba8Image expected = turboDecode(jpeg);
        const auto bands = JpegStripDecoder::Bands::open(jpeg);
        ASSERT_TRUE(bands);
        EXPECT_EQ(bands->width(), l.width);
        EXPECT_EQ(bands->height(), l.height);
        const int h = l.height;
        const std::pair<int, int> ranges[] = {{0, h}, {0, 1}, {h - 1, 1}, {0, 16}, {16, 16}, {15, 2},
                                              {17, 100}, {h / 2 - 3, 37}, {h - 41, 41}, {123, h - 200}};
        for (const auto& [first, rows] : ranges) {
            SCOPED_TRACE(std::to_string(first) + " + " + std::to_string(rows));
            Rgba8Image band = Rgba8Image::uninitialized(l.width, rows);
            ASSERT_TRUE(bands->decodeRows(first, band.mutableView()));
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(std::memcmp(band.row(y), expected.row(first + y), std::size_t(l.width) * 4), 0) << y;
        }
        // Rows outside the picture, or a band of another width.
        Rgba8Image band = Rgba8Image::uninitialized(l.width, 10);
        EXPECT_FALSE(bands->decodeRows(h - 5, band.mutableView()));
        EXPECT_FALSE(bands->decodeRows(-1, band.mutableView()));
        Rgba8Image narrow = Rgba8Image::uninitialized(l.width - 1, 10);
        EXPECT_FALSE(bands->decodeRows(0, narrow.mutableView()));
    }
    // Pictures that cannot be cut: no restart markers, progressive.
    EXPECT_FALSE(JpegStripDecoder::Bands::open(encode({"no markers", 300, 300, 3, 2, 2, 0, false})));
    EXPECT_FALSE(JpegStripDecoder::Bands::open(encode({"progressive", 300, 300, 3, 2, 2, -1, true})));
}

TEST(JpegStripDecoder, RowsInOrderGiveTheSinglePassRows) {
    // Any picture, read from the top in bands of any height after skipped
    // rows: the single pass's pixels, damaged data included.
    const Bytes whole = encode({"420 restart per row", 1000, 700, 3, 2, 2, -1, false});
    const Layout layouts[] = {
        {"420 without restart markers", 1001, 777, 3, 2, 2, 0, false},
        {"440 without restart markers", 400, 500, 3, 1, 2, 0, false},
        {"grey without restart markers", 500, 300, 1, 1, 1, 0, false},
        {"420 progressive", 640, 480, 3, 2, 2, 0, true},
    };
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Layout& l : layouts) files.emplace_back(l.name, encode(l));
    files.emplace_back("cut off in the middle", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)));
    for (const auto& [name, jpeg] : files) {
        SCOPED_TRACE(name);
        const Rgba8Image expected = turboDecode(jpeg);
        const int h = expected.height(), w = expected.width();
        for (const int skipped : {0, 1, 37}) {
            for (const int band : {1, 16, 61, h}) {
                SCOPED_TRACE(std::to_string(skipped) + " skipped, bands of " + std::to_string(band));
                const auto rows = JpegStripDecoder::Rows::open(jpeg);
                ASSERT_TRUE(rows);
                ASSERT_EQ(rows->width(), w);
                ASSERT_EQ(rows->height(), h);
                ASSERT_TRUE(rows->skip(skipped));
                Rgba8Image out = Rgba8Image::uninitialized(w, band);
                for (int y = skipped; y < h; y += band) {
                    const int n = std::min(band, h - y);
                    ASSERT_TRUE(rows->read({out.row(0), w, n, out.stride()}));
                    for (int k = 0; k < n; ++k)
                        ASSERT_EQ(std::memcmp(out.row(k), expected.row(y + k), std::size_t(w) * 4), 0) << y + k;
                }
                // Past the last row, or a band of another width.
                EXPECT_FALSE(rows->read({out.row(0), w, 1, out.stride()}));
            }
        }
        const auto rows = JpegStripDecoder::Rows::open(jpeg);
        Rgba8Image narrow = Rgba8Image::uninitialized(w - 1, 1);
        EXPECT_FALSE(rows->read(narrow.mutableView()));
    }
    const Bytes junk = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_FALSE(JpegStripDecoder::Rows::open(junk));
}
