#include "editor/RenderContext.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#include "editor/FilterKernels.hpp"
#include "editor/SrgbTransfer.hpp"

namespace zarid {

namespace {

using StepList = std::vector<const RenderImage*>;

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The part of the image a render makes: its rows and buffers are the
// region's, its steps see image coordinates. `pixels`, when set, holds the
// source's 8-bit pixels of the frame in place of the source's own.
struct Frame {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    Rgba8View pixels;
};

// Row y of the frame (from its first row) of an 8-bit source.
const std::uint8_t* sourcePixels(const RenderImage& source, const Frame& f, int y) {
    if (f.pixels.data) return f.pixels.row(y);
    return source.rgba8().row(f.y0 + y) + 4 * std::size_t(f.x0);
}

// Row y of the frame (from its first row) of the source as linear floats.
void sourceRow(const RenderImage& source, const Frame& f, int y, float* out) {
    const int w = f.width;
    if (source.linear()) {
        std::memcpy(out, source.linear()->row(f.y0 + y) + 4 * std::size_t(f.x0), std::size_t(w) * 4 * sizeof(float));
    } else if (source.profile()) {
        source.profile()->toLinear(sourcePixels(source, f, y), out, w);
    } else {
        srgb::decodeRow8(sourcePixels(source, f, y), out, w);
    }
}

void convert(const PixelPlanes& row, int width, PixelDomain& current, PixelDomain wanted) {
    if (current == wanted) return;
    if (wanted == PixelDomain::Encoded)
        srgb::encodePlanes(row.r, row.g, row.b, width);
    else
        srgb::decodePlanes(row.r, row.g, row.b, width);
    current = wanted;
}

// The per-pixel steps [first, last) as they run: a clamped curve and the
// channelwise steps of its domain right after it become one table per
// channel (4097 samples over 0 ... 1, linear interpolation), so a run of
// curves costs one lookup.
std::vector<const PixelStep*> compileSteps(const StepList& steps, std::size_t first, std::size_t last,
                                           std::vector<std::shared_ptr<const PixelStep>>& keep) {
    std::vector<const PixelStep*> out;
    for (std::size_t i = first; i < last;) {
        const PixelStep& head = *steps[i]->pixelStep();
        std::size_t j = i + 1;
        if (head.isClampedCurve())
            while (j < last && steps[j]->pixelStep()->isChannelwise() && steps[j]->pixelStep()->domain() == head.domain())
                ++j;
        if (j - i < 2) {
            out.push_back(&head);
            i = j;
            continue;
        }
        constexpr int n = 4096;
        std::array<std::vector<float>, 3> samples;
        for (int c = 0; c < 3; ++c) {
            samples[std::size_t(c)].resize(n + 1);
            for (int k = 0; k <= n; ++k) {
                float v = float(k) / float(n);
                for (std::size_t s = i; s < j; ++s) v = steps[s]->pixelStep()->mapChannel(c, v);
                samples[std::size_t(c)][std::size_t(k)] = v;
            }
        }
        filters::ColorCurves merged{filters::CurveTable(std::move(samples[0])), filters::CurveTable(std::move(samples[1])),
                                    filters::CurveTable(std::move(samples[2]))};
        keep.push_back(filters::makeCurveStep(head.domain(), std::move(merged)));
        out.push_back(keep.back().get());
        i = j;
    }
    return out;
}

PixelDomain runPixelSteps(const std::vector<const PixelStep*>& steps, const PixelPlanes& row, int width, int x0, int y,
                          PixelDomain domain) {
    for (const PixelStep* step : steps) {
        convert(row, width, domain, step->domain());
        step->applyPlanes(row, width, x0, y);
    }
    return domain;
}

// What a fused pass writes at its end.
struct RowSink {
    LinearImage* linear = nullptr;  // linear floats into this buffer
    MutableRgba8View rgba8;         // or 8-bit into these pixels
    const IccColorTransform* profile = nullptr;
};

// `rgba` is a work row of width * 4 floats.
void writeRow(const PixelPlanes& row, int width, int y, PixelDomain domain, const RowSink& sink, float* rgba) {
    if (sink.linear) {
        convert(row, width, domain, PixelDomain::Linear);
        joinPixels(row, sink.linear->row(y), width);
    } else if (sink.profile) {
        convert(row, width, domain, PixelDomain::Linear);
        joinPixels(row, rgba, width);
        sink.profile->fromLinear(rgba, sink.rgba8.row(y), width);
    } else {
        convert(row, width, domain, PixelDomain::Encoded);
        srgb::quantizePlanes(row.r, row.g, row.b, row.a, sink.rgba8.row(y), width);
    }
}

// The leading channelwise steps of an 8-bit sRGB source folded into one
// table per channel of its 256 values: the first pass then starts with a
// lookup instead of a decode, the steps and a domain change.
struct FoldedSource {
    bool used = false;
    std::size_t steps = 0; // how many steps the tables hold
    PixelDomain domain = PixelDomain::Linear;
    std::array<std::array<float, 256>, 3> table{};
};

FoldedSource foldLeadingSteps(const RenderImage& source, const StepList& steps, std::size_t last, PixelDomain end) {
    FoldedSource f;
    if (source.linear() || source.profile()) return f;
    while (f.steps < last && steps[f.steps]->pixelStep()->isChannelwise()) ++f.steps;
    // The tables also carry the conversion into the domain that comes next.
    const PixelDomain next = f.steps < last ? steps[f.steps]->pixelStep()->domain() : end;
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 256; ++b) {
            float v = srgb::decode8(std::uint8_t(b));
            PixelDomain d = PixelDomain::Linear;
            auto to = [&](PixelDomain wanted) {
                if (wanted != d) v = wanted == PixelDomain::Encoded ? srgb::encode(v) : srgb::decode(v);
                d = wanted;
            };
            for (std::size_t i = 0; i < f.steps; ++i) {
                const PixelStep& step = *steps[i]->pixelStep();
                to(step.domain());
                v = step.mapChannel(c, v);
            }
            to(next);
            f.table[c][b] = v;
            f.domain = d;
        }
    f.used = true;
    return f;
}

// Where the rows of a pass come from: `buffer`, which holds the frame's
// pixels from its column `bx` and row `by` on (a final pass may cover part of
// the frame the buffer was made for), or the source, through the folded
// tables when they are used.
struct PassInput {
    const RenderImage& source;
    const Frame& frame;
    const LinearImage* buffer = nullptr;
    int bx = 0, by = 0;
    const FoldedSource* folded = nullptr;

    // Whether load needs an interleaved work row.
    bool interleaves() const { return !buffer && !folded->used; }

    // Row y of the frame into `row`; returns its domain. `rgba` is a work
    // row of width * 4 floats.
    PixelDomain load(int y, const PixelPlanes& row, float* rgba) const {
        const int w = frame.width;
        if (buffer) {
            splitPixels(buffer->row(by + y) + 4 * std::size_t(bx), row, w);
            return PixelDomain::Linear;
        }
        if (folded->used) {
            const std::uint8_t* in = sourcePixels(source, frame, y);
            for (int x = 0; x < w; ++x, in += 4) {
                row.r[x] = folded->table[0][in[0]];
                row.g[x] = folded->table[1][in[1]];
                row.b[x] = folded->table[2][in[2]];
                row.a[x] = float(in[3]) * (1.0f / 255.0f);
            }
            return folded->domain;
        }
        sourceRow(source, frame, y, rgba);
        splitPixels(rgba, row, w);
        return PixelDomain::Linear;
    }
};

// A row as planes and an interleaved row, for one band of a pass.
struct WorkRow {
    std::vector<float> planes, interleaved;
    PixelPlanes row;
    WorkRow(int width, bool interleave) : planes(4 * std::size_t(width)) {
        const std::size_t n = std::size_t(width);
        row = {planes.data(), planes.data() + n, planes.data() + 2 * n, planes.data() + 3 * n};
        if (interleave) interleaved.resize(4 * n);
    }
};

// One fused pass over the frame: rows from `buffer` (or the source when it
// is null), the per-pixel steps [first, last), then into `sink`.
// `buffer` holds the frame's pixels from its column `bx` and row `by` on (a
// final pass may cover part of the frame the buffer was made for).
void fusedPass(const RenderImage& source, const Frame& frame, const LinearImage* buffer, const StepList& steps,
               std::size_t first, std::size_t last, const RowSink& sink, BandExecutor& executor,
               const std::shared_ptr<const PixelStep>& leading = nullptr, int bx = 0, int by = 0) {
    const int w = frame.width, h = frame.height;
    FoldedSource folded;
    if (!buffer && first == 0) {
        const PixelDomain end = sink.rgba8.data && !sink.profile ? PixelDomain::Encoded : PixelDomain::Linear;
        folded = foldLeadingSteps(source, steps, last, end);
    }
    if (folded.used && folded.steps == last && !leading && sink.rgba8.data && !sink.profile) {
        // Every step folded and 8-bit sRGB out: one byte table per channel,
        // the same bytes the float row and its quantisation give.
        std::array<std::array<std::uint8_t, 256>, 4> bytes;
        bool alphaKept = true;
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 3; ++c) bytes[c][b] = srgb::quantize8(folded.table[c][b]);
            bytes[3][b] = srgb::quantize8(float(b) * (1.0f / 255.0f));
            alphaKept = alphaKept && bytes[3][b] == b;
        }
        executor.forBands(h, executor.grainFor(h, 4), [&](int b, int e) {
            for (int y = b; y < e; ++y) {
                const std::uint8_t* in = sourcePixels(source, frame, y);
                std::uint8_t* out = sink.rgba8.row(y);
                if (alphaKept && in == out) {
                    // Rendered in place (a written file's rows): alpha stays.
                    // Two pixels per 64-bit word: one load and one store
                    // instead of six of each.
                    const auto lookup = [&](std::uint64_t p, int shift) {
                        return std::uint64_t(bytes[0][(p >> shift) & 0xFF]) << shift |
                               std::uint64_t(bytes[1][(p >> (shift + 8)) & 0xFF]) << (shift + 8) |
                               std::uint64_t(bytes[2][(p >> (shift + 16)) & 0xFF]) << (shift + 16) |
                               (p & (std::uint64_t(0xFF) << (shift + 24)));
                    };
                    int x = 0;
                    if constexpr (std::endian::native == std::endian::little)
                        for (; x + 2 <= w; x += 2, out += 8) {
                            std::uint64_t p;
                            std::memcpy(&p, out, sizeof p);
                            const std::uint64_t q = lookup(p, 0) | lookup(p, 32);
                            std::memcpy(out, &q, sizeof q);
                        }
                    for (; x < w; ++x, out += 4) {
                        out[0] = bytes[0][out[0]];
                        out[1] = bytes[1][out[1]];
                        out[2] = bytes[2][out[2]];
                    }
                    continue;
                }
                for (int x = 0; x < w; ++x, in += 4, out += 4) {
                    const std::uint8_t r = bytes[0][in[0]], g = bytes[1][in[1]], bl = bytes[2][in[2]],
                                       a = bytes[3][in[3]];
                    out[0] = r;
                    out[1] = g;
                    out[2] = bl;
                    out[3] = a;
                }
            }
        });
        return;
    }
    std::vector<std::shared_ptr<const PixelStep>> keep;
    std::vector<const PixelStep*> compiled = compileSteps(steps, first + folded.steps, last, keep);
    // The rest of a whole-image step that finishes per pixel runs first.
    if (leading) compiled.insert(compiled.begin(), leading.get());
    const PassInput input{source, frame, buffer, bx, by, &folded};
    executor.forBands(h, executor.grainFor(h, 4), [&](int b, int e) {
        WorkRow work(w, input.interleaves() || sink.profile);
        for (int y = b; y < e; ++y) {
            PixelDomain d = input.load(y, work.row, work.interleaved.data());
            d = runPixelSteps(compiled, work.row, w, frame.x0, frame.y0 + y, d);
            writeRow(work.row, w, y, d, sink, work.interleaved.data());
        }
    });
}

// A chain whose one whole-image step reads each row of its input once (a
// glow): the step is made from the rows of the per-pixel steps before it,
// worked out as it asks for them, and the final pass works those steps out
// again for the rows it covers, then the step's rest and the steps after it.
// No buffer of the frame; the same pixels as the buffered passes (the rows
// are the same arithmetic on the same values).
bool runWithoutBuffer(const RenderImage& source, const Frame& frame, const Frame& out, const StepList& steps,
                      std::size_t imageStep, const RowSink& sink, const std::atomic<bool>* cancel,
                      BandExecutor& executor) {
    const FoldedSource folded = foldLeadingSteps(source, steps, imageStep, PixelDomain::Linear);
    std::vector<std::shared_ptr<const PixelStep>> keep;
    const std::vector<const PixelStep*> head = compileSteps(steps, folded.steps, imageStep, keep);
    const PassInput whole{source, frame, nullptr, 0, 0, &folded};
    const ImageStep::RowReader rows = [&](int y, float* rgba) {
        thread_local std::vector<float> planes;
        const std::size_t n = std::size_t(frame.width);
        planes.resize(4 * n);
        const PixelPlanes row{planes.data(), planes.data() + n, planes.data() + 2 * n, planes.data() + 3 * n};
        PixelDomain d = whole.load(y, row, rgba);
        d = runPixelSteps(head, row, frame.width, frame.x0, frame.y0 + y, d);
        convert(row, frame.width, d, PixelDomain::Linear);
        joinPixels(row, rgba, frame.width);
    };
    const std::shared_ptr<const PixelStep> rest =
        steps[imageStep]->imageStep()->applyFromRows(frame.width, frame.height, rows, executor);
    if (!rest || cancelled(cancel)) return false;
    std::vector<const PixelStep*> tail = compileSteps(steps, imageStep + 1, steps.size(), keep);
    tail.insert(tail.begin(), rest.get());
    const PassInput input{source, out, nullptr, 0, 0, &folded};
    const int w = out.width;
    executor.forBands(out.height, executor.grainFor(out.height, 4), [&](int b, int e) {
        WorkRow work(w, input.interleaves() || sink.profile);
        for (int y = b; y < e; ++y) {
            PixelDomain d = input.load(y, work.row, work.interleaved.data());
            d = runPixelSteps(head, work.row, w, out.x0, out.y0 + y, d);
            convert(work.row, w, d, PixelDomain::Linear);
            d = runPixelSteps(tail, work.row, w, out.x0, out.y0 + y, PixelDomain::Linear);
            writeRow(work.row, w, y, d, sink, work.interleaved.data());
        }
    });
    return !cancelled(cancel);
}

// Runs the whole chain over the frame; the last pass goes into `sink`. With
// `last`, a part of the frame, the passes before a whole-image step's
// result cover the frame and the final pass from it only `last`.
bool run(const RenderImage::Ptr& image, const Frame& frame, const RowSink& finalSink, const std::atomic<bool>* cancel,
         BandExecutor& executor, bool savesMemory, const Frame* last = nullptr) {
    const RenderImage& source = image->source();
    StepList steps = image->steps();
    std::size_t firstImageStep = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i]->imageStep()) {
            firstImageStep = i;
            break;
        }
    if (firstImageStep == steps.size()) {
        fusedPass(source, last ? *last : frame, nullptr, steps, 0, steps.size(), finalSink, executor);
        return !cancelled(cancel);
    }
    const Frame& out = last ? *last : frame;
    const ImageStep& imageStep = *steps[firstImageStep]->imageStep();
    if (savesMemory && imageStep.readsRowsOnce() &&
        std::none_of(steps.begin() + std::ptrdiff_t(firstImageStep) + 1, steps.end(),
                     [](const RenderImage* step) { return step->imageStep() != nullptr; }))
        return runWithoutBuffer(source, frame, out, steps, firstImageStep, finalSink, cancel, executor);
    // The final pass, from the buffer.
    const int bx = out.x0 - frame.x0, by = out.y0 - frame.y0;

    LinearImage buffer = LinearImage::uninitialized(frame.width, frame.height);
    LinearImage scratch;
    RowSink toBuffer;
    toBuffer.linear = &buffer;
    fusedPass(source, frame, nullptr, steps, 0, firstImageStep, toBuffer, executor);
    // A whole-image step may hand back a per-pixel rest, which then runs in
    // the next pass instead of a pass of its own.
    std::shared_ptr<const PixelStep> pending;
    std::size_t i = firstImageStep;
    while (i < steps.size()) {
        if (cancelled(cancel)) return false;
        if (steps[i]->imageStep()) {
            if (pending) {
                fusedPass(source, frame, &buffer, steps, i, i, toBuffer, executor, pending);
                pending.reset();
            }
            pending = steps[i]->imageStep()->applyDeferred(buffer, scratch, executor);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < steps.size() && !steps[j]->imageStep()) ++j;
        if (j == steps.size()) {
            fusedPass(source, out, &buffer, steps, i, j, finalSink, executor, pending, bx, by);
            return !cancelled(cancel);
        }
        fusedPass(source, frame, &buffer, steps, i, j, toBuffer, executor, pending);
        pending.reset();
        i = j;
    }
    if (cancelled(cancel)) return false;
    fusedPass(source, out, &buffer, steps, 0, 0, finalSink, executor, pending, bx, by);
    return !cancelled(cancel);
}

Frame wholeFrame(const RenderImage& image) { return {0, 0, image.width(), image.height(), {}}; }

} // namespace

struct RenderStream::State {
    RenderImage::Ptr image;
    RenderContext::PixelRegion region;
    std::shared_ptr<const IccColorTransform> output;
    FoldedSource folded;
    std::vector<std::shared_ptr<const PixelStep>> keep;
    std::vector<const PixelStep*> head, tail;
    ImageStep::RowFeed feed;
    int pushed = 0;   // source rows given
    int stored = 0;   // region rows in `window`
    int rendered = 0; // region rows rendered
    // The region's rows from `rendered` to `stored` after the steps before
    // the whole-image step, in linear light: row j in row j % height, as
    // planes.
    LinearImage window;
    std::vector<float> planes, rgba;
    PixelPlanes row;

    void growWindow() {
        LinearImage wider = LinearImage::uninitialized(region.width, 2 * window.height());
        for (int j = rendered; j < stored; ++j)
            std::memcpy(wider.row(j % wider.height()), window.row(j % window.height()),
                        window.floatsPerRow() * sizeof(float));
        window = std::move(wider);
    }
};

RenderStream::RenderStream(std::unique_ptr<State> state) : s_(std::move(state)) {}
RenderStream::~RenderStream() = default;

std::unique_ptr<RenderStream> RenderStream::open(const RenderImage::Ptr& image,
                                                 const RenderContext::PixelRegion& region,
                                                 std::shared_ptr<const IccColorTransform> output) {
    if (!image || image->source().linear() || region.x < 0 || region.y < 0 || region.width < 1 || region.height < 1 ||
        region.x + region.width > image->width() || region.y + region.height > image->height())
        return nullptr;
    const StepList steps = image->steps();
    std::size_t imageStep = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i]->imageStep()) continue;
        if (imageStep != steps.size()) return nullptr;
        imageStep = i;
    }
    if (imageStep == steps.size()) return nullptr;
    auto feed = steps[imageStep]->imageStep()->feedRows(image->width(), image->height());
    if (!feed) return nullptr;
    auto s = std::make_unique<State>();
    s->image = image;
    s->region = region;
    s->output = std::move(output);
    s->folded = foldLeadingSteps(image->source(), steps, imageStep, PixelDomain::Linear);
    s->head = compileSteps(steps, s->folded.steps, imageStep, s->keep);
    s->tail = compileSteps(steps, imageStep + 1, steps.size(), s->keep);
    s->tail.insert(s->tail.begin(), feed->rest.get());
    s->keep.push_back(feed->rest);
    s->feed = std::move(*feed);
    const std::size_t n = std::size_t(image->width());
    s->planes.resize(4 * n);
    s->rgba.resize(4 * n);
    s->row = {s->planes.data(), s->planes.data() + n, s->planes.data() + 2 * n, s->planes.data() + 3 * n};
    // Room for a band of the encoder (16 rows), the rows the glow waits for
    // and some given at a time; more when a caller holds more back.
    s->window = LinearImage::uninitialized(region.width, std::min(region.height, 16 + 64 + s->feed.lag));
    return std::unique_ptr<RenderStream>(new RenderStream(std::move(s)));
}

bool RenderStream::push(Rgba8View rows) {
    State& s = *s_;
    const RenderImage& source = s.image->source();
    const int w = s.image->width();
    if (rows.width != w || rows.height < 0 || !rows.data || rows.height > s.image->height() - s.pushed) return false;
    const RenderContext::PixelRegion& r = s.region;
    const Frame frame{0, s.pushed, w, rows.height, rows};
    const PassInput input{source, frame, nullptr, 0, 0, &s.folded};
    for (int j = 0; j < rows.height; ++j) {
        const int y = s.pushed++;
        PixelDomain d = input.load(j, s.row, s.rgba.data());
        d = runPixelSteps(s.head, s.row, w, 0, y, d);
        convert(s.row, w, d, PixelDomain::Linear);
        s.feed.push(s.row);
        if (y < r.y || y >= r.y + r.height) continue;
        if (s.stored - s.rendered == s.window.height()) s.growWindow();
        float* stored = s.window.row(s.stored % s.window.height());
        const std::size_t n = std::size_t(r.width), bytes = n * sizeof(float);
        std::memcpy(stored, s.row.r + r.x, bytes);
        std::memcpy(stored + n, s.row.g + r.x, bytes);
        std::memcpy(stored + 2 * n, s.row.b + r.x, bytes);
        std::memcpy(stored + 3 * n, s.row.a + r.x, bytes);
        ++s.stored;
    }
    return true;
}

int RenderStream::pushedRows() const { return s_->pushed; }

int RenderStream::readyRows() const {
    const State& s = *s_;
    return std::clamp(std::min(s.feed.readableRows(), s.pushed) - s.region.y, 0, s.stored);
}

bool RenderStream::render(MutableRgba8View out) {
    State& s = *s_;
    const RenderContext::PixelRegion& r = s.region;
    if (out.width != r.width || out.height < 0 || s.rendered + out.height > readyRows()) return false;
    RowSink sink;
    sink.rgba8 = out;
    sink.profile = s.output.get();
    const std::size_t n = std::size_t(r.width);
    for (int j = 0; j < out.height; ++j, ++s.rendered) {
        float* stored = s.window.row(s.rendered % s.window.height());
        const PixelPlanes row{stored, stored + n, stored + 2 * n, stored + 3 * n};
        const PixelDomain d = runPixelSteps(s.tail, row, r.width, r.x, r.y + s.rendered, PixelDomain::Linear);
        writeRow(row, r.width, j, d, sink, s.rgba.data());
    }
    return true;
}

bool RenderContext::renderInto(const RenderImage::Ptr& image, MutableRgba8View out, const std::atomic<bool>* cancel,
                               const IccColorTransform* output) const {
    if (!image || out.width != image->width() || out.height != image->height()) return false;
    if (cancelled(cancel)) return false;
    RowSink sink;
    sink.rgba8 = out;
    sink.profile = output;
    return run(image, wholeFrame(*image), sink, cancel, *executor_, savesMemory_);
}

bool RenderContext::renderRegion(const RenderImage::Ptr& image, const PixelRegion& region, MutableRgba8View out,
                                 const std::atomic<bool>* cancel, const IccColorTransform* output) const {
    if (!image || region.x < 0 || region.y < 0 || region.width < 1 || region.height < 1 ||
        region.x + region.width > image->width() || region.y + region.height > image->height() ||
        out.width != region.width || out.height != region.height)
        return false;
    if (cancelled(cancel)) return false;
    RowSink sink;
    sink.rgba8 = out;
    sink.profile = output;
    const Frame frame{region.x, region.y, region.width, region.height, {}};
    // A step reaching the whole image (a glow) is made from every pixel: the
    // passes up to the last whole-image step cover the whole image, and only
    // the final per-pixel pass is the region's.
    if (reach(image) < 0) return run(image, wholeFrame(*image), sink, cancel, *executor_, savesMemory_, &frame);
    return run(image, frame, sink, cancel, *executor_, savesMemory_);
}

bool RenderContext::renderRegionFrom(const RenderImage::Ptr& image, const PixelRegion& region, Rgba8View pixels,
                                     MutableRgba8View out, const IccColorTransform* output) const {
    if (!image || image->source().linear() || region.x < 0 || region.y < 0 || region.width < 1 || region.height < 1 ||
        region.x + region.width > image->width() || region.y + region.height > image->height() ||
        pixels.width != region.width || pixels.height != region.height || !pixels.data ||
        out.width != region.width || out.height != region.height)
        return false;
    for (const RenderImage* step : image->steps())
        if (step->imageStep()) return false;
    RowSink sink;
    sink.rgba8 = out;
    sink.profile = output;
    return run(image, {region.x, region.y, region.width, region.height, pixels}, sink, nullptr, *executor_, savesMemory_);
}

int RenderContext::reach(const RenderImage::Ptr& image) {
    int total = 0;
    for (const RenderImage* step : image->steps()) {
        if (!step->imageStep()) continue;
        const int r = step->imageStep()->reach();
        if (r < 0) return -1;
        total += r;
    }
    return total;
}

std::optional<Rgba8Image> RenderContext::render(const RenderImage::Ptr& image, const std::atomic<bool>* cancel,
                                                const IccColorTransform* output) const {
    if (!image) return std::nullopt;
    Rgba8Image out = Rgba8Image::uninitialized(image->width(), image->height());
    if (!renderInto(image, out.mutableView(), cancel, output)) return std::nullopt;
    return out;
}

LinearImage RenderContext::renderLinear(const RenderImage::Ptr& image) const {
    LinearImage out(image->width(), image->height());
    RowSink sink;
    sink.linear = &out;
    run(image, wholeFrame(*image), sink, nullptr, *executor_, savesMemory_);
    return out;
}

} // namespace zarid
