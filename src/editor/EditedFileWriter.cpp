#include "editor/EditedFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "core/SafeIntegers.hpp"
#include "core/ScratchMemory.hpp"
#include "editor/BandExecutor.hpp"
#include "editor/HealEngine.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/ImageLevelsEngine.hpp"
#include "editor/JpegStripDecoder.hpp"
#include "editor/RenderContext.hpp"
#include "editor/RenderImage.hpp"
#include "editor/SrgbTransfer.hpp"
#include "editor/StripJpegEncoder.hpp"
#include "metadata/JpegSegments.hpp"

namespace zarid::EditedFileWriter {

namespace {

constexpr const char* kEditedFileWriterCategory = "ImageDocument";
constexpr int kQuality = 98;
constexpr double kAngleTolerance = 0.0001;
constexpr double kEffectTolerance = 0.001;
constexpr double kPanTolerance = 0.5;
constexpr int kMaxJpegSide = 65535;
constexpr std::int64_t kStripEncodeMinimumPixels = 2'000'000;

bool installOutput(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& destination) {
    const auto ec = fileops::atomicWrite(
        destination, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (ec) {
        log::error(kEditedFileWriterCategory, "save: failed to install " + destination.filename().string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool installParts(const std::vector<std::span<const std::uint8_t>>& parts, const std::filesystem::path& destination) {
    const auto ec = fileops::atomicWrite(destination, [&](int fd) {
        for (const auto& part : parts)
            if (!fileops::writeAll(fd, std::string_view(reinterpret_cast<const char*>(part.data()), part.size())))
                return false;
        return true;
    });
    if (ec) {
        log::error(kEditedFileWriterCategory, "save: failed to install " + destination.filename().string() + ": " + ec.message());
        return false;
    }
    return true;
}

// A photo file read whole into a pooled buffer (no fresh pages to fault in
// and zero for every file of a batch).
struct FileBytes {
    scratch::Buffer pooled;
    std::vector<std::uint8_t> vector; // when the file changed size while read
    std::size_t length = 0;
    std::span<const std::uint8_t> span() const {
        return pooled ? std::span<const std::uint8_t>(pooled.data(), length) : std::span<const std::uint8_t>(vector);
    }
};

std::optional<FileBytes> readFileBytes(const std::filesystem::path& file) {
    FileBytes out;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // One byte more than the size, to see the end of the file.
            const std::size_t size = std::size_t(st.st_size);
            out.pooled = scratch::take(size + 1);
            while (out.pooled && out.length <= size) {
                const ssize_t n = ::read(fd, out.pooled.data() + out.length, size + 1 - out.length);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                out.length += std::size_t(n);
            }
            const bool whole = out.pooled && out.length == size && ::read(fd, &st, 1) == 0;
            if (!whole) out.pooled = {};
        }
        ::close(fd);
    }
    if (out.pooled) return out;
    auto bytes = PhotoDecoder::readBytes(file);
    if (!bytes) return std::nullopt;
    out.vector = std::move(*bytes);
    out.length = out.vector.size();
    return out;
}

// Pixels of a colour-managed image as 8-bit sRGB, and back.
std::shared_ptr<Rgba8Image> convertToSrgb(const Rgba8Image& image, const IccColorTransform& space) {
    auto out = std::make_shared<Rgba8Image>(image.width(), image.height());
    BandExecutor::shared().forBands(image.height(), 16, [&](int y0, int y1) {
        std::vector<float> row(std::size_t(image.width()) * 4);
        for (int y = y0; y < y1; ++y) {
            space.toLinear(image.row(y), row.data(), image.width());
            srgb::encodeRow(row.data(), image.width());
            srgb::quantizeRow8(row.data(), out->row(y), image.width());
        }
    });
    return out;
}

std::shared_ptr<Rgba8Image> convertFromSrgb(const Rgba8Image& image, const IccColorTransform& space) {
    auto out = std::make_shared<Rgba8Image>(image.width(), image.height());
    BandExecutor::shared().forBands(image.height(), 16, [&](int y0, int y1) {
        std::vector<float> row(std::size_t(image.width()) * 4);
        for (int y = y0; y < y1; ++y) {
            srgb::decodeRow8(image.row(y), row.data(), image.width());
            space.fromLinear(row.data(), out->row(y), image.width());
        }
    });
    return out;
}

struct Affine {
    // source = (a * i + b * j + c, d * i + e * j + f) for output pixel (i, j).
    double a, b, c, d, e, f;
};

// Flips, quarter turns, straighten and crop as one map from output pixels to
// continuous source coordinates (pixel centres at integer positions).
std::optional<std::pair<Affine, Size>> geometryMap(const RenderWriteParams& p, int W, int H) {
    const int q = int(p.rotation90 & 3);
    const double rw = (p.rotation90 & 1) ? H : W;
    const double rh = (p.rotation90 & 1) ? W : H;
    const Rect& r = p.pixelCropRect;
    if (!isFinite(r) || !(r.size.width > 0) || !(r.size.height > 0)) return std::nullopt;
    const double ow = std::round(r.size.width), oh = std::round(r.size.height);
    if (ow < 1 || oh < 1 || ow > kMaxJpegSide || oh > kMaxJpegSide) return std::nullopt;
    const bool straighten = std::abs(p.angle) > kAngleTolerance && std::isfinite(p.angle);
    double x = r.origin.x;
    double yt = rh - r.origin.y - r.size.height; // top-down corner of the crop
    if (!straighten) {
        x = std::round(x);
        yt = std::round(yt);
    }
    const double cs = std::cos(p.angle), sn = std::sin(p.angle);
    const auto map = [&](double i, double j) {
        double px = x + i + 0.5, py = yt + j + 0.5;
        if (straighten) {
            const double dx = px - rw / 2, dy = py - rh / 2;
            px = rw / 2 + cs * dx + sn * dy;
            py = rh / 2 - sn * dx + cs * dy;
        }
        double cw = rw, ch = rh;
        for (int k = 0; k < q; ++k) {
            const double nx = py, ny = cw - px;
            px = nx;
            py = ny;
            std::swap(cw, ch);
        }
        if (p.flipH) px = W - px;
        if (p.flipV) py = H - py;
        return Point{px - 0.5, py - 0.5};
    };
    const Point o = map(0, 0), ui = map(1, 0), uj = map(0, 1);
    const Affine m{ui.x - o.x, uj.x - o.x, o.x, ui.y - o.y, uj.y - o.y, o.y};
    return std::pair{m, Size{ow, oh}};
}

// Where the pixels a geometry map reads are: image pixel (x, y) is pixel
// (x - x0, y - y0) of the picture held, and the image is width x height.
struct Placement {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};

// Output row j of the geometry map `m` over the image placed in `src`,
// packed RGB: nearest pixels when the map moves whole pixels, bilinear
// otherwise.
void resampleRow(const Rgba8Image& src, const Placement& at, const Affine& m, bool nearest, int j, int ow,
                 std::uint8_t* o) {
    const int W = at.width, H = at.height;
    const auto pixel = [&](int x, int y) { return src.pixel(x - at.x0, y - at.y0); };
    for (int i = 0; i < ow; ++i, o += 3) {
        const double sx = m.a * i + m.b * j + m.c;
        const double sy = m.d * i + m.e * j + m.f;
        if (nearest) {
            const int xi = clampedInt(std::round(sx), 0, W - 1);
            const int yi = clampedInt(std::round(sy), 0, H - 1);
            const std::uint8_t* s = pixel(xi, yi);
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            continue;
        }
        const double fx0 = std::floor(sx), fy0 = std::floor(sy);
        const float fx = float(sx - fx0), fy = float(sy - fy0);
        const int x0 = clampedInt(fx0, 0, W - 1), x1 = clampedInt(fx0 + 1, 0, W - 1);
        const int y0 = clampedInt(fy0, 0, H - 1), y1 = clampedInt(fy0 + 1, 0, H - 1);
        const std::uint8_t *p00 = pixel(x0, y0), *p10 = pixel(x1, y0);
        const std::uint8_t *p01 = pixel(x0, y1), *p11 = pixel(x1, y1);
        for (int c = 0; c < 3; ++c) {
            const float top = p00[c] + (p10[c] - p00[c]) * fx;
            const float bottom = p01[c] + (p11[c] - p01[c]) * fx;
            o[c] = std::uint8_t(std::clamp(top + (bottom - top) * fy + 0.5f, 0.0f, 255.0f));
        }
    }
}

bool movesWholePixels(const Affine& m) {
    const auto isWhole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return isWhole(m.a) && isWhole(m.b) && isWhole(m.c) && isWhole(m.d) && isWhole(m.e) && isWhole(m.f);
}

// The final picture's rows, each resampled from `src` when the encoder asks
// for it (the source stays alive with the rows).
StripJpegEncoder::RowSource resampledRows(std::shared_ptr<const Rgba8Image> src, const Placement& at, const Affine& m,
                                          int ow, int oh) {
    const bool nearest = movesWholePixels(m);
    StripJpegEncoder::RowSource rows;
    rows.width = ow;
    rows.height = oh;
    // A map that only moves (a crop, no turn or flip) inside the picture
    // reads the rows where they are: the encoder skips the fourth byte.
    if (nearest && std::round(m.a) == 1 && std::round(m.b) == 0 && std::round(m.d) == 0 && std::round(m.e) == 1) {
        const int x = int(std::round(m.c)) - at.x0, y = int(std::round(m.f)) - at.y0;
        if (x >= 0 && y >= 0 && x + ow <= src->width() && y + oh <= src->height()) {
            rows.format = StripJpegEncoder::PixelFormat::rgbx;
            rows.row = [src = std::move(src), x, y](int j, std::uint8_t*) { return src->pixel(x, y + j); };
            return rows;
        }
    }
    rows.format = StripJpegEncoder::PixelFormat::rgb;
    rows.row = [src = std::move(src), at, m, nearest, ow](int j, std::uint8_t* scratch) -> const std::uint8_t* {
        resampleRow(*src, at, m, nearest, j, ow, scratch);
        return scratch;
    };
    return rows;
}

// The pixels of a width x height image that the map reads for an output of
// ow x oh (with a pixel to spare on every side), widened by `reach`.
RenderContext::PixelRegion readRegion(const Affine& m, int ow, int oh, int width, int height, int reach) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const double i : {0.0, double(ow - 1)})
        for (const double j : {0.0, double(oh - 1)}) {
            const double sx = m.a * i + m.b * j + m.c, sy = m.d * i + m.e * j + m.f;
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    const auto at = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
    // Reads past an edge take the edge's pixels, so the region never leaves
    // the image and never is empty.
    const int x0 = at(std::floor(minX) - 1 - reach, 0, width - 1);
    const int x1 = std::max(at(std::floor(maxX) + 2 + reach, 0, width), x0 + 1);
    const int y0 = at(std::floor(minY) - 1 - reach, 0, height - 1);
    const int y1 = std::max(at(std::floor(maxY) + 2 + reach, 0, height), y0 + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Every row of `rows` in one picture of packed RGB.
RgbImage gatherRows(const StripJpegEncoder::RowSource& rows) {
    RgbImage out;
    out.width = rows.width;
    out.height = rows.height;
    const std::size_t stride = std::size_t(rows.width) * 3;
    out.pixels.resize(stride * std::size_t(rows.height));
    BandExecutor::shared().forBands(rows.height, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            std::uint8_t* o = out.pixels.data() + std::size_t(j) * stride;
            const std::uint8_t* r = rows.row(j, o);
            if (rows.format == StripJpegEncoder::PixelFormat::rgb) {
                if (r != o) std::memcpy(o, r, stride);
                continue;
            }
            const bool bgr = rows.format == StripJpegEncoder::PixelFormat::bgrx;
            for (int i = 0; i < rows.width; ++i, r += 4, o += 3) {
                o[0] = r[bgr ? 2 : 0];
                o[1] = r[1];
                o[2] = r[bgr ? 0 : 2];
            }
        }
    });
    return out;
}

// An XMP packet carried without its facts rewritten is worth a note.
void noteXmpOutcome(std::optional<XmpPacket::Outcome> outcome, const std::string& name) {
    if (outcome == XmpPacket::Outcome::unparsable || outcome == XmpPacket::Outcome::tooLarge)
        log::warning(kEditedFileWriterCategory, std::string("save: XMP packet of ") + name + " " + XmpPacket::describe(*outcome) +
                                    "; carried unchanged");
}

// An executor that runs every band on the calling thread: for renders made
// inside a band of the shared executor, which must not start jobs of its own.
BandExecutor& callingThreadOnly() {
    static BandExecutor executor(1);
    return executor;
}

// TurboJPEG's subsampling value of a JPEG, -1 when unknown.
int subsamplingOf(std::span<const std::uint8_t> jpeg) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return -1;
    int w = 0, h = 0, subsamp = -1, colorspace = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &subsamp, &colorspace) != 0)
        subsamp = -1;
    tjDestroy(tj);
    return subsamp;
}

// Bands of a picture made (decoded and rendered) from the top on a thread
// of its own while the calling thread encodes the ones before, as the two
// programs of a pipe would: a file's decode and encode run side by side, so
// a batch keeps two threads per file busy (and a file takes half the time
// when fewer files than processors are left). A band is a chunk of
// `chunkRows` rows; a few are made ahead. The bytes are those of making and
// encoding each band in turn.
class BandPipe {
public:
    // Makes rows [y0, y0 + rows) into `band` (which it may size), false on failure.
    using Make = std::function<bool(Rgba8Image& band, int y0, int rows)>;

    BandPipe(int height, int chunkRows, Make make)
        : height_(height), chunkRows_(chunkRows), make_(std::move(make)), thread_([this] { produce(); }) {}
    ~BandPipe() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BandPipe(const BandPipe&) = delete;
    BandPipe& operator=(const BandPipe&) = delete;

    // The chunk that holds row y (asked in order), once made; null when the
    // making failed. Give it back with `done` once every row of it is used.
    Rgba8Image* take(int y) {
        const int k = y / chunkRows_;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return made_ > k || failed_; });
        return made_ > k ? &slots_[std::size_t(k % kSlots)] : nullptr;
    }
    void done() {
        {
            std::lock_guard lock(mutex_);
            ++used_;
        }
        changed_.notify_all();
    }
    int chunkRows() const { return chunkRows_; }

private:
    static constexpr int kSlots = 4;

    void produce() {
        for (int k = 0; k * chunkRows_ < height_; ++k) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return made_ - used_ < kSlots || stopping_; });
                if (stopping_) return;
            }
            const int y0 = k * chunkRows_;
            bool ok = false;
            try {
                ok = make_(slots_[std::size_t(k % kSlots)], y0, std::min(chunkRows_, height_ - y0));
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            {
                std::lock_guard lock(mutex_);
                if (ok) ++made_;
                else failed_ = true;
            }
            changed_.notify_all();
            if (!ok) return;
        }
    }

    const int height_, chunkRows_;
    const Make make_;
    std::array<Rgba8Image, kSlots> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int made_ = 0, used_ = 0;
    bool failed_ = false, stopping_ = false;
    std::thread thread_; // last: starts once the rest is ready
};

// A photo upright as stored whose edit is made of per-pixel steps alone
// (light values, fade, grain, vignette) and a crop that only cuts is written
// a band at a time, so the whole picture is never held (a batch's files in
// flight need a fraction of the memory): the picture is decoded once from
// the top and each band of rows rendered and encoded as it comes, on the
// calling thread alone (a batch runs several such files at once, one per
// processor). Restart markers change nothing: cut at them, each strip would
// decode again the rows its chroma reads and hold its rows, and the strips
// of eight files in flight would contend for the same cores. The bytes are
// those of the whole picture's path. Nothing when the photo or the edit does
// not allow it, or when a band fails (the whole picture's path then runs and
// reports).
struct EncodedStrips {
    StripJpegEncoder::Pieces pieces;
    int width = 0, height = 0;
};
std::optional<EncodedStrips> encodeInStrips(std::span<const std::uint8_t> bytes, const PendingEdit& edit) {
    const int threads = BandExecutor::shared().threadCount();
    if (threads < 2 || !writesInBands(edit) || PhotoDecoder::exifOrientation(bytes).value_or(1) != 1)
        return std::nullopt;
    const auto rowsInOrder = JpegStripDecoder::Rows::open(bytes);
    if (!rowsInOrder) return std::nullopt;
    const int W = rowsInOrder->width(), H = rowsInOrder->height();
    RenderWriteParams params = renderParams(nullptr, nullptr, edit);
    params.pixelCropRect = outputCropRect(edit.crop, W, H);
    const auto geometry = geometryMap(params, W, H);
    if (!geometry) return std::nullopt;
    const Affine& m = geometry->first;
    const int ow = int(geometry->second.width), oh = int(geometry->second.height);
    // Output pixel (i, j) is source pixel (i + cx, j + cy), inside the photo.
    if (!movesWholePixels(m) || std::round(m.a) != 1 || std::round(m.b) != 0 || std::round(m.d) != 0 ||
        std::round(m.e) != 1 || std::int64_t(ow) * oh < kStripEncodeMinimumPixels)
        return std::nullopt;
    const int cx = int(std::round(m.c)), cy = int(std::round(m.f));
    if (cx < 0 || cy < 0 || cx + ow > W || cy + oh > H) return std::nullopt;

    std::shared_ptr<const IccColorTransform> colorSpace =
        IccColorTransform::fromIccProfile(PhotoDecoder::iccProfile(bytes));
    // The chain over a source whose pixels each strip brings along.
    const RenderImage::Ptr sourceNode = RenderImage::fromRgba8(Rgba8View{nullptr, W, H, std::ptrdiff_t(W) * 4}, nullptr,
                                                               colorSpace);
    RenderImage::Ptr node = ImageLevelsEngine::apply(sourceNode, edit.levels);
    node = ImageEffectsEngine::apply(node, edit.effects);
    // A chain with a glow made from rows is rendered as the picture streams
    // by, on this thread; any other whole-image step needs the picture.
    std::unique_ptr<RenderStream> stream;
    const auto steps = node->steps();
    if (std::any_of(steps.begin(), steps.end(), [](const RenderImage* step) { return step->imageStep() != nullptr; })) {
        stream = RenderStream::open(node, {cx, cy, ow, oh}, colorSpace);
        if (!stream) return std::nullopt;
    }

    StripJpegEncoder::StripSource strips;
    strips.width = ow;
    strips.height = oh;
    strips.format = StripJpegEncoder::PixelFormat::rgbx;
    // Renders and encodes rows [y0, y0 + rows) of the output, decoded into `band`.
    const int sub = subsamplingOf(bytes);
    // A file TurboJPEG cannot read the header of fails on the whole picture's
    // path; the band-wise write does not write it either.
    if (sub < 0) return std::nullopt;
    std::optional<StripJpegEncoder::Pieces> pieces;
    try {
        if (stream) {
            // The picture decoded a few rows at a time and given to the
            // render, until the band asked for is ready.
            JpegStripDecoder::Rows* const decoder = rowsInOrder.get();
            constexpr int kRows = 32;
            Rgba8Image rows = Rgba8Image::uninitialized(W, std::min(kRows, H));
            Rgba8Image band;
            strips.make = [&](int y0, int count, const StripJpegEncoder::StripSource::Encode& encode) {
                while (stream->readyRows() < y0 + count) {
                    const int first = stream->pushedRows(), n = std::min(kRows, H - first);
                    if (n <= 0) return false;
                    const MutableRgba8View view{rows.row(0), W, n, rows.stride()};
                    if (!decoder->read(view)) return false;
                    if (!stream->push(Rgba8View{view.data, W, n, view.stride})) return false;
                }
                if (band.height() < count) band = Rgba8Image::uninitialized(ow, count);
                return stream->render(MutableRgba8View{band.row(0), ow, count, band.stride()}) &&
                       encode(band.row(0), band.stride());
            };
            pieces = StripJpegEncoder::encodeInOrder(strips, kQuality, sub);
        } else {
            // Chunks of two encoder bands, decoded and rendered in place on
            // the pipe's thread (the rows above the crop skipped first).
            const int bandRows = StripJpegEncoder::inOrderBandRows(sub);
            BandPipe pipe(oh, 2 * bandRows, [&](Rgba8Image& band, int y0, int rows) {
                if (band.height() < rows) band = Rgba8Image::uninitialized(W, 2 * bandRows);
                if (y0 == 0 && !rowsInOrder->skip(cy)) return false;
                if (!rowsInOrder->read(MutableRgba8View{band.row(0), W, rows, band.stride()})) return false;
                const MutableRgba8View cut{band.row(0) + 4 * std::size_t(cx), ow, rows, band.stride()};
                return node == sourceNode || RenderContext(callingThreadOnly())
                                                 .renderRegionFrom(node, {cx, cy + y0, ow, rows}, cut, cut,
                                                                   colorSpace.get());
            });
            strips.make = [&](int y0, int rows, const StripJpegEncoder::StripSource::Encode& encode) {
                Rgba8Image* chunk = pipe.take(y0);
                if (!chunk) return false;
                const int at = y0 % pipe.chunkRows();
                const bool ok = encode(chunk->row(at) + 4 * std::size_t(cx), chunk->stride());
                if (at + rows >= pipe.chunkRows() || y0 + rows >= oh) pipe.done();
                return ok;
            };
            pieces = StripJpegEncoder::encodeInOrder(strips, kQuality, sub);
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        // No thread for the pipe: the whole picture's path writes the file.
        return std::nullopt;
    }
    if (!pieces) return std::nullopt;
    return EncodedStrips{std::move(*pieces), ow, oh};
}

// `pieces` with the metadata of the source's `headers`, installed as `destination`.
bool installPieces(StripJpegEncoder::Pieces& pieces, std::span<const std::uint8_t> headers, int width, int height,
                   const std::string& name, const std::filesystem::path& destination) {
    auto spliced = carryMetadata(pieces.headers, headers, width, height, name);
    if (!spliced) {
        log::error(kEditedFileWriterCategory, "save: metadata splice failed for " + name + "; refusing to strip metadata");
        return false;
    }
    pieces.headers = std::move(*spliced);
    return installParts(pieces.parts(), destination);
}

} // namespace

namespace {

// The whole-image steps of the chain of `edit` over a camera-sized photo
// (some steps scale with the size).
std::vector<const ImageStep*> cameraImageSteps(const PendingEdit& edit) {
    const RenderImage::Ptr source = RenderImage::fromRgba8(Rgba8View{nullptr, 6000, 4000, 6000 * 4}, nullptr, nullptr);
    const RenderImage::Ptr node = ImageEffectsEngine::apply(ImageLevelsEngine::apply(source, edit.levels), edit.effects);
    std::vector<const ImageStep*> out;
    for (const RenderImage* step : node->steps())
        if (step->imageStep()) out.push_back(step->imageStep().get());
    return out;
}

} // namespace

bool writesInBands(const PendingEdit& edit) {
    const CropState& c = edit.crop;
    if (!edit.heal.spots.empty() || (c.rotation90 & 3) != 0 || c.flipH || c.flipV ||
        !(std::abs(c.angle) <= kAngleTolerance))
        return false;
    const auto steps = cameraImageSteps(edit);
    return steps.empty() || (steps.size() == 1 && steps.front()->readsRowsOnce());
}

bool qualifiesForLosslessCrop(const PendingEdit& edit) {
    const CropState& c = edit.crop;
    const EffectsState& e = edit.effects;
    const auto off = [](double v) { return std::abs(v) <= kEffectTolerance; };
    return c.rotation90 == 0 && !c.flipH && !c.flipV && std::abs(c.angle) < kAngleTolerance &&
           !edit.levels.isModified() && edit.heal.spots.empty() && off(e.sharpnessAmount) && off(e.blackMist) &&
           off(e.halationAmount) && off(e.fadeAmount) && off(e.grainAmount) && off(e.vignetteAmount) &&
           std::abs(c.imagePanOffset.x) < kPanTolerance && std::abs(c.imagePanOffset.y) < kPanTolerance;
}

Rect outputCropRect(const CropState& crop, double width, double height) {
    const double hr = (crop.rotation90 & 1) ? width : height;
    if (crop.sourceWidth <= 0 || crop.sourceHeight <= 0) {
        // Never set: the whole turned frame, no pan.
        const double wr = (crop.rotation90 & 1) ? height : width;
        return Rect{{0, 0}, {wr, hr}};
    }
    const Rect& c = crop.cropPixels;
    const Point& p = crop.imagePanOffset;
    return Rect{{c.origin.x - p.x, hr - c.origin.y - c.size.height + p.y}, c.size};
}

Rect storedRect(const Rect& td, double W, double H, int o) {
    const double x = td.origin.x, yt = td.origin.y, w = td.size.width, h = td.size.height;
    switch (o) {
    case 2: return {{W - x - w, yt}, {w, h}};
    case 3: return {{W - x - w, H - yt - h}, {w, h}};
    case 4: return {{x, H - yt - h}, {w, h}};
    case 5: return {{yt, x}, {h, w}};
    case 6: return {{yt, W - x - w}, {h, w}};
    case 7: return {{H - yt - h, W - x - w}, {h, w}};
    case 8: return {{H - yt - h, x}, {h, w}};
    default: return td;
    }
}

std::optional<std::vector<std::uint8_t>> attemptLosslessCrop(const std::vector<std::uint8_t>& sourceBytes,
                                                             Size upright, int orientation, const Rect& rect,
                                                             const std::string& name) {
    const auto info = LosslessJPEGCrop::readInfo(sourceBytes);
    if (!info) {
        log::error(kEditedFileWriterCategory, "attemptLosslessCrop: jpegInfo parse failed for " + name);
        return std::nullopt;
    }
    const double W = upright.width, H = upright.height;
    const Rect topDown{{rect.origin.x, H - rect.origin.y - rect.size.height}, rect.size};
    const Rect s = storedRect(topDown, W, H, orientation);
    const LosslessJPEGCrop::McuSize mcu = LosslessJPEGCrop::mcuSize(info->subsampling);
    const std::int64_t xs = saturatingInt64(s.origin.x), ys = saturatingInt64(s.origin.y);
    const std::int64_t X0 = mcu.width * (xs / mcu.width), Y0 = mcu.height * (ys / mcu.height);
    const LosslessJPEGCrop::PixelRect aligned{X0, Y0, saturatingInt64(s.size.width + (s.origin.x - double(X0))),
                                              saturatingInt64(s.size.height + (s.origin.y - double(Y0)))};
    auto cut = LosslessJPEGCrop::crop(sourceBytes, aligned);
    if (!cut) {
        log::error(kEditedFileWriterCategory, "attemptLosslessCrop: LosslessJPEGCrop.crop returned false for " + name);
        return std::nullopt;
    }
    // The cut carries every segment of the source; the pixel size in its
    // EXIF and XMP is brought up to date (the orientation stays: the cut
    // keeps the stored layout). The edits are made on the headers alone and
    // the picture's data appended once.
    const auto outInfo = LosslessJPEGCrop::readInfo(*cut);
    const auto headersEnd = JpegSegments::headersEnd(*cut);
    if (!outInfo || !headersEnd) return cut;
    std::vector<std::uint8_t> headers(cut->begin(), cut->begin() + std::ptrdiff_t(*headersEnd));
    const auto exif = JpegSegments::findExifSegment(sourceBytes);
    if (exif && exif->segmentOffset + exif->segmentLength <= sourceBytes.size()) {
        std::vector<std::uint8_t> payload(sourceBytes.begin() + std::ptrdiff_t(exif->payloadOffset),
                                          sourceBytes.begin() + std::ptrdiff_t(exif->segmentOffset + exif->segmentLength));
        if (JpegSegments::patchExifPayload(payload, outInfo->width, outInfo->height, std::nullopt)) {
            if (auto patched = JpegSegments::replaceExifSegment(headers, payload)) headers = std::move(*patched);
        }
    }
    noteXmpOutcome(JpegSegments::rewriteXmpFacts(headers, {outInfo->width, outInfo->height, std::nullopt}), name);
    std::vector<std::uint8_t> out;
    out.reserve(headers.size() + cut->size() - *headersEnd);
    out.insert(out.end(), headers.begin(), headers.end());
    out.insert(out.end(), cut->begin() + std::ptrdiff_t(*headersEnd), cut->end());
    return out;
}

std::optional<RgbImage> renderFinal(const RenderWriteParams& p) {
    auto rows = renderFinalRows(p);
    if (!rows) return std::nullopt;
    return gatherRows(*rows);
}

std::optional<StripJpegEncoder::RowSource> renderFinalRows(const RenderWriteParams& p) {
    if (!p.source || p.source->isEmpty()) return std::nullopt;
    std::shared_ptr<const Rgba8Image> image = p.source;
    // Whether `image` is ours to change: the params' source when they hold
    // its only reference and allow it, or a picture made here.
    const auto ours = [&] { return image != p.source ? image.use_count() == 1 : p.mayHealInPlace && image.use_count() == 2; };
    if (!p.healSpots.empty()) {
        if (p.colorSpace) {
            // The heal engine works on sRGB pixels; its result goes back into
            // the source's colour space so that pixels and profile agree.
            auto healed = HealEngine::applyHealSpots(p.healSpots, convertToSrgb(*image, *p.colorSpace));
            if (healed) image = convertFromSrgb(*healed, *p.colorSpace);
        } else if (ours()) {
            // Saves a copy of the whole photo.
            HealEngine::blendSpots(p.healSpots, const_cast<Rgba8Image&>(*image).mutableView());
        } else if (auto healed = HealEngine::applyHealSpots(p.healSpots, image)) {
            image = healed;
        }
    }
    const bool inPlace = ours();
    const RenderImage::Ptr sourceNode = RenderImage::fromRgba8(image->view(), inPlace ? nullptr : image, p.colorSpace);
    RenderImage::Ptr node = ImageLevelsEngine::apply(sourceNode, p.levels);
    node = ImageEffectsEngine::apply(node, p.effects);
    const int W = image->width(), H = image->height();
    const auto geometry = geometryMap(p, W, H);
    if (!geometry) return std::nullopt;
    const Affine& m = geometry->first;
    const int ow = int(geometry->second.width), oh = int(geometry->second.height);
    std::shared_ptr<const Rgba8Image> rendered = image;
    Placement placement{0, 0, W, H};
    if (node != sourceNode) {
        // Only the pixels the crop reads are rendered, with the margin the
        // steps reach (a glow, which reaches everywhere, is made from the
        // whole picture and only its last pass is cut): they are the very
        // pixels of the whole render.
        const RenderContext::PixelRegion region = readRegion(m, ow, oh, W, H, std::max(RenderContext::reach(node), 0));
        // A written file is rendered once: a glow is made without a float
        // buffer of the frame.
        RenderContext context;
        context.setSavesMemory(true);
        if (inPlace) {
            // Every pass reads the source before the last one writes a row,
            // and a row is written only after it was read: the picture can
            // take its own render, which saves a second picture.
            Rgba8Image& own = const_cast<Rgba8Image&>(*image);
            const MutableRgba8View target{own.row(region.y) + 4 * std::size_t(region.x), region.width, region.height,
                                          own.stride()};
            if (!context.renderRegion(node, region, target, nullptr, p.colorSpace.get())) return std::nullopt;
        } else {
            auto out = std::make_shared<Rgba8Image>(Rgba8Image::uninitialized(region.width, region.height));
            if (!context.renderRegion(node, region, out->mutableView(), nullptr, p.colorSpace.get()))
                return std::nullopt;
            image.reset();
            rendered = std::move(out);
            placement.x0 = region.x;
            placement.y0 = region.y;
        }
    }
    return resampledRows(std::move(rendered), placement, m, ow, oh);
}

RenderWriteParams renderParams(std::shared_ptr<const Rgba8Image> source,
                               std::shared_ptr<const IccColorTransform> colorSpace, const PendingEdit& edit) {
    RenderWriteParams params;
    if (source) params.pixelCropRect = outputCropRect(edit.crop, source->width(), source->height());
    params.source = std::move(source);
    params.colorSpace = std::move(colorSpace);
    params.healSpots = edit.heal.spots;
    params.angle = edit.crop.angle;
    params.levels = edit.levels;
    params.rotation90 = edit.crop.rotation90;
    params.flipH = edit.crop.flipH;
    params.flipV = edit.crop.flipV;
    params.effects = edit.effects;
    return params;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const RgbImage& image, std::optional<int> subsampling) {
    if (image.width < 1 || image.height < 1) return std::nullopt;
    // Big pictures are encoded in strips on every core.
    const int threads = BandExecutor::shared().threadCount();
    if (threads > 1 && std::int64_t(image.width) * image.height >= kStripEncodeMinimumPixels) {
        if (auto out = StripJpegEncoder::encode(image.pixels.data(), image.width, image.height, kQuality,
                                                subsampling.value_or(TJSAMP_422), threads))
            return out;
    }
    tjhandle tj = tjInitCompress();
    if (!tj) return std::nullopt;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, image.pixels.data(), image.width, image.width * 3, image.height, TJPF_RGB, &buf,
                               &size, subsampling.value_or(TJSAMP_422), kQuality, TJFLAG_ACCURATEDCT);
    std::optional<std::vector<std::uint8_t>> out;
    if (rc == 0 && buf && size > 0) out.emplace(buf, buf + size);
    else
        log::error(kEditedFileWriterCategory, "writeJPEG: TurboJPEG compression failed (" + std::to_string(image.width) + "×" +
                                  std::to_string(image.height) + ")");
    if (buf) tjFree(buf);
    tjDestroy(tj);
    return out;
}

std::optional<std::vector<std::uint8_t>> carryMetadata(std::span<const std::uint8_t> output,
                                                       std::span<const std::uint8_t> source, int width, int height,
                                                       const std::string& name) {
    auto spliced = JpegSegments::spliceMetadataBytes(output, source, width, height, std::uint16_t(1));
    if (!spliced) return std::nullopt;
    noteXmpOutcome(spliced->xmp, name);
    return std::move(spliced->jpeg);
}

bool renderToOutput(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const PendingEdit& edit) {
    const std::string name = source.filename().string();
    const auto start = PhotoDecoder::Clock::now();
    log::debug(kEditedFileWriterCategory, "load start: " + log::priv(name));
    std::optional<FileBytes> file;
    if (qualifiesForLosslessCrop(edit)) {
        auto bytes = PhotoDecoder::readBytes(source);
        if (!bytes) {
            log::error(kEditedFileWriterCategory, "load: failed to create image source for " + name);
            return false;
        }
        // The cut needs only the upright size and the orientation, which the
        // header and the Exif segment tell without decoding the pixels.
        if (const auto info = LosslessJPEGCrop::readInfo(*bytes)) {
            const int o = PhotoDecoder::exifOrientation(*bytes).value_or(1);
            const Size upright = o >= 5 ? Size{double(info->height), double(info->width)}
                                        : Size{double(info->width), double(info->height)};
            const Rect crop = outputCropRect(edit.crop, upright.width, upright.height);
            if (auto cut = attemptLosslessCrop(*bytes, upright, o, crop, name)) return installOutput(*cut, destination);
        } else {
            log::error(kEditedFileWriterCategory, "attemptLosslessCrop: jpegInfo parse failed for " + name);
        }
        log::error(kEditedFileWriterCategory, "renderToOutput: Tier 1 lossless unavailable for " + name + "; fallback Tier 2");
        file.emplace();
        file->vector = std::move(*bytes);
        file->length = file->vector.size();
    } else {
        file = readFileBytes(source);
        if (!file) {
            log::error(kEditedFileWriterCategory, "load: failed to create image source for " + name);
            return false;
        }
    }

    if (auto strips = encodeInStrips(file->span(), edit)) {
        const auto bytes = file->span();
        const std::size_t keep = JpegSegments::headersEnd(bytes).value_or(bytes.size());
        const std::vector<std::uint8_t> headers(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        file.reset();
        log::debug(kEditedFileWriterCategory, "save: written in order");
        return installPieces(strips->pieces, headers, strips->width, strips->height, name, destination);
    }
    auto photo = PhotoDecoder::decode(file->span(), name, start);
    if (!photo) return false;
    if (!photo->properties.orientationApplied) {
        log::error(kEditedFileWriterCategory, "save: orientation " + std::to_string(photo->properties.orientation) +
                                  " could not be applied for " + name + "; refusing to write it sideways");
        return false;
    }
    // Only the segments before the picture's data are carried: keep those
    // and let the file's bytes go before the render.
    std::vector<std::uint8_t> headers;
    {
        const auto bytes = file->span();
        const std::size_t keep = JpegSegments::headersEnd(bytes).value_or(bytes.size());
        headers.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        file.reset();
    }
    RenderWriteParams params = renderParams(std::move(photo->image), photo->colorSpace, edit);
    params.mayHealInPlace = true;
    std::optional<StripJpegEncoder::RowSource> rows;
    try {
        rows = renderFinalRows(params);
    } catch (const std::bad_alloc&) {
        rows.reset();
    }
    params.source.reset();
    if (!rows) {
        log::error(kEditedFileWriterCategory, "save: renderFinal returned nil for " + name);
        return false;
    }
    const int width = rows->width, height = rows->height;
    const int sub = photo->properties.subsampling;
    if (BandExecutor::shared().threadCount() > 1 && std::int64_t(width) * height >= kStripEncodeMinimumPixels) {
        // Strips on every core straight from the rendered picture; the
        // metadata goes into the headers, and the file is written from the
        // pieces without joining them.
        std::optional<StripJpegEncoder::Pieces> pieces;
        try {
            pieces = StripJpegEncoder::encodePieces(*rows, kQuality, sub >= 0 ? sub : TJSAMP_422,
                                                    BandExecutor::shared().threadCount());
        } catch (const std::bad_alloc&) {
            pieces.reset();
        }
        if (pieces) {
            rows.reset();
            log::debug(kEditedFileWriterCategory, "save: written whole");
            return installPieces(*pieces, headers, width, height, name, destination);
        }
    }
    std::optional<std::vector<std::uint8_t>> jpeg;
    try {
        jpeg = encodeJPEG(gatherRows(*rows), sub >= 0 ? std::optional<int>(sub) : std::nullopt);
    } catch (const std::bad_alloc&) {
        jpeg.reset();
    }
    rows.reset();
    if (!jpeg) {
        log::error(kEditedFileWriterCategory, "save: writeJPEG failed for " + name);
        return false;
    }
    log::debug(kEditedFileWriterCategory, "save: written whole");
    auto withMetadata = carryMetadata(*jpeg, headers, width, height, name);
    if (!withMetadata) {
        log::error(kEditedFileWriterCategory, "save: metadata splice failed for " + name + "; refusing to strip metadata");
        return false;
    }
    return installOutput(*withMetadata, destination);
}

} // namespace zarid::EditedFileWriter
