/*
 * Checks how a photo's size and pixels are reduced for the preview and how edits are rendered into
 * an output picture. The render's result tells whether it finished or was cancelled.
 */
#include <gtest/gtest.h>

#include "editor/PreviewPipeline.hpp"
#include "RenderTestImages.hpp"

namespace zarid {
namespace {

TEST(PreviewPipeline, DownscaledSizeHasAShortSideOf1500) {
    struct Case {
        int w, h;
        preview::PixelSize expected;
    };
    // The long side keeps the ratio, rounded: 3001 x 4500 gives 4500 * 1500 / 3001 = 2249.25, so
    // 2249. A short side of 1500 or less leaves the size alone, however long the other side is.
    for (const Case& c : {Case{6000, 4000, {2250, 1500}}, Case{1200, 800, {1200, 800}}, Case{3001, 4500, {1500, 2249}},
                          Case{1500, 9000, {1500, 9000}}, Case{1501, 1501, {1500, 1500}}, Case{100000, 1501, {99933, 1500}}})
        EXPECT_EQ(preview::downscaledSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(PreviewPipeline, DownscaleAveragesAndKeepsSmallImagesAsTheyAre) {
    auto small = test::testCard(1200, 800);
    EXPECT_FALSE(preview::downscaledForPreview(small->view()).has_value());
    Rgba8Image big(3000, 1600);
    std::fill(big.bytes().begin(), big.bytes().end(), 200);
    auto out = preview::downscaledForPreview(big.view());
    ASSERT_TRUE(out.has_value());
    // 3000 * 1500 / 1600 is 2812.5, which rounds up.
    EXPECT_EQ(out->width(), 2813);
    EXPECT_EQ(out->height(), 1500);
    EXPECT_EQ(out->pixel(100, 100)[0], 200);
}

TEST(PreviewPipeline, RenderHonoursCancellationAndEdits) {
    auto card = test::testCard(64, 40);
    LevelsState l;
    l.exposure = 1;
    Rgba8Image out(64, 40);
    RenderContext context;
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(preview::renderPreviewPipeline(card->view(), card, l, {}, &cancel, context, out.mutableView()));
    EXPECT_GT(out.pixel(40, 5)[0], card->pixel(40, 5)[0]);
    // The flag is set before the call, so the same arguments that just succeeded now give false.
    cancel = true;
    EXPECT_FALSE(preview::renderPreviewPipeline(card->view(), card, l, {}, &cancel, context, out.mutableView()));
    EXPECT_FALSE(preview::hasEdits({}, {}));
    EXPECT_TRUE(preview::hasEdits(l, {}));
}

} // namespace
} // namespace zarid
