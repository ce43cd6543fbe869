// The film-roll and camera collages in both sizes: the grid's cells, the
// watermark line, the overlays' frames, what is drawn on top of what, and
// the body picture's transparency.
#include "templates/engine/CardTestSupport.hpp"

#include "templates/engine/CardPainter.hpp"
#include "templates/engine/Collages.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "templates/engine/TemplateDispatch.hpp"
#include "ui/Theme.hpp"

namespace zarid {
namespace {

using test::CardTest;

void expectNear(const QRectF& actual, const QRectF& expected, double eps = 1e-3) {
    EXPECT_NEAR(actual.x(), expected.x(), eps);
    EXPECT_NEAR(actual.y(), expected.y(), eps);
    EXPECT_NEAR(actual.width(), expected.width(), eps);
    EXPECT_NEAR(actual.height(), expected.height(), eps);
}

// Index of the first node with this role among the scene's top-level nodes.
int order(const CardScene& s, const QString& role) {
    for (std::size_t i = 0; i < s.nodes.size(); ++i)
        if (s.nodes[i].role == role) return int(i);
    return -1;
}

TEST(CollageGeometry, CellFramesOverlapTheirLaterNeighboursByTwo) {
    struct Case {
        TemplateSize size;
        std::array<QRectF, 4> frames;
    };
    const Case cases[] = {
        {TemplateSize::post, {QRectF(0, 0, 542, 677), QRectF(540, 0, 540, 677), QRectF(0, 675, 542, 675),
                              QRectF(540, 675, 540, 675)}},
        {TemplateSize::story, {QRectF(0, 0, 542, 962), QRectF(540, 0, 540, 962), QRectF(0, 960, 542, 960),
                               QRectF(540, 960, 540, 960)}},
    };
    for (const auto& c : cases) EXPECT_EQ(Collage::cellFrames(c.size), c.frames);
}

TEST(CollageGeometry, BodyPictureFitsItsFrameWholeAndCentred) {
    struct Case {
        const char* what;
        TemplateSize size;
        int w, h;
        QRectF expected;
    };
    const Case cases[] = {
        // Wide: as wide as the frame, less high, centred at 675.
        {"post wide", TemplateSize::post, 600, 300, QRectF(540 - 214.625, 675 - 107.3125, 429.25, 214.625)},
        // Tall: as high as the frame, narrower.
        {"post tall", TemplateSize::post, 300, 600, QRectF(540 - 107.1, 675 - 214.2, 214.2, 428.4)},
        {"story square", TemplateSize::story, 800, 800, QRectF(540 - 252, 984 - 252, 504, 504)},
        {"story wide", TemplateSize::story, 1010, 500, QRectF(540 - 252.5, 984 - 125, 505, 250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(Collage::cameraBodyRect(c.size, c.w, c.h), c.expected);
    }
    EXPECT_TRUE(Collage::cameraBodyRect(TemplateSize::post, 0, 10).isEmpty());
}

TEST_F(CardTest, CollagesDrawGridWatermarksAndOverlayInOrder) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    in.theme = TemplateTheme::dark; // ignored: the collages have no theme
    for (TemplateSize size : kAllTemplateSizes) {
        SCOPED_TRACE(std::string(rawValue(size)));
        const double h = canvasSize(size).height;
        for (TemplateID id : {TemplateID::layout11, TemplateID::layout12}) {
            CardInputs bare = in;
            const CardScene s = buildCard(id, size, bare);
            EXPECT_EQ(s.canvas, QSizeF(1080, h));
            // Only the photo: it fills all four cells, nothing lies on top of the line.
            for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.find(QStringLiteral("cell%1").arg(i))->image, in.photo);
            EXPECT_FALSE(s.find("filmRoll"));
            EXPECT_FALSE(s.find("cameraBody"));
            EXPECT_FALSE(s.find("wordmark"));
            const CardNode* made = s.find("madeWithWatermark");
            const CardNode* web = s.find("webWatermark");
            ASSERT_TRUE(made && web);
            EXPECT_EQ(made->textBlock.frame, QRectF(27, h - 43, 206, 22));
            EXPECT_EQ(web->textBlock.frame, QRectF(711, h - 43, 342, 22));
            EXPECT_EQ(made->textBlock.color, Theme::white());
            EXPECT_EQ(web->textBlock.color, Theme::white());
            EXPECT_LT(order(s, "cell4"), order(s, "madeWithWatermark"));
        }

        CardInputs full = in;
        full.context.recipeMatch = test::caption();
        full.context.cameraBodyImage = test::bodyPicture(600, 400);
        full.context.slot3Image = test::quadrantPhoto(400, 600);
        const CardScene roll = buildCard(TemplateID::layout11, size, full);
        const CardScene body = buildCard(TemplateID::layout12, size, full);
        // Photo and slot 3: photo, photo, slot 3, slot 3.
        EXPECT_EQ(roll.find("cell2")->image, in.photo);
        EXPECT_EQ(roll.find("cell4")->image, full.context.slot3Image);
        // Each collage takes only its own overlay, drawn last.
        EXPECT_FALSE(roll.find("cameraBody"));
        EXPECT_FALSE(body.find("filmRoll"));
        EXPECT_EQ(order(roll, "filmRoll"), int(roll.nodes.size()) - 1);
        EXPECT_EQ(order(body, "cameraBody"), int(body.nodes.size()) - 1);

        // The film-roll card keeps its proportions and sits where it belongs.
        const QRectF rollBounds = roll.canvasBounds(*roll.find("filmRoll"));
        const bool post = size == TemplateSize::post;
        const QPointF rollCentre = post ? QPointF(540, 675) : QPointF(540, 922);
        EXPECT_NEAR(rollBounds.center().x(), rollCentre.x(), 1e-6);
        EXPECT_NEAR(rollBounds.center().y(), rollCentre.y(), 1e-6);
        EXPECT_NEAR(rollBounds.width(), post ? 368.179 : 433.152, 0.01);
        EXPECT_NEAR(rollBounds.height(), post ? 289.843 : 340.992, 0.01);
        EXPECT_NEAR(rollBounds.width() / rollBounds.height(), TemplateBlocks::kFilmRollWidth / 270, 1e-9);
        // Neither overlay reaches the watermark line.
        EXPECT_LT(rollBounds.bottom(), h - 43);
        const QRectF bodyBounds = body.canvasBounds(*body.find("cameraBody"));
        EXPECT_LT(bodyBounds.bottom(), h - 43);
        expectNear(bodyBounds, Collage::cameraBodyRect(size, 600, 400));
    }
}

TEST_F(CardTest, CameraBodyKeepsItsTransparencyOverThePhotos) {
    CardInputs in;
    // A plain blue photo, so what shows through the picture is known.
    QImage blue(300, 300, QImage::Format_RGB32);
    blue.fill(QColor(20, 40, 200));
    in.photo = CardImage::fromQImage(blue);
    in.context.cameraBodyImage = test::bodyPicture(600, 400);
    const QImage card = CardPainter::render(buildCard(TemplateID::layout12, TemplateSize::post, in), 0.5);
    const QRectF r = Collage::cameraBodyRect(TemplateSize::post, 600, 400);
    const auto at = [&](double fx, double fy) {
        return card.pixelColor(int((r.left() + r.width() * fx) * 0.5), int((r.top() + r.height() * fy) * 0.5));
    };
    // The transparent surround shows the photo; the body is dark, its lens grey, its mark red.
    EXPECT_EQ(at(0.05, 0.5), QColor(20, 40, 200));
    EXPECT_EQ(at(0.5, 0.1), QColor(20, 40, 200));
    EXPECT_LT(at(0.3, 0.7).blue(), 60);
    EXPECT_NEAR(at(0.5, 0.5).red(), 150, 3);
    EXPECT_GT(at(0.15, 0.25).red(), 200);
    // The same card before the picture arrives shows only the photo there.
    in.context.cameraBodyImage = {};
    const QImage without = CardPainter::render(buildCard(TemplateID::layout12, TemplateSize::post, in), 0.5);
    EXPECT_EQ(without.pixelColor(270, 337), QColor(20, 40, 200));
}

TEST_F(CardTest, CollagePhotosFillTheirCellsWithoutLetterbox) {
    CardInputs in;
    // Landscape in a 540 × 675 cell loses its sides; a very tall one loses top and bottom.
    in.photo = test::quadrantPhoto(1200, 400);
    in.context.slot2Image = test::quadrantPhoto(200, 1200);
    const QImage card = CardPainter::render(buildCard(TemplateID::layout11, TemplateSize::post, in), 0.5);
    // Cell 1 (0,0)-(271,338): the quadrant photo's centre meets the corner colours at its middle.
    EXPECT_EQ(card.pixelColor(2, 2), QColor(220, 40, 40));
    EXPECT_EQ(card.pixelColor(265, 330), QColor(230, 210, 40));
    // Cell 2 from x 270: no white or black bands at its top or bottom.
    EXPECT_EQ(card.pixelColor(275, 2), QColor(220, 40, 40));
    EXPECT_EQ(card.pixelColor(535, 330), QColor(230, 210, 40));
}

} // namespace
} // namespace zarid
