#include "editor/JpegStripDecoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "editor/BandExecutor.hpp"
#include "editor/LibJpegErrors.hpp"

namespace zarid::JpegStripDecoder {

namespace {

// What the decoder needs to know of the file before the entropy-coded data.
struct Layout {
    int width = 0, height = 0, components = 0;
    int hmax = 1, vmax = 1;
    bool baseline = false;          // SOF0 or SOF1: one Huffman-coded scan may hold everything
    bool verticalUpsampling = false; // a component sampled less often vertically than another
    bool wholeScan = false;         // the first scan holds every component
    int restartInterval = 0;        // MCUs, 0 when none
    std::size_t sof = 0;            // offset of the frame header's marker
    std::size_t scanStart = 0;      // first entropy-coded byte
};

bool parse(std::span<const std::uint8_t> j, Layout& l) {
    if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 4 <= j.size()) {
        if (j[i] != 0xFF) return false;
        const std::uint8_t m = j[i + 1];
        if (m == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) { // markers without a length
            i += 2;
            continue;
        }
        const std::size_t len = (std::size_t(j[i + 2]) << 8) | j[i + 3];
        if (len < 2 || i + 2 + len > j.size()) return false;
        const std::uint8_t* p = j.data() + i + 4;
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            if (len < 8) return false;
            l.sof = i;
            l.baseline = m == 0xC0 || m == 0xC1;
            l.height = (p[1] << 8) | p[2];
            l.width = (p[3] << 8) | p[4];
            l.components = p[5];
            if (len < 8 + 3 * std::size_t(l.components)) return false;
            int vmin = 4;
            for (int c = 0; c < l.components; ++c) {
                const int h = p[7 + 3 * c] >> 4, v = p[7 + 3 * c] & 15;
                l.hmax = std::max(l.hmax, h);
                l.vmax = std::max(l.vmax, v);
                vmin = std::min(vmin, v);
            }
            l.verticalUpsampling = l.components > 1 && vmin < l.vmax;
        } else if (m == 0xDD) {
            if (len < 4) return false;
            l.restartInterval = (p[0] << 8) | p[1];
        } else if (m == 0xDA) {
            if (len < 3 || l.sof == 0) return false;
            l.wholeScan = p[0] == l.components;
            l.scanStart = i + 2 + len;
            return l.width > 0 && l.height > 0;
        }
        i += 2 + len;
    }
    return false;
}

// libjpeg's source reading a few pieces of memory in turn, then an endless
// EOI as its own memory source does. Restart markers are accepted when they
// are the ones the original file has at that place (`restartOffset` restart
// intervals into the picture), so a strip that starts inside the picture
// reads the markers it finds as the single pass would.
struct PieceSource {
    jpeg_source_mgr base;
    std::array<std::span<const std::uint8_t>, 3> pieces;
    std::size_t next = 0;
    int restartOffset = 0;
    static constexpr std::uint8_t kEoi[2] = {0xFF, 0xD9};

    static void init(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr cinfo) {
        auto* s = reinterpret_cast<PieceSource*>(cinfo->src);
        while (s->next < s->pieces.size() && s->pieces[s->next].empty()) ++s->next;
        if (s->next < s->pieces.size()) {
            s->base.next_input_byte = s->pieces[s->next].data();
            s->base.bytes_in_buffer = s->pieces[s->next].size();
            ++s->next;
        } else {
            WARNMS(cinfo, JWRN_JPEG_EOF);
            s->base.next_input_byte = kEoi;
            s->base.bytes_in_buffer = 2;
        }
        return TRUE;
    }
    static void skip(j_decompress_ptr cinfo, long count) {
        auto* s = reinterpret_cast<PieceSource*>(cinfo->src);
        while (count > 0) {
            if (s->base.bytes_in_buffer == 0) fill(cinfo);
            const std::size_t n = std::min<std::size_t>(std::size_t(count), s->base.bytes_in_buffer);
            s->base.next_input_byte += n;
            s->base.bytes_in_buffer -= n;
            count -= long(n);
        }
    }
    static boolean resync(j_decompress_ptr cinfo, int desired) {
        auto* s = reinterpret_cast<PieceSource*>(cinfo->src);
        if (s->restartOffset != 0 && cinfo->unread_marker == 0xD0 + ((desired + s->restartOffset) & 7)) {
            cinfo->unread_marker = 0;
            return TRUE;
        }
        return jpeg_resync_to_restart(cinfo, desired);
    }
    static void term(j_decompress_ptr) {}
};

// One decode of `pieces` (a whole JPEG stream) whose output row 0 is picture
// row `firstRow`; picture rows [keepBegin, keepEnd) go into `out`, whose row
// 0 is picture row `outFirstRow`, the others are dropped. Plain C data only
// between setjmp and longjmp.
bool decodePieces(const std::array<std::span<const std::uint8_t>, 3>& pieces, int restartOffset, int firstRow,
                  int keepBegin, int keepEnd, MutableRgba8View out, int outFirstRow, std::uint8_t* scratchRow) {
    jpeg_decompress_struct cinfo;
    libjpeg::ErrorManager err;
    PieceSource src;
    cinfo.err = libjpeg::install(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    src.base.init_source = PieceSource::init;
    src.base.fill_input_buffer = PieceSource::fill;
    src.base.skip_input_data = PieceSource::skip;
    src.base.resync_to_restart = PieceSource::resync;
    src.base.term_source = PieceSource::term;
    src.base.bytes_in_buffer = 0;
    src.base.next_input_byte = nullptr;
    src.pieces = pieces;
    src.restartOffset = restartOffset;
    cinfo.src = &src.base;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != out.width || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = firstRow + int(cinfo.output_scanline);
        if (y >= keepEnd) break;
        const int n = std::min<int>(16, int(cinfo.output_height - cinfo.output_scanline));
        for (int k = 0; k < n; ++k) {
            const int row = y + k;
            rows[k] = row >= keepBegin && row < keepEnd ? out.row(row - outFirstRow) : scratchRow;
        }
        // Rows dropped into the scratch row are only ever read above the strip.
        if (rows[0] == scratchRow) {
            jpeg_read_scanlines(&cinfo, rows, 1);
            continue;
        }
        int k = 1;
        while (k < n && rows[k] != scratchRow) ++k;
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(k));
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool singlePass(std::span<const std::uint8_t> jpeg, MutableRgba8View out) {
    std::vector<std::uint8_t> scratch(std::size_t(out.width) * 4);
    return decodePieces({jpeg, {}, {}}, 0, 0, 0, out.height, out, 0, scratch.data());
}

// Where each restart interval's data starts (the first right after the scan
// header) and where the picture's data ends; false when the markers do not
// come as the layout says.
bool findIntervals(std::span<const std::uint8_t> j, std::size_t from, std::size_t expected,
                   std::vector<std::size_t>& starts, std::size_t& end) {
    starts.clear();
    starts.reserve(expected);
    starts.push_back(from);
    const std::uint8_t* base = j.data();
    std::size_t i = from;
    const std::size_t n = j.size();
    for (;;) {
        const void* hit = i < n ? std::memchr(base + i, 0xFF, n - i) : nullptr;
        if (!hit) return false; // no EOI
        std::size_t k = std::size_t(static_cast<const std::uint8_t*>(hit) - base);
        std::size_t m = k + 1;
        while (m < n && base[m] == 0xFF) ++m; // fill bytes
        if (m >= n) return false;
        const std::uint8_t marker = base[m];
        if (marker == 0x00) {
            i = m + 1;
            continue;
        }
        if (marker >= 0xD0 && marker <= 0xD7) {
            if (marker != 0xD0 + (starts.size() - 1) % 8) return false;
            starts.push_back(m + 1);
            if (starts.size() > expected) return false;
            i = m + 1;
            continue;
        }
        if (marker != 0xD9) return false; // another scan, DNL, or damage: one pass
        end = k;
        return starts.size() == expected;
    }
}

} // namespace

struct Bands::State {
    std::span<const std::uint8_t> jpeg;
    Layout layout;
    int mcuH = 8;
    long long perRow = 0;  // MCUs in an MCU row
    long long mcuRows = 0;
    long long step = 0;    // MCU rows from one restart interval that starts a row to the next
    long long context = 0; // MCU rows the chroma's smoothing reads beyond a band
    std::vector<std::size_t> starts;
    std::size_t end = 0;
};

std::optional<Bands> Bands::open(std::span<const std::uint8_t> jpeg) {
    auto s = std::make_shared<State>();
    Layout& l = s->layout;
    if (!parse(jpeg, l) || !(l.components == 1 || l.components == 3) || !l.baseline || !l.wholeScan ||
        l.restartInterval == 0)
        return std::nullopt;
    s->jpeg = jpeg;
    const int mcuW = l.components == 1 ? 8 : 8 * l.hmax;
    s->mcuH = l.components == 1 ? 8 : 8 * l.vmax;
    s->perRow = (l.width + mcuW - 1) / mcuW;
    s->mcuRows = (l.height + s->mcuH - 1) / s->mcuH;
    const long long r = l.restartInterval;
    s->step = r / std::gcd(r, s->perRow);
    s->context = l.verticalUpsampling ? s->step : 0;
    const std::size_t intervals = std::size_t((s->perRow * s->mcuRows + r - 1) / r);
    if (!findIntervals(jpeg, l.scanStart, intervals, s->starts, s->end)) return std::nullopt;
    return Bands(std::move(s));
}

int Bands::width() const { return state_->layout.width; }
int Bands::height() const { return state_->layout.height; }

bool Bands::decodeRows(int first, MutableRgba8View out) const {
    const State& s = *state_;
    const Layout& l = s.layout;
    const int last = first + out.height;
    if (first < 0 || out.height < 1 || last > l.height || out.width != l.width) return false;
    // The MCU rows of whole restart steps around the band, and the rows of
    // context beyond them.
    const long long r0 = first / s.mcuH / s.step * s.step;
    const long long r1 = std::min(s.mcuRows, ((last + s.mcuH - 1) / s.mcuH + s.step - 1) / s.step * s.step);
    const long long d0 = std::max(0LL, r0 - s.context), d1 = std::min(s.mcuRows, r1 + s.context);
    const long long r = l.restartInterval;
    const std::size_t firstInterval = std::size_t(d0 * s.perRow / r);
    const std::size_t from = s.starts[firstInterval];
    const std::size_t to = d1 == s.mcuRows ? s.end : s.starts[std::size_t(d1 * s.perRow / r)] - 2;
    const long long height = d1 == s.mcuRows ? l.height - d0 * s.mcuH : (d1 - d0) * s.mcuH;
    std::vector<std::uint8_t> header(s.jpeg.begin(), s.jpeg.begin() + std::ptrdiff_t(l.scanStart));
    header[l.sof + 5] = std::uint8_t(height >> 8);
    header[l.sof + 6] = std::uint8_t(height & 0xFF);
    static constexpr std::uint8_t eoi[2] = {0xFF, 0xD9};
    std::vector<std::uint8_t> scratch(std::size_t(l.width) * 4);
    return decodePieces({std::span<const std::uint8_t>(header), s.jpeg.subspan(from, to - from),
                         std::span<const std::uint8_t>(eoi, 2)},
                        int(firstInterval % 8), int(d0 * s.mcuH), first, last, out, first, scratch.data());
}

// libjpeg's decoder of a whole file, kept open between the calls of Rows.
struct Rows::Codec {
    jpeg_decompress_struct cinfo;
    libjpeg::ErrorManager err;
    PieceSource src;
    bool created = false;
    bool failed = false;
    std::vector<std::uint8_t> scratch; // a dropped row
    ~Codec() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

namespace {

// Plain C data only between setjmp and longjmp: each libjpeg call of the
// codec is made in a function of its own that sets the jump.
bool startRows(Rows::Codec& c, std::span<const std::uint8_t> jpeg) {
    c.cinfo.err = libjpeg::install(c.err);
    if (setjmp(c.err.jump)) return false;
    jpeg_create_decompress(&c.cinfo);
    c.created = true;
    c.src.base.init_source = PieceSource::init;
    c.src.base.fill_input_buffer = PieceSource::fill;
    c.src.base.skip_input_data = PieceSource::skip;
    c.src.base.resync_to_restart = PieceSource::resync;
    c.src.base.term_source = PieceSource::term;
    c.src.base.bytes_in_buffer = 0;
    c.src.base.next_input_byte = nullptr;
    c.src.pieces = {jpeg, {}, {}};
    c.cinfo.src = &c.src.base;
    jpeg_read_header(&c.cinfo, TRUE);
    c.cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&c.cinfo);
    return c.cinfo.output_components == 4;
}

// Up to `count` rows into `rows`: how many were read, 0 on failure.
int readSome(Rows::Codec& c, JSAMPROW* rows, int count) {
    if (setjmp(c.err.jump)) return 0;
    return int(jpeg_read_scanlines(&c.cinfo, rows, JDIMENSION(count)));
}

// `count` rows (at most 16) into `rows`.
bool readRows(Rows::Codec& c, JSAMPROW* rows, int count) {
    while (count > 0) {
        const int got = readSome(c, rows, count);
        if (got <= 0) return false;
        rows += got;
        count -= got;
    }
    return true;
}

} // namespace

Rows::Rows(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
Rows::~Rows() = default;

std::unique_ptr<Rows> Rows::open(std::span<const std::uint8_t> jpeg) {
    if (!readHeader(jpeg).supported) return nullptr;
    auto codec = std::make_unique<Codec>();
    if (!startRows(*codec, jpeg)) return nullptr;
    codec->scratch.resize(std::size_t(codec->cinfo.output_width) * 4);
    return std::unique_ptr<Rows>(new Rows(std::move(codec)));
}

int Rows::width() const { return int(codec_->cinfo.output_width); }
int Rows::height() const { return int(codec_->cinfo.output_height); }

bool Rows::read(MutableRgba8View out) {
    Codec& c = *codec_;
    if (c.failed || out.width != width() || out.height < 0 ||
        int(c.cinfo.output_scanline) + out.height > height())
        return false;
    JSAMPROW rows[16];
    for (int y = 0; y < out.height;) {
        const int n = std::min(16, out.height - y);
        for (int k = 0; k < n; ++k) rows[k] = out.row(y + k);
        if (!readRows(c, rows, n)) {
            c.failed = true;
            return false;
        }
        y += n;
    }
    return true;
}

bool Rows::skip(int count) {
    Codec& c = *codec_;
    if (c.failed || count < 0 || int(c.cinfo.output_scanline) + count > height()) return false;
    JSAMPROW row = c.scratch.data();
    for (int y = 0; y < count; ++y)
        if (!readRows(c, &row, 1)) {
            c.failed = true;
            return false;
        }
    return true;
}

Header readHeader(std::span<const std::uint8_t> jpeg) {
    Layout l;
    Header h;
    if (!parse(jpeg, l)) return h;
    h.width = l.width;
    h.height = l.height;
    h.supported = l.components == 1 || l.components == 3;
    return h;
}

int decode(std::span<const std::uint8_t> jpeg, MutableRgba8View out, BandExecutor& executor) {
    Layout l;
    if (!parse(jpeg, l) || l.width != out.width || l.height != out.height || !(l.components == 1 || l.components == 3))
        return 0;
    const int threads = executor.threadCount();
    if (threads < 2) return singlePass(jpeg, out) ? 1 : 0;
    const auto bands = Bands::open(jpeg);
    if (!bands) return singlePass(jpeg, out) ? 1 : 0;
    const Bands::State& s = *bands->state_;
    const long long minimumRows = std::max<long long>(s.step, 24);
    if (s.mcuRows < 2 * minimumRows + 2 * s.context) return singlePass(jpeg, out) ? 1 : 0;
    // Strips start on rows where a restart interval starts.
    long long stripRows = std::max(minimumRows, (s.mcuRows + threads - 1) / threads);
    stripRows = (stripRows + s.step - 1) / s.step * s.step;
    const int strips = int((s.mcuRows + stripRows - 1) / stripRows);
    if (strips < 2) return singlePass(jpeg, out) ? 1 : 0;

    std::vector<char> ok(std::size_t(strips), 0);
    executor.forBands(strips, 1, [&](int s0, int s1) {
        for (int k = s0; k < s1; ++k) {
            const int first = int(k * stripRows * s.mcuH);
            const int last = int(std::min<long long>(l.height, (k + 1) * stripRows * s.mcuH));
            const MutableRgba8View band{out.row(first), out.width, last - first, out.stride};
            ok[std::size_t(k)] = bands->decodeRows(first, band) ? 1 : 0;
        }
    });
    for (char k : ok)
        if (!k) return singlePass(jpeg, out) ? 1 : 0;
    return strips;
}

} // namespace zarid::JpegStripDecoder
