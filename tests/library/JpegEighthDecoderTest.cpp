// The one-eighth decoder against the full decoder's one-eighth scale: the
// same bytes for every layout it takes (sampling, odd sizes, restart markers,
// optimised and 16-bit tables, the sample photos), a refusal for the layouts
// it leaves to the full decoder, and damaged scans reported, not guessed.
#include <gtest/gtest.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "library/JpegEighthDecoder.hpp"
#include "library/ThumbnailDecoding.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
namespace fs = std::filesystem;

namespace {

// The tables below fill this by position, so reordering the fields silently changes what the
// numbers mean.
struct Layout {
    const char* name;
    int width, height;
    int components;     // 1 grey, 3 colour
    int lumaH, lumaV;   // luma samples per MCU each way; colour has one
    int restartMcus;    // 0: no restart markers
    bool optimise;      // tables fitted to the picture: other code lengths
    int quality;
};

// Gradients under fine noise, so every block has AC coefficients to walk.
std::vector<std::uint8_t> picture(int width, int height, int components)
{
    // Seeded from the size, so a given layout gets the same picture on each run and a failure can
    // be repeated.
    std::mt19937 rng(static_cast<unsigned>(width * 31 + height));
    std::uniform_int_distribution<int> noise(-24, 24);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // Each component has its own slope and offset, so the colour channels differ. In
                // the third one the sum can pass 255 (up to about 139 + 119 + 80 before noise),
                // and noise can push a dark corner below 0, hence the clamp.
                const int base = (x * (60 + 40 * c)) / std::max(1, width) + (y * 120) / std::max(1, height) + 40 * c;
                pixels[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
            }
    return pixels;
}

std::string encode(const Layout& l)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on an error, so the encoding steps below have no
    // failure path of their own.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer makes the library allocate and grow the buffer itself.
    // Destroying the compressor does not release it, so the caller has to free it after copying
    // the bytes.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(l.width);
    cinfo.image_height = static_cast<JDIMENSION>(l.height);
    cinfo.input_components = l.components;
    cinfo.in_color_space = l.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space to be set already, and overwrites sampling, restart and table
    // settings, so the layout's own values have to come after it.
    jpeg_set_defaults(&cinfo);
    // Low qualities keep their 16-bit tables, in an extended sequential frame.
    jpeg_set_quality(&cinfo, l.quality, l.quality >= 25 ? TRUE : FALSE);
    // Only the first component is changed. The defaults leave the chroma components at 1 × 1, so 2
    // × 2 here means 4:2:0 and 2 × 1 means 4:2:2.
    cinfo.comp_info[0].h_samp_factor = l.lumaH;
    cinfo.comp_info[0].v_samp_factor = l.lumaV;
    cinfo.restart_interval = static_cast<unsigned>(l.restartMcus);
    cinfo.optimize_coding = l.optimise ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    const auto pixels = picture(l.width, l.height, l.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(cinfo.next_scanline) * l.width * l.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Pixels are tightly packed, four bytes each, the last being the filler byte of RGBX.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// The full decoder at one eighth, or nothing when it takes no such file.
std::optional<Decoded> reference(const std::string& jpeg)
{
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.data());
    std::optional<Decoded> result;
    // When the header or the decoding fails, the result stays empty, and callers treat that as
    // having nothing to compare with.
    if (tjDecompressHeader3(handle, p, jpeg.size(), &w, &h, &subsamp, &colorspace) == 0) {
        Decoded d{jpegeighth::scaledSide(w), jpegeighth::scaledSide(h), {}};
        d.pixels.assign(static_cast<std::size_t>(d.width) * d.height * 4, 0);
        // The library picks its scale from the requested width and height. A pitch of 0 means rows
        // without gaps, and the fast DCT flag is part of the reference, since another transform
        // could round differently and break the byte comparison.
        if (tjDecompress2(handle, p, jpeg.size(), d.pixels.data(), d.width, 0, d.height, TJPF_RGBX, TJFLAG_FASTDCT) == 0)
            result = std::move(d);
    }
    tjDestroy(handle);
    return result;
}

jpegeighth::Result quick(const std::string& jpeg, const Decoded& like, std::vector<std::uint8_t>& out)
{
    // Cleared on every call, so bytes left by an earlier decode cannot pass for a correct result.
    out.assign(like.pixels.size(), 0);
    return jpegeighth::decode(jpeg, out.data(), like.width, like.height);
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives the index of the first differing byte, or npos when both are equal. If one is a prefix of
// the other, it is the shorter length: 8 for sizes 8 and 12. An index is easier to read in a
// failure than two whole buffers.
std::size_t firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

} // namespace

TEST(JpegEighthDecoder, GivesTheFullDecodersBytesForEveryLayoutItTakes)
{
    const Layout layouts[] = {
        {"4:2:0", 1024, 768, 3, 2, 2, 0, false, 92},
        {"4:2:0, odd size, restarts, optimised", 1001, 667, 3, 2, 2, 7, true, 85},
        {"4:2:2, a restart every MCU", 640, 427, 3, 2, 1, 1, false, 92},
        {"4:4:0", 333, 250, 3, 1, 2, 0, false, 75},
        {"4:4:4 at quality 100", 200, 120, 3, 1, 1, 0, false, 100},
        {"4:4:4 at quality 5 (16-bit tables)", 160, 96, 3, 1, 1, 3, false, 5},
        {"grey, restarts, optimised", 321, 241, 1, 1, 1, 5, true, 90},
        {"grey declared 2 × 2", 100, 60, 1, 2, 2, 0, false, 90},
        {"one pixel", 1, 1, 3, 2, 2, 0, false, 90},
        {"smaller than an MCU", 9, 9, 3, 2, 1, 0, false, 90},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string jpeg = encode(l);
        const auto expected = reference(jpeg);
        ASSERT_TRUE(expected);
        std::vector<std::uint8_t> pixels;
        ASSERT_EQ(quick(jpeg, *expected, pixels), jpegeighth::Result::Decoded);
        if (l.quality < 25) {
            // FF C1 marks an extended sequential frame. Finding it confirms that the low quality
            // really produced the 16-bit table case and not an ordinary baseline file.
            EXPECT_NE(jpeg.find(std::string("\xFF\xC1", 2)), std::string::npos);
        }
        EXPECT_EQ(firstDifference(pixels, expected->pixels), std::string::npos);
    }
}

TEST(JpegEighthDecoder, GivesTheFullDecodersBytesForTheSamplePhotosAndLeavesTheRestToIt)
{
    if (!fs::is_directory(test::samplesDir())) GTEST_SKIP() << "samples missing: " << test::samplesDir();
    int decoded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(test::samplesDir())) {
        std::string ext = entry.path().extension().string();
        // The cast to unsigned char is required, because tolower is undefined for negative values.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!entry.is_regular_file() || (ext != ".jpg" && ext != ".jpeg")) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string jpeg = readFile(entry.path());
        const auto expected = reference(jpeg);
        if (!expected) continue;
        std::vector<std::uint8_t> pixels;
        const auto result = quick(jpeg, *expected, pixels);
        const std::string name = entry.path().filename().string();
        // The file name decides which samples must be refused, so a progressive or CMYK sample
        // added later needs that word in its name.
        if (name.find("progressive") != std::string::npos || name.find("CMYK") != std::string::npos) {
            EXPECT_EQ(result, jpegeighth::Result::Unsupported);
            continue;
        }
        if (result != jpegeighth::Result::Decoded) continue;
        // Other samples may be refused without failing. This count and the minimum below keep the
        // test from passing when hardly anything was decoded.
        ++decoded;
        EXPECT_EQ(firstDifference(pixels, expected->pixels), std::string::npos);
    }
    // The Fujifilm and Ricoh photos among them are all baseline.
    EXPECT_GE(decoded, 30);
}

TEST(JpegEighthDecoder, ReportsDamagedScansAndTheThumbnailComesFromTheFullDecoder)
{
    // A 4:2:0 MCU covers 16 × 16 pixels, so there are 32 × 24 = 768 of them. A restart every 4
    // gives far more than the eight marker numbers, so the fourth one, D3, is certain to occur.
    const std::string good = encode({"4:2:0 with restarts", 512, 384, 3, 2, 2, 4, false, 90});
    const auto expected = reference(good);
    ASSERT_TRUE(expected);
    std::vector<std::uint8_t> pixels;

    const std::size_t rst3 = good.find(std::string("\xFF\xD3", 2));
    ASSERT_NE(rst3, std::string::npos);
    std::string wrongMarker = good;
    // Still a valid restart marker, but out of sequence: D5 stands where D3 is due.
    wrongMarker[rst3 + 1] = static_cast<char>(0xD5);
    std::string truncated = good.substr(0, good.size() * 2 / 3);
    // The end marker closes the shortened file, so the damage is scan data that runs out, not a
    // file without an end.
    truncated += "\xFF\xD9";
    for (const std::string* damaged : {&wrongMarker, &truncated}) {
        EXPECT_EQ(quick(*damaged, *expected, pixels), jpegeighth::Result::Damaged);
        // The full decoder still makes what it can of it.
        const auto thumbnail = decodeJpegThumbnail(*damaged, 40, false);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, 40);
    }

    // Sizes other than the one-eighth picture's are not guessed at.
    pixels.assign(static_cast<std::size_t>(expected->width + 1) * expected->height * 4, 0);
    // The buffer was enlarged to match the wider size, so the call is valid and the refusal comes
    // from the size alone.
    EXPECT_EQ(jpegeighth::decode(good, pixels.data(), expected->width + 1, expected->height), jpegeighth::Result::Unsupported);
    // 200 bytes end within the headers, before any scan, so the answer is Unsupported rather than
    // Damaged.
    EXPECT_EQ(jpegeighth::decode(good.substr(0, 200), pixels.data(), expected->width, expected->height),
              jpegeighth::Result::Unsupported);
    EXPECT_EQ(jpegeighth::decode("not a jpeg", pixels.data(), 1, 1), jpegeighth::Result::Unsupported);
}
