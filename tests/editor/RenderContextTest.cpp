#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "editor/BandExecutor.hpp"
#include "editor/FilterKernels.hpp"
#include "editor/IccColorTransform.hpp"
#include "editor/ImageEffectsEngine.hpp"
#include "editor/ImageLevelsEngine.hpp"
#include "editor/LinearImage.hpp"
#include "editor/PixelMemory.hpp"
#include "editor/Rgba8Image.hpp"
#include "editor/SrgbTransfer.hpp"
#include "RenderTestImages.hpp"
#include "support/WideGamutProfile.hpp"

namespace zarid {
namespace {

using test::render8;
using test::source;

LevelsState everyLight() {
    LevelsState l;
    l.exposure = 0.4;
    l.contrast = 25;
    l.highlights = -30;
    l.shadows = 40;
    l.whites = 10;
    l.blacks = -10;
    l.temperature = 20;
    l.tint = -10;
    l.saturation = 15;
    l.vibrance = 20;
    l.manualCurve = {{0, 0}, {0.25, 0.22}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    return l;
}

EffectsState everyEffect() {
    EffectsState e;
    e.sharpnessAmount = 40;
    e.blackMist = 30;
    e.halationAmount = 25;
    e.fadeAmount = 20;
    e.grainAmount = 35;
    e.grainSize = 40;
    e.vignetteAmount = 30;
    return e;
}

RenderImage::Ptr fullChain(std::shared_ptr<Rgba8Image> image) {
    return ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(std::move(image)), everyLight()), everyEffect());
}

TEST(RenderContext, AnUneditedImageRendersToItsOwnBytes) {
    auto card = test::testCard(37, 23);
    EXPECT_EQ(render8(source(card)), *card);
}

TEST(RenderContext, RendersAreDeterministicAndIndependentOfBanding) {
    auto card = test::testCard(211, 157);
    auto chain = fullChain(card);
    auto single = render8(chain, 1);
    EXPECT_EQ(render8(chain, 1), single);
    EXPECT_EQ(render8(chain, 8), single);
    EXPECT_EQ(render8(chain, 3), single);
    // A fresh chain of the same edit gives the same bytes.
    EXPECT_EQ(render8(fullChain(card), 5), single);
    EXPECT_NE(single, *card);
}

TEST(RenderContext, ARegionGivesTheWholeRendersPixelsInsideItsReach) {
    // Light values, sharpening and the scaled grain and the vignette, which
    // read each pixel's position: a region's pixels at least the reach
    // inside its edges, or at the image's edges, are those of the whole image.
    auto card = test::testCard(301, 203);
    EffectsState fx;
    fx.sharpnessAmount = 60;
    fx.sharpnessRadius = 80;
    fx.grainAmount = 35;
    fx.grainSize = 40;
    fx.vignetteAmount = 30;
    fx.fadeAmount = 20;
    const auto chain = ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), everyLight()), fx);
    const int reach = RenderContext::reach(chain);
    ASSERT_GT(reach, 1);
    BandExecutor executor(4);
    const RenderContext context(executor);
    const auto whole = context.render(chain);
    ASSERT_TRUE(whole);
    const RenderContext::PixelRegion regions[] = {
        {37, 21, 150, 90}, {0, 0, 120, 80}, {200, 150, 101, 53}, {0, 40, 301, 60}, {0, 0, 301, 203}};
    for (const auto& r : regions) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                     std::to_string(r.height));
        Rgba8Image part(r.width, r.height);
        ASSERT_TRUE(context.renderRegion(chain, r, part.mutableView()));
        const int left = r.x == 0 ? 0 : reach, top = r.y == 0 ? 0 : reach;
        const int right = r.x + r.width == 301 ? 0 : reach, bottom = r.y + r.height == 203 ? 0 : reach;
        int differing = 0;
        for (int y = top; y < r.height - bottom; ++y)
            differing += std::memcmp(part.row(y) + 4 * left, whole->row(r.y + y) + 4 * (r.x + left),
                                     std::size_t(r.width - left - right) * 4) != 0;
        EXPECT_EQ(differing, 0);
    }
    // A glow reaches everywhere: it is made from the whole image, and every
    // pixel of a region is the whole render's.
    EXPECT_EQ(RenderContext::reach(fullChain(card)), -1);
    const auto glowing = context.render(fullChain(card));
    ASSERT_TRUE(glowing);
    for (const auto& r : regions) {
        Rgba8Image part(r.width, r.height);
        ASSERT_TRUE(context.renderRegion(fullChain(card), r, part.mutableView()));
        int differing = 0;
        for (int y = 0; y < r.height; ++y)
            differing += std::memcmp(part.row(y), glowing->row(r.y + y) + 4 * r.x, std::size_t(r.width) * 4) != 0;
        EXPECT_EQ(differing, 0) << r.x << "," << r.y;
    }
    // A region outside the image is refused.
    Rgba8Image out(10, 10);
    EXPECT_FALSE(context.renderRegion(chain, {295, 0, 10, 10}, out.mutableView()));
}

TEST(RenderContext, AGlowMadeFromRowsGivesTheBufferedRendersPixels) {
    // A glow big enough to be made from a reduced copy, between per-pixel
    // steps (light values before it; fade, grain and vignette after it): made
    // from rows worked out as it reads them, with no buffer of the frame (a
    // render that saves memory), the whole render, regions of it and the
    // linear result are those of the render on a buffer, on one thread and
    // on several.
    auto card = test::testCard(640, 427);
    EffectsState fx;
    fx.halationAmount = 100;
    fx.halationWarmth = 30;
    fx.fadeAmount = 20;
    fx.grainAmount = 35;
    fx.vignetteAmount = 30;
    LevelsState exposureOnly;
    exposureOnly.exposure = 0.7;
    const RenderImage::Ptr chains[] = {
        ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), everyLight()), fx),
        ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), exposureOnly), fx),
        ImageEffectsEngine::apply(source(card), fx),
    };
    const RenderContext::PixelRegion regions[] = {{0, 0, 640, 427}, {101, 37, 409, 307}, {639, 0, 1, 427}};
    for (int threads : {1, 4}) {
        BandExecutor executor(threads);
        const RenderContext buffered(executor);
        RenderContext saving(executor);
        saving.setSavesMemory(true);
        for (std::size_t c = 0; c < std::size(chains); ++c) {
            SCOPED_TRACE("chain " + std::to_string(c) + ", threads " + std::to_string(threads));
            const auto& chain = chains[c];
            const auto names = chain->stepNames();
            ASSERT_EQ(std::count(names.begin(), names.end(), "halation"), 1);
            for (const auto& r : regions) {
                Rgba8Image rows(r.width, r.height), buffer(r.width, r.height);
                ASSERT_TRUE(saving.renderRegion(chain, r, rows.mutableView()));
                ASSERT_TRUE(buffered.renderRegion(chain, r, buffer.mutableView()));
                EXPECT_TRUE(rows == buffer) << r.x << "," << r.y << " " << r.width << "x" << r.height;
            }
            EXPECT_TRUE(saving.renderLinear(chain) == buffered.renderLinear(chain));
        }
    }
}

TEST(RenderStream, RowsGivenInOrderRenderTheWholeRendersRegion) {
    // The source's rows given a few at a time from the top, the region's
    // rows rendered as soon as they are ready, in bands of any height: the
    // region of the whole render, also into another colour space. Rows not
    // ready yet are refused.
    auto card = test::testCard(640, 427);
    EffectsState fx;
    fx.halationAmount = 100;
    fx.grainAmount = 35;
    fx.vignetteAmount = 30;
    const auto chain = ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), everyLight()), fx);
    const auto wide = IccColorTransform::fromIccProfile(test::wideGamutProfile());
    ASSERT_TRUE(wide);
    struct Case {
        RenderContext::PixelRegion region;
        int given, band; // source rows given at a time, region rows rendered at a time
        const IccColorTransform* output;
    };
    const Case cases[] = {{{0, 0, 640, 427}, 1, 1, nullptr},
                          {{101, 37, 409, 307}, 7, 64, nullptr},
                          {{101, 37, 409, 307}, 128, 5, wide.get()},
                          {{0, 426, 640, 1}, 500, 1, nullptr}};
    const RenderContext context;
    for (const Case& c : cases) {
        const auto& r = c.region;
        SCOPED_TRACE(std::to_string(r.y) + " " + std::to_string(c.given) + " " + std::to_string(c.band));
        Rgba8Image expected(r.width, r.height), out(r.width, r.height);
        ASSERT_TRUE(context.renderRegion(chain, r, expected.mutableView(), nullptr, c.output));
        auto stream = RenderStream::open(chain, r, c.output ? wide : nullptr);
        ASSERT_TRUE(stream);
        int done = 0;
        while (done < r.height) {
            const int n = std::min(c.band, r.height - done);
            while (stream->readyRows() < done + n) {
                const int first = stream->pushedRows();
                ASSERT_LT(first, 427);
                const int rows = std::min(c.given, 427 - first);
                ASSERT_TRUE(stream->push(Rgba8View{card->row(first), 640, rows, card->stride()}));
            }
            ASSERT_FALSE(done + n < r.height && stream->pushedRows() == 427 && stream->readyRows() < r.height);
            ASSERT_TRUE(stream->render(MutableRgba8View{out.row(done), r.width, n, out.stride()}));
            done += n;
        }
        EXPECT_TRUE(out == expected);
        EXPECT_FALSE(stream->render(MutableRgba8View{out.row(0), r.width, 1, out.stride()}));
    }
    // A stream renders nothing before the rows that decide it.
    auto early = RenderStream::open(chain, {0, 0, 640, 427});
    ASSERT_TRUE(early);
    ASSERT_TRUE(early->push(Rgba8View{card->row(0), 640, 4, card->stride()}));
    EXPECT_EQ(early->readyRows(), 0);
    // Rows of another width, or past the bottom, are refused.
    EXPECT_FALSE(early->push(Rgba8View{card->row(4), 639, 1, card->stride()}));
    EXPECT_FALSE(early->push(Rgba8View{card->row(4), 640, 424, card->stride()}));
    EXPECT_EQ(early->pushedRows(), 4);
    Rgba8Image one(640, 1);
    EXPECT_FALSE(early->render(one.mutableView()));
    // Chains without such a step, with two whole-image steps, or regions
    // outside the image are refused.
    EXPECT_FALSE(RenderStream::open(ImageLevelsEngine::apply(source(card), everyLight()), {0, 0, 640, 427}));
    EXPECT_FALSE(RenderStream::open(fullChain(card), {0, 0, 640, 427}));
    EXPECT_FALSE(RenderStream::open(chain, {1, 0, 640, 427}));
}

TEST(RenderContext, AGlowRenderThatSavesMemoryKeepsNoFloatBufferOfTheFrame) {
    // The frame as floats (16 bytes a pixel) would be the render's largest
    // buffer; a glow made from rows never takes one.
    auto card = test::testCard(1600, 1000);
    EffectsState fx;
    fx.halationAmount = 60;
    fx.grainAmount = 35;
    const auto chain = ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), everyLight()), fx);
    PixelMemory::trimPool();
    RenderContext context;
    context.setSavesMemory(true);
    const auto out = context.render(chain);
    ASSERT_TRUE(out);
    EXPECT_LT(PixelMemory::pooledBytes(), std::size_t(1600) * 1000 * 16);
    PixelMemory::trimPool();
}

TEST(RenderContext, ARegionFromTheCallersPixelsIsTheWholeRendersRegion) {
    // Per-pixel steps alone, some reading the pixel's position: a region
    // rendered in place from a copy of its source pixels is that region of
    // the whole render, pixel for pixel.
    auto card = test::testCard(301, 203);
    EffectsState fx;
    fx.grainAmount = 35;
    fx.grainSize = 40;
    fx.vignetteAmount = 30;
    fx.fadeAmount = 20;
    const auto chain = ImageEffectsEngine::apply(ImageLevelsEngine::apply(source(card), everyLight()), fx);
    BandExecutor executor(1);
    const RenderContext context(executor);
    const auto whole = context.render(chain);
    ASSERT_TRUE(whole);
    const RenderContext::PixelRegion regions[] = {{37, 21, 150, 90}, {0, 0, 301, 1}, {200, 150, 101, 53}};
    for (const auto& r : regions) {
        Rgba8Image part(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            std::memcpy(part.row(y), card->pixel(r.x, r.y + y), std::size_t(r.width) * 4);
        ASSERT_TRUE(context.renderRegionFrom(chain, r, part.view(), part.mutableView()));
        for (int y = 0; y < r.height; ++y)
            ASSERT_EQ(std::memcmp(part.row(y), whole->pixel(r.x, r.y + y), std::size_t(r.width) * 4), 0) << y;
    }
    // A step that reads its neighbours, or pixels of another size, are refused.
    Rgba8Image part(50, 50);
    EffectsState sharp;
    sharp.sharpnessAmount = 60;
    EXPECT_FALSE(context.renderRegionFrom(ImageEffectsEngine::apply(chain, sharp), {0, 0, 50, 50}, part.view(),
                                          part.mutableView()));
    EXPECT_FALSE(context.renderRegionFrom(chain, {0, 0, 50, 49}, part.view(), part.mutableView()));
}

TEST(RenderContext, CancellationStopsTheRender) {
    std::atomic<bool> cancel{true};
    BandExecutor executor(2);
    EXPECT_FALSE(RenderContext(executor).render(fullChain(test::testCard(30, 20)), &cancel).has_value());
}

TEST(RenderContext, RenderIntoRefusesAnotherSize) {
    Rgba8Image out(10, 10);
    EXPECT_FALSE(RenderContext().renderInto(source(test::testCard(11, 10)), out.mutableView()));
}

TEST(PixelStorage, NewPicturesStartZeroedSmallAndBigAndAfterReuse) {
    // Big pictures live in mappings of their own and are never filled; small
    // ones come from the heap. Either way a new picture reads as zero, also
    // where a written one of the same size was just given back.
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{1500, 1000}}) {
        SCOPED_TRACE(w);
        for (int round = 0; round < 3; ++round) {
            Rgba8Image image(w, h);
            ASSERT_EQ(image.bytes().size(), std::size_t(w) * h * 4);
            EXPECT_TRUE(std::all_of(image.bytes().begin(), image.bytes().end(), [](std::uint8_t b) { return b == 0; }));
            std::fill(image.bytes().begin(), image.bytes().end(), std::uint8_t(0xA5));
            const Rgba8Image copy = image;
            EXPECT_TRUE(copy == image);
            EXPECT_EQ(copy.pixel(w - 1, h - 1)[3], 0xA5);
        }
        LinearImage linear(w, h);
        EXPECT_TRUE(std::all_of(linear.data(), linear.data() + linear.floatCount(), [](float v) { return v == 0; }));
    }
}

TEST(BandExecutor, CoversEveryRowOnceAcrossConcurrentJobs) {
    BandExecutor executor(4);
    std::vector<std::atomic<int>> hits(1000);
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                executor.forBands(1000, 7, [&](int b, int e) {
                    for (int y = b; y < e; ++y) hits[y].fetch_add(1);
                });
        });
    for (auto& t : callers) t.join();
    for (auto& h : hits) EXPECT_EQ(h.load(), 60);
}

TEST(SrgbTransfer, TablesMatchTheExactCurve) {
    for (int i = 0; i <= 1000; ++i) {
        float v = float(i) / 1000.0f;
        float row[4] = {v, v, v, 1};
        srgb::encodeRow(row, 1);
        EXPECT_NEAR(row[0], srgb::encode(v), 2e-5);
        srgb::decodeRow(row, 1);
        EXPECT_NEAR(row[0], v, 5e-5);
    }
    // Values beyond 0 ... 1 survive a round trip (no clipping between steps).
    float wide[4] = {2.5f, -0.25f, 1.0f, 1};
    srgb::encodeRow(wide, 1);
    srgb::decodeRow(wide, 1);
    EXPECT_NEAR(wide[0], 2.5f, 1e-4);
    EXPECT_NEAR(wide[1], -0.25f, 1e-5);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(srgb::quantize8(srgb::encode(srgb::decode8(std::uint8_t(b)))), b);
}

// A row of awkward values for the planar kernels: below 0, -0, tiny,
// around the sRGB knee, just below and past 1, past the wide tables' tops
// (2.5 encoded, 8 linear), infinities and NaN. Channels are offset so that
// one pixel may mix in-range and out-of-range values. 23 pixels: the
// four-lane loops also end in a tail.
struct AwkwardRow {
    static constexpr int kWidth = 23;
    std::vector<float> rgba = std::vector<float>(4 * kWidth);
    AwkwardRow() {
        const float values[] = {-2.0f, -0.5f, -0.0f, 0.0f, 1e-5f, 0.003f, 0.04f, 0.2f, 0.5f, 0.9999999f, 1.0f,
                                1.0000001f, 2.0f, 2.45f, 2.6f, 7.9f, 8.5f, 100.0f, INFINITY, -INFINITY, NAN,
                                0.75f, 0.3f};
        constexpr int n = int(sizeof values / sizeof values[0]);
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) rgba[std::size_t(4 * x + c)] = values[(x + 7 * c) % n];
    }
    // The row split into planes, in `storage`.
    PixelPlanes planes(std::vector<float>& storage) const {
        storage.assign(4 * kWidth, 0.0f);
        PixelPlanes p{storage.data(), storage.data() + kWidth, storage.data() + 2 * kWidth, storage.data() + 3 * kWidth};
        splitPixels(rgba.data(), p, kWidth);
        return p;
    }
};

// Bit for bit, so NaN and -0 count too.
void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        EXPECT_EQ(x, y) << what << " at " << i << ": " << a[i] << " vs " << b[i];
    }
}

TEST(PixelPlanes, PlanarConversionsGiveTheInterleavedValuesBitForBit) {
    const AwkwardRow row;
    struct Case {
        const char* name;
        void (*interleaved)(float*, int);
        void (*planar)(float*, float*, float*, int);
    };
    for (const Case& c : {Case{"encode", srgb::encodeRow, srgb::encodePlanes},
                          Case{"decode", srgb::decodeRow, srgb::decodePlanes}}) {
        std::vector<float> expected = row.rgba, storage;
        c.interleaved(expected.data(), AwkwardRow::kWidth);
        const PixelPlanes p = row.planes(storage);
        c.planar(p.r, p.g, p.b, AwkwardRow::kWidth);
        std::vector<float> got(4 * AwkwardRow::kWidth);
        joinPixels(p, got.data(), AwkwardRow::kWidth);
        expectSameBits(got, expected, c.name);
    }
    std::vector<std::uint8_t> expected(4 * AwkwardRow::kWidth), got(4 * AwkwardRow::kWidth);
    srgb::quantizeRow8(row.rgba.data(), expected.data(), AwkwardRow::kWidth);
    std::vector<float> storage;
    const PixelPlanes p = row.planes(storage);
    srgb::quantizePlanes(p.r, p.g, p.b, p.a, got.data(), AwkwardRow::kWidth);
    EXPECT_EQ(got, expected);
}

TEST(PixelPlanes, PlanarStepsGiveThePixelByPixelValuesBitForBit) {
    const AwkwardRow row;
    const filters::ColorControls controls{1.4f, 0.0f, 1.25f};
    struct Case {
        const char* name;
        std::shared_ptr<const PixelStep> step;
        std::function<void(float*)> pixel; // the filter on one interleaved pixel
    };
    // A 256-sample curve (a scale that is no power of two).
    std::vector<float> samples(256);
    for (int i = 0; i < 256; ++i) samples[std::size_t(i)] = std::sqrt(float(i) / 255.0f);
    const filters::CurveTable curve(samples);
    const filters::ColorCurves curves{curve, filters::CurveTable({0.1f, 0.9f}), curve};
    const Case cases[] = {
        {"colour controls",
         makeColorStep(PixelDomain::Encoded, [=](auto& r, auto& g, auto& b) { filters::colorControls(controls, r, g, b); }),
         [=](float* px) { filters::colorControls(controls, px); }},
        {"darken highlights",
         makeColorStep(PixelDomain::Encoded, [](auto& r, auto& g, auto& b) { filters::highlightShadowAdjust(0.4f, 0.0f, r, g, b); }),
         [](float* px) { filters::highlightShadowAdjust(0.4f, 0.0f, px); }},
        {"lift shadows",
         makeColorStep(PixelDomain::Encoded, [](auto& r, auto& g, auto& b) { filters::highlightShadowAdjust(1.0f, 0.6f, r, g, b); }),
         [](float* px) { filters::highlightShadowAdjust(1.0f, 0.6f, px); }},
        {"vibrance", makeColorStep(PixelDomain::Encoded, [](auto& r, auto& g, auto& b) { filters::vibrance(-0.8f, r, g, b); }),
         [](float* px) { filters::vibrance(-0.8f, px); }},
        {"curves", filters::makeCurveStep(PixelDomain::Encoded, curves),
         [=](float* px) {
             px[0] = curves.red(px[0]);
             px[1] = curves.green(px[1]);
             px[2] = curves.blue(px[2]);
         }},
    };
    for (const Case& c : cases) {
        std::vector<float> expected = row.rgba, storage;
        for (int x = 0; x < AwkwardRow::kWidth; ++x) c.pixel(expected.data() + 4 * x);
        const PixelPlanes p = row.planes(storage);
        c.step->applyPlanes(p, AwkwardRow::kWidth, 0, 0);
        std::vector<float> got(4 * AwkwardRow::kWidth);
        joinPixels(p, got.data(), AwkwardRow::kWidth);
        expectSameBits(got, expected, c.name);
        // The interleaved entry point gives the same.
        std::vector<float> viaRow = row.rgba;
        c.step->applyRow(viaRow.data(), AwkwardRow::kWidth, 0, 0);
        expectSameBits(viaRow, expected, c.name);
    }
}

TEST(PixelPlanes, AStepOnInterleavedPixelsOnlyStillRunsInAFusedPass) {
    auto image = test::testCard(17, 5);
    // Swaps red and blue, interleaved only; the renderer hands it a copy of the row.
    auto swap = makePixelStep(PixelDomain::Encoded, [](float* rgba, int width, int, int) {
        for (int x = 0; x < width; ++x) std::swap(rgba[4 * x], rgba[4 * x + 2]);
    });
    auto swapped = render8(RenderImage::withStep(RenderImage::fromRgba8(image), swap, "swap"));
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            EXPECT_EQ(swapped.row(y)[4 * x], image->row(y)[4 * x + 2]);
            EXPECT_EQ(swapped.row(y)[4 * x + 2], image->row(y)[4 * x]);
            EXPECT_EQ(swapped.row(y)[4 * x + 1], image->row(y)[4 * x + 1]);
        }
}

TEST(FilterKernels, GaussianBlurReplicatesEdgesAndKeepsFlatImages) {
    auto flat = test::linearFlat(30, 17, 0.7f, 0.3f, 0.1f);
    LinearImage out;
    BandExecutor executor(3);
    filters::gaussianBlur(*flat, out, 4.0, executor);
    for (int y : {0, 8, 16})
        for (int x : {0, 15, 29}) {
            EXPECT_NEAR(out.pixel(x, y)[0], 0.7f, 1e-5);
            EXPECT_NEAR(out.pixel(x, y)[2], 0.1f, 1e-5);
        }
    auto k = filters::gaussianKernel(2.0);
    double sum = k[0];
    for (std::size_t i = 1; i < k.size(); ++i) sum += 2 * k[i];
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_EQ(k.size(), 7u);
}

TEST(FilterKernels, LowResolutionBlurFieldMatchesTheFullBlur) {
    // A smooth image with one bright block: the glow of a big radius.
    auto image = test::linearFlat(300, 200, 0.05f, 0.05f, 0.05f);
    for (int y = 80; y < 120; ++y)
        for (int x = 130; x < 170; ++x) image->pixel(x, y)[0] = image->pixel(x, y)[1] = image->pixel(x, y)[2] = 1.0f;
    BandExecutor executor(2);
    LinearImage exact, scratch;
    filters::gaussianBlur(*image, exact, 24.0, executor);
    filters::BlurField field(*image, 24.0, scratch, executor);
    std::vector<float> row(300 * 4);
    double worst = 0;
    for (int y = 0; y < 200; y += 7) {
        field.row(y, row.data());
        for (int x = 0; x < 300; ++x) worst = std::max(worst, double(std::abs(row[4 * x] - exact.pixel(x, y)[0])));
    }
    EXPECT_LT(worst, 0.02);
}

TEST(FilterKernels, BloomLeavesFlatAreasAndLightsDarkNeighbours) {
    auto image = test::linearFlat(40, 40, 0.1f, 0.1f, 0.1f);
    for (int y = 18; y < 22; ++y)
        for (int x = 18; x < 22; ++x) image->pixel(x, y)[0] = 1.0f;
    LinearImage img = *image, scratch;
    BandExecutor executor(2);
    filters::bloom(img, scratch, 3.0, 0.5, executor);
    EXPECT_NEAR(img.pixel(1, 1)[0], 0.1f, 1e-6);
    EXPECT_GT(img.pixel(16, 20)[0], 0.15f);
    EXPECT_FLOAT_EQ(img.pixel(20, 20)[0], 1.0f); // brighter than its blur: unchanged
    EXPECT_NEAR(img.pixel(16, 20)[1], 0.1f, 1e-6);
}

TEST(FilterKernels, PublishedBlendsAndMatrix) {
    EXPECT_FLOAT_EQ(filters::overlay(0.5f, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(filters::overlay(0.5f, 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(filters::overlay(1.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(filters::overlay(0.0f, 0.75f), 0.5f);
    float px[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    float src[4] = {0.1f, 0.1f, 0.1f, 0.25f};
    filters::sourceOver(src, px);
    EXPECT_FLOAT_EQ(px[0], 0.1f + 0.2f * 0.75f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
    // The vector forms of the glows compute what the scalar ones do.
    const float pixel[4] = {0.2f, 0.7f, 0.4f, 1.0f}, glow[4] = {0.5f, 0.6f, 0.9f, 1.0f};
    float scalar[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    filters::bloomPixel(glow, 0.6f, scalar);
    const filters::Pixel4 intensity = {0.6f, 0.6f, 0.6f, 0.0f};
    filters::Pixel4 vec = filters::bloomPixel4(filters::loadPixel(pixel), filters::loadPixel(glow), intensity);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(vec[c], scalar[c]);
    float over[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float layer[4] = {0.05f, 0.04f, 0.03f, 0.3f};
    filters::Pixel4 overVec = filters::sourceOver4(filters::loadPixel(layer), filters::loadPixel(over));
    filters::sourceOver(layer, over);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(overVec[c], over[c]);

    filters::ColorMatrix m;
    m.r = {0, 1, 0, 0};
    m.bias = {0.5f, 0, 0, 0};
    float q[4] = {0.1f, 0.2f, 0.3f, 1};
    filters::colorMatrix(m, q);
    EXPECT_FLOAT_EQ(q[0], 0.7f);
    EXPECT_FLOAT_EQ(q[1], 0.2f);
    // Random values are uniform-ish, in [0, 1) and tied to their position.
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        float v = filters::randomValue(i % 100, i / 100, 1);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
    }
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
    EXPECT_EQ(filters::randomValue(12, 34, 2), filters::randomValue(12, 34, 2));
    EXPECT_NE(filters::randomValue(12, 34, 2), filters::randomValue(13, 34, 2));
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(RenderContext, TinyAndEmptyImagesRenderWithEveryStep) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{5, 1}, std::pair{2, 3}}) {
        auto out = render8(fullChain(test::testCard(w, h)), 3);
        EXPECT_EQ(out.width(), w);
        EXPECT_EQ(out.height(), h);
    }
    auto empty = std::make_shared<Rgba8Image>(0, 0);
    auto node = fullChain(empty);
    auto out = RenderContext().render(node);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->isEmpty());
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

TEST(FilterKernels, InPlaceBandedBlurEqualsTheTwoBufferBlur) {
    // Tall enough for several bands of the in-place blur, with a radius whose
    // taps reach across band borders; in one band, the threads' pieces hold
    // back their border rows, and 254 rows leave a last piece shorter than
    // the widest kernel's reach.
    for (int height : {301, 254}) {
        LinearImage image(57, height);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < 4; ++c) image.pixel(x, y)[c] = filters::randomValue(x, y, c);
        for (double radius : {0.7, 4.0, 13.0}) {
            LinearImage expected;
            BandExecutor executor(3);
            filters::gaussianBlur(image, expected, radius, executor);
            // One band, and bands of at least 64 rows (about five of them).
            for (std::size_t bandBytes : {filters::kBlurBandBytes, std::size_t(1)}) {
                LinearImage inPlace = image;
                filters::blurRows(
                    inPlace, radius, executor,
                    [&](int y, const float* blurred) {
                        std::memcpy(inPlace.row(y), blurred, inPlace.floatsPerRow() * sizeof(float));
                    },
                    bandBytes);
                EXPECT_TRUE(inPlace == expected) << height << " " << radius << " " << bandBytes;
            }

            LinearImage sharpened = image;
            filters::unsharpMask(sharpened, radius, 0.8, executor);
            bool same = true;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    for (int c = 0; c < 3; ++c) {
                        float in = image.pixel(x, y)[c];
                        same &= sharpened.pixel(x, y)[c] == in + 0.8f * (in - expected.pixel(x, y)[c]);
                    }
            EXPECT_TRUE(same) << height << " " << radius;
        }
    }
}

} // namespace
} // namespace zarid
