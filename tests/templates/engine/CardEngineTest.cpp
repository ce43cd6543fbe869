// The card engine: canvas fit, photo fill-crop, text layout in design points
// (turned ink boxes, cuts that stay in their frame, one point is one pixel at
// scale 1), Layout 1's credit rule, Layout 2's blocks and the dispatch table.
#include "templates/engine/CardTestSupport.hpp"

#include <QPainter>

#include "editor/SrgbTransfer.hpp"
#include "support/WideGamutProfile.hpp"
#include "templates/engine/CardPainter.hpp"
#include "templates/engine/Layout1.hpp"
#include "templates/engine/Layout2.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid {
namespace {

using test::CardTest;
using namespace TemplateBlocks;

TEST(CardFit, FitsTheCanvasAspect) {
    const CardFit half = fitCard({1080, 1350}, {540, 900});
    EXPECT_DOUBLE_EQ(half.size.width(), 540);
    EXPECT_DOUBLE_EQ(half.size.height(), 675);
    EXPECT_DOUBLE_EQ(half.scale, 0.5);
    EXPECT_DOUBLE_EQ(fitCard({1080, 1350}, {1080, 1350}).scale, 1);
    EXPECT_DOUBLE_EQ(fitCard({1080, 1920}, {2000, 960}).scale, 0.5);
    EXPECT_DOUBLE_EQ(fitCard({1080, 1350}, {0, 100}).scale, 1);
}

TEST(CardFit, FillCropTakesEqualStripsOffTheOverhangingSides) {
    // Wider than 792 : 1185: the full height, equal strips left and right.
    EXPECT_EQ(CardPhotoCache::fillCrop(6000, 4000, 792.0 / 1185), QRect(1663, 0, 2673, 4000));
    // Taller: the full width, equal strips top and bottom.
    EXPECT_EQ(CardPhotoCache::fillCrop(1000, 4000, 0.5), QRect(0, 1000, 1000, 2000));
    EXPECT_EQ(CardPhotoCache::fillCrop(800, 1000, 0.8), QRect(0, 0, 800, 1000));
}

TEST(CardPhotoCacheTest, AveragesBlocksInChannelOrderAndConvertsToSrgb) {
    // 2 × 2 blocks of one colour each, halved: every output pixel is its
    // block's colour, opaque, in its own channel order; with a colour space
    // it is that colour converted to sRGB.
    const std::uint8_t colours[4][3] = {{220, 10, 30}, {5, 200, 60}, {40, 70, 210}, {250, 128, 1}};
    auto pixels = std::make_shared<Rgba8Image>(4 * 2, 1 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = pixels->pixel(x, y);
            std::copy(colours[x / 2], colours[x / 2] + 3, p);
            p[3] = 255;
        }
    const auto space = IccColorTransform::fromIccProfile(test::wideGamutProfile());
    ASSERT_TRUE(space);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        CardPhotoCache cache;
        const QImage out = cache.photo(CardImage::fromRgba8(pixels, wide ? space : nullptr), 4.0, QSize(4, 1));
        ASSERT_EQ(out.size(), QSize(4, 1));
        for (int x = 0; x < 4; ++x) {
            std::uint8_t expected[4] = {colours[x][0], colours[x][1], colours[x][2], 255};
            if (wide) {
                float linear[4];
                space->toLinear(expected, linear, 1);
                srgb::encodeRow(linear, 1);
                srgb::quantizeRow8(linear, expected, 1);
            }
            EXPECT_EQ(out.pixel(x, 0), qRgb(expected[0], expected[1], expected[2])) << x;
        }
    }
}

TEST_F(CardTest, PhotoFillsItsFrameCroppedAndUnblurredAtTheEdge) {
    // A landscape photo in the scaffold's tall frame: red and green halves
    // meet in the middle (the photo's centre), blue and yellow below.
    CardInputs in;
    in.photo = test::quadrantPhoto(600, 400);
    const QImage img = CardPainter::render(scaffold(in), 0.5);
    ASSERT_EQ(img.size(), QSize(540, 675));
    // Frame x 72 … 468, y 25 … 617.5 at scale 0.5.
    EXPECT_EQ(img.pixelColor(100, 100), QColor(220, 40, 40));
    EXPECT_EQ(img.pixelColor(440, 100), QColor(40, 200, 60));
    EXPECT_EQ(img.pixelColor(100, 600), QColor(40, 60, 210));
    EXPECT_EQ(img.pixelColor(440, 600), QColor(230, 210, 40));
    // The clip is hard: the pixel just inside is photo, just outside background.
    EXPECT_EQ(img.pixelColor(72, 300), QColor(220, 40, 40));
    EXPECT_EQ(img.pixelColor(71, 300), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(467, 300), QColor(40, 200, 60));
    EXPECT_EQ(img.pixelColor(468, 300), QColor(255, 255, 255));
}

TEST_F(CardTest, ADesignPointIsAPixelAtScaleOne) {
    // The cap height of "H" in a 100-point Inter measures the same in
    // pixels at scale 1 and twice that at scale 2.
    CardTextStyle style = lineStyle(cardFont(QFont(QStringLiteral("Inter"))), Qt::black);
    style.font.setPixelSize(100);
    const CardTextBlock block = layoutCardText(QStringLiteral("H"), style, {0, 0, 300, 150});
    const QRectF ink = block.inkBounds();
    EXPECT_NEAR(ink.height(), 72.7, 2.5); // Inter's cap height is 0.727 em
    for (double scale : {1.0, 2.0}) {
        CardScene scene;
        scene.canvas = {300, 150};
        scene.nodes.push_back(CardNode::fill({0, 0, 300, 150}, Qt::white));
        scene.nodes.push_back(CardNode::text(block));
        const QImage img = CardPainter::render(scene, scale);
        int top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_NEAR(bottom - top + 1, ink.height() * scale, 1.5 * scale) << scale;
    }
}

TEST_F(CardTest, TurnedTextInkLiesInTheTurnedFrame) {
    CardScene scene;
    scene.canvas = {200, 400};
    scene.nodes.push_back(CardNode::fill({0, 0, 200, 400}, Qt::white));
    const QRectF frame = centredAt({100, 200}, {300, 30});
    scene.nodes.push_back(turnedTextNode(QStringLiteral("MADE WITH ZARID APP"), frame,
                                         lineStyle(jetBrainsMono17(), Qt::black), "turned"));
    const QImage img = CardPainter::render(scene, 1);
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
    // The turned frame covers x 85 … 115, y 50 … 350; leading text starts at the bottom.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 85);
    EXPECT_LE(ink.right(), 115);
    EXPECT_GT(ink.bottom(), 330);
    EXPECT_GT(ink.top(), 100); // about 190 points of text, running upwards from y 350
    EXPECT_GT(ink.height(), ink.width() * 4);
}

TEST_F(CardTest, CutTextStaysInItsFrame) {
    const QString long200 = QString(200, QLatin1Char('W'));
    CardTextStyle one = lineStyle(interSemiBold38(), Qt::black);
    const CardTextBlock cut = layoutCardText(long200, one, {10, 10, 367, 38});
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.lineCount, 1);
    EXPECT_LE(cut.contentSize.width(), 367);
    EXPECT_LE(cut.inkBounds().right(), 367.5);
    EXPECT_GE(cut.inkBounds().left(), -0.5);
    // Several lines: only those that fit the frame's height, the last cut.
    CardTextStyle many;
    many.font = interRegular20();
    many.mode = CardTextMode::fixedFrame;
    const QString words = QString(QStringLiteral("lorem ipsum dolor sit amet ")).repeated(40);
    const CardTextBlock box = layoutCardText(words, many, {0, 0, 200, 100});
    EXPECT_TRUE(box.truncated);
    EXPECT_GE(box.lineCount, 2);
    EXPECT_LE(box.contentSize.height(), 100);
    EXPECT_LE(box.inkBounds().bottom(), 100.5);
    EXPECT_LE(box.inkBounds().right(), 200.5);
    // Width only grows; ideal size never wraps.
    many.mode = CardTextMode::widthOnly;
    const CardTextBlock grown = layoutCardText(words, many, {0, 0, 200, 0});
    EXPECT_FALSE(grown.truncated);
    EXPECT_GT(grown.frame.height(), 500);
    many.mode = CardTextMode::idealSize;
    EXPECT_EQ(layoutCardText(QStringLiteral("a b c"), many, {0, 0, 1, 1}).lineCount, 1);
    // Shrink to a floor, then cut.
    many.mode = CardTextMode::shrinkToFit;
    many.minimumScale = 0.7;
    many.lineLimit = 1;
    const CardTextBlock shrunk = layoutCardText(QStringLiteral("Noise Reduction Extra"), many, {0, 0, 150, 27});
    EXPECT_LT(shrunk.fontScale, 1);
    EXPECT_GE(shrunk.fontScale, 0.7);
    EXPECT_LE(shrunk.contentSize.width(), 150);
    // Upper case.
    CardTextStyle upper = lineStyle(jetBrainsMono17(), Qt::black);
    upper.upperCase = true;
    EXPECT_NEAR(layoutCardText(QStringLiteral("abc"), upper, {0, 0, 300, 22}).contentSize.width(),
                cardTextWidth(QStringLiteral("ABC"), jetBrainsMono17()), 0.01);
}

TEST(Layout1Credit, PlacementRule) {
    EXPECT_DOUBLE_EQ(*Layout1::creditCentreY(367), 641);
    EXPECT_FALSE(Layout1::creditCentreY(368));
    EXPECT_DOUBLE_EQ(*Layout1::creditCentreY(100), 712);
    EXPECT_DOUBLE_EQ(*Layout1::creditCentreY(296), 712);
    EXPECT_DOUBLE_EQ(*Layout1::creditCentreY(300), 708);
}

TEST_F(CardTest, Layout1Elements) {
    CardInputs in;
    in.photo = test::quadrantPhoto(600, 400);
    in.theme = TemplateTheme::dark;
    const CardScene bare = Layout1::build(in);
    EXPECT_FALSE(bare.find("exifLine"));
    EXPECT_FALSE(bare.find("recipeName"));
    EXPECT_TRUE(bare.find("madeWithWatermark"));
    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption("Short");
    const CardScene full = Layout1::build(in);
    const CardNode* exif = full.find("exifLine");
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->textBlock.color, QColor(Qt::white));
    EXPECT_EQ(exif->rect, QRectF(144, 1275, 568, 22));
    const CardNode* credit = full.find("madeByLine");
    ASSERT_TRUE(credit);
    EXPECT_DOUBLE_EQ(full.canvasBounds(*credit).center().y(), 712);
    // The web address ends level with the photo's top (y 50) once turned.
    const CardNode* web = full.find("webWatermark");
    ASSERT_TRUE(web);
    EXPECT_EQ(full.canvasBounds(*web), QRectF(982, 50, 22, 342));
    // A name wider than its frame loses the credit.
    in.context.recipeMatch = test::caption(std::string(60, 'W'));
    EXPECT_FALSE(Layout1::build(in).find("madeByLine"));
    EXPECT_TRUE(Layout1::build(in).find("recipeName"));
    // At 540 × 675 the EXIF line's frame is centred at (214, 643).
    const QRectF atHalf = QTransform::fromScale(0.5, 0.5).mapRect(exif->rect);
    EXPECT_EQ(atHalf.center(), QPointF(214, 643));
}

TEST_F(CardTest, Layout2Blocks) {
    CardInputs in;
    in.photo = test::quadrantPhoto(400, 600);
    in.context.metadata = test::fujifilmMetadata();
    in.context.slot2Metadata = test::fujifilmMetadata();
    CardScene s = Layout2::build(in);
    EXPECT_TRUE(s.find("cameraBlock"));
    EXPECT_TRUE(s.find("exposureBlock"));
    EXPECT_FALSE(s.find("slot2Photo"));
    EXPECT_FALSE(s.find("slot2ExposureBlock")); // no slot-2 photo: its metadata is not read
    EXPECT_FALSE(s.find("recipeName"));
    in.context.slot2Image = test::quadrantPhoto(300, 300);
    s = Layout2::build(in);
    ASSERT_TRUE(s.find("slot2Photo"));
    EXPECT_EQ(s.find("slot2Photo")->rect, QRectF(547, 188, 483, 723));
    EXPECT_TRUE(s.find("slot2ExposureBlock"));
    in.context.slot2Metadata.reset();
    EXPECT_FALSE(Layout2::build(in).find("slot2ExposureBlock"));
    in.context.metadata.reset();
    s = Layout2::build(in);
    EXPECT_FALSE(s.find("cameraBlock"));
    EXPECT_FALSE(s.find("exposureBlock"));
    in.context.recipeMatch = test::caption();
    s = Layout2::build(in);
    EXPECT_EQ(s.findAll("creditLine").size(), 2u);
    EXPECT_DOUBLE_EQ(s.find("creditLine")->rect.top(), 1108);
    // Without the second photo its area shows only the background.
    in.context.slot2Image = {};
    const QImage img = CardPainter::render(Layout2::build(in), 0.5);
    EXPECT_EQ(img.pixelColor(780 / 2, 500 / 2), QColor(Qt::white));
}

TEST_F(CardTest, DispatchTable) {
    struct Case {
        TemplateID id;
        CardKind post, story;
    };
    using K = CardKind;
    using T = TemplateID;
    const std::vector<Case> cases = {
        {T::layout1, K::layout1, K::story1},   {T::layout2, K::layout2, K::story2},
        {T::layout3, K::layout3, K::story3},   {T::layout4, K::layout4, K::story4},
        {T::layout5, K::layout5, K::storyScaffold}, {T::layout7, K::layout7, K::storyScaffold},
        {T::layout10, K::layout10, K::storyScaffold}, {T::layout11, K::filmRollCollage, K::filmRollCollage},
        {T::layout12, K::cameraCollage, K::cameraCollage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardKind(c.id, TemplateSize::post), c.post) << int(c.id);
        EXPECT_EQ(cardKind(c.id, TemplateSize::story), c.story) << int(c.id);
    }
    // The story scaffold gets the photo and theme alone; the collages no theme.
    CardInputs in;
    in.photo = test::quadrantPhoto(10, 10);
    in.theme = TemplateTheme::yellow;
    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption();
    in.context.slot2Image = test::quadrantPhoto(10, 10);
    const CardInputs scaffoldIn = routedInputs(K::storyScaffold, in);
    EXPECT_EQ(scaffoldIn.theme, TemplateTheme::yellow);
    EXPECT_FALSE(scaffoldIn.context.metadata);
    EXPECT_TRUE(scaffoldIn.context.slot2Image.isNull());
    const CardInputs collage = routedInputs(K::filmRollCollage, in);
    EXPECT_TRUE(collage.context.recipeMatch);
    EXPECT_FALSE(collage.context.metadata);
    EXPECT_FALSE(routedInputs(K::layout1, in).context.slot2Image.isNull() == false);
    // Every id draws in both sizes with an empty context, at its size's canvas.
    CardInputs empty;
    empty.photo = test::quadrantPhoto(10, 10);
    for (TemplateID id : allTemplateIDs())
        for (TemplateSize size : kAllTemplateSizes) {
            const CardScene scene = buildCard(id, size, empty);
            EXPECT_EQ(scene.canvas.height(), canvasSize(size).height) << int(id);
            EXPECT_FALSE(scene.nodes.empty());
        }
}

} // namespace
} // namespace zarid
