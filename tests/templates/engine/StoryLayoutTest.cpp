// The story scaffold and Stories 1 to 4: elements per input, placement, the
// settings panels that move the photo or the watermarks, and texts cut in
// their boxes.
#include "templates/engine/CardTestSupport.hpp"

#include "templates/engine/Story1.hpp"
#include "templates/engine/Story3.hpp"
#include "templates/engine/Story4.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid {
namespace {

using test::CardTest;

using test::nearRect;

// Adds the frame's corner only and ignores any rotation, so it fits texts that lie flat. Turned
// nodes are measured with canvasBounds.
QRectF inkOnCanvas(const CardNode& n) { return n.textBlock.inkBounds().translated(n.textBlock.frame.topLeft()); }

// The name and author have no spaces and can only be cut. The 2,000-character description wraps
// first and is cut when its box is full.
TemplateRecipeMatch longCaption() {
    return {std::string(200, 'N'), std::string(200, 'a'), "FUJIFILM", QString("word ").repeated(400).toStdString()};
}

TEST_F(CardTest, StoryScaffoldTakesPhotoAndThemeOnly) {
    CardInputs in;
    in.photo = test::quadrantPhoto(600, 400);
    in.theme = TemplateTheme::white;
    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption();
    // These six ids all give the same plain story card.
    for (TemplateID id : {TemplateID::layout5, TemplateID::layout6, TemplateID::layout7, TemplateID::layout8,
                          TemplateID::layout9, TemplateID::layout10}) {
        const CardScene s = buildCard(id, TemplateSize::story, in);
        EXPECT_EQ(s.canvas, QSizeF(1080, 1920));
        // The metadata and the match are set, yet no fourth node may appear.
        ASSERT_EQ(s.nodes.size(), 3u) << int(id);
        // Even margins on a 1080 × 1920 canvas: 48 left and right, 224 above and below.
        EXPECT_EQ(s.find("photo")->rect, QRectF(48, 224, 984, 1472));
        EXPECT_EQ(s.canvasBounds(*s.find("wordmark")), QRectF(540, 0, 485, 67));
        EXPECT_EQ(s.find("wordmark")->color, QColor(0xEE, 0xEE, 0xEE));
    }
}

// The two stories share their texts and differ in the photo's frame, so the same inputs are built
// with both.
TEST_F(CardTest, Stories1And2Placement) {
    CardInputs in;
    in.photo = test::quadrantPhoto(600, 400);
    in.theme = TemplateTheme::dark;
    CardScene s = Story1::build(in);
    EXPECT_FALSE(s.find("exifLine"));
    EXPECT_FALSE(s.find("recipeName"));
    EXPECT_TRUE(s.find("webWatermark"));
    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption();
    s = Story1::build(in);
    EXPECT_EQ(s.find("photo")->rect, QRectF(48, 224, 984, 1472));
    // The line lies flat here, 38 below the photo's bottom edge at 224 + 1472 = 1696.
    EXPECT_EQ(s.find("exifLine")->rect, QRectF(48, 1734, 568, 22));
    EXPECT_EQ(s.find("recipeName")->rect, QRectF(48, 117, 367, 38));
    EXPECT_EQ(s.find("madeByLine")->rect, QRectF(48, 171, 414, 22));
    EXPECT_EQ(s.find("exifLine")->textBlock.color, QColor(Qt::white));
    // The web address ends at x 181; its frame starts off the canvas.
    const CardNode* web = s.find("webWatermark");
    // -161 + 342 = 181. The text is aligned to the right end of its frame, so the frame's empty
    // part hangs off the canvas.
    EXPECT_EQ(web->rect, QRectF(-161, 1848, 342, 22));
    EXPECT_NEAR(inkOnCanvas(*web).right(), 181, 3);
    // Both lines of the made-with block, right-aligned at 1032.
    const CardNode* madeWith = s.find("madeWithWatermark");
    EXPECT_EQ(madeWith->textBlock.lineCount, 2);
    EXPECT_FALSE(madeWith->textBlock.truncated);
    // The block is centred on y 1848, the top of the address's frame, so its height does not shift
    // its middle.
    EXPECT_NEAR(madeWith->rect.center().y(), 1848, 1e-9);
    EXPECT_NEAR(inkOnCanvas(*madeWith).right(), 1032, 3);

    s = Story2::build(in);
    // The photo ends at 631 + 659 = 1290 and the line follows 40 below. Name and made-by line keep
    // the distance of 54 they have in Story 1.
    EXPECT_EQ(s.find("photo")->rect, QRectF(47, 631, 985, 659));
    EXPECT_EQ(s.find("exifLine")->rect, QRectF(48, 1330, 568, 22));
    EXPECT_EQ(s.find("recipeName")->rect, QRectF(48, 515, 367, 38));
    EXPECT_EQ(s.find("madeByLine")->rect, QRectF(48, 569, 414, 22));
}

// The panel stands on a fixed bottom edge at 1740. The photo shrinks to make room, and the film
// roll moves with the photo's bottom edge.
TEST_F(CardTest, Story3PhotoGivesWayToTheSettingsPanel) {
    CardInputs in;
    in.photo = test::quadrantPhoto(600, 400);
    in.context.recipeMatch = test::caption();
    CardScene s = Story3::build(in);
    // Without a panel the photo ends at 224 + 1518 = 1742, which is 2 past the line where a panel
    // would end.
    EXPECT_EQ(s.find("photo")->rect, QRectF(50, 224, 711, 1518));
    EXPECT_FALSE(s.find("settingsPanel"));
    EXPECT_TRUE(nearRect(s.canvasBounds(*s.find("filmRoll")), {707, 1464, 342.973 * Story3::kFilmRollScale,
                                                            270 * Story3::kFilmRollScale}));

    in.context.metadata = test::fujifilmMetadata();
    s = Story3::build(in);
    EXPECT_TRUE(nearRect(s.find("settingsPanel")->rect, {50, 1290.63, 980, 449.37}));
    // The photo's bottom is now 1292.63, 2 below the panel's top at 1290.63, so the two overlap
    // without a gap.
    EXPECT_TRUE(nearRect(s.find("photo")->rect, {50, 224, 711, 1068.63}));
    // The roll's top stays 278 above the photo's bottom: 1742 - 278 = 1464 before, 1292.63 - 278 =
    // 1014.63 now.
    EXPECT_NEAR(s.canvasBounds(*s.find("filmRoll")).topLeft().y(), 1014.63, 1e-6);
    // A plain number here, because the check above uses kFilmRollScale on the expected side and
    // would follow any change of it.
    EXPECT_NEAR(s.canvasBounds(*s.find("filmRoll")).width(), 253.704, 1e-3);
    // The columns, 44 in and 87 apart, centred in the panel.
    const auto columns = s.findAll("detailsColumn");
    ASSERT_EQ(columns.size(), 2u);
    const QRectF left = s.canvasBounds(*columns[0]), right = s.canvasBounds(*columns[1]);
    EXPECT_NEAR(left.left(), 94, 1e-9);
    EXPECT_NEAR(right.left(), 566, 1e-9);
    // The space above the columns equals the space below the taller one. The columns may differ in
    // height, hence the maximum.
    EXPECT_NEAR(left.top() - 1290.63, 1740 - std::max(left.bottom(), right.bottom()), 1e-6);

    // A long description is cut inside 173 × 217, its last line on the
    // bottom edge; the 128-wide caption wraps; long name and author are cut.
    in.context.recipeMatch = longCaption();
    s = Story3::build(in);
    const CardNode* description = s.find("description");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->rect, QRectF(806, 317, 173, 217));
    EXPECT_TRUE(description->textBlock.truncated);
    EXPECT_TRUE(description->rect.adjusted(-1, -1, 1, 1).contains(inkOnCanvas(*description)));
    // The box ends at 317 + 217 = 534. Ink within 12 of that edge shows that the text fills the
    // box before it is cut.
    EXPECT_GT(inkOnCanvas(*description).bottom(), 534 - 12);
    EXPECT_GE(s.find("descriptionCaption")->textBlock.lineCount, 2);
    for (const char* role : {"recipeName", "madeByLine"}) {
        const CardNode* n = s.find(role);
        EXPECT_TRUE(n->textBlock.truncated) << role;
        EXPECT_TRUE(n->rect.adjusted(-1, -1, 1, 1).contains(inkOnCanvas(*n))) << role;
    }
    // Only white space: the caption shows alone.
    TemplateRecipeMatch blank = test::caption();
    blank.description = std::string("  \n ");
    in.context.recipeMatch = blank;
    s = Story3::build(in);
    EXPECT_TRUE(s.find("descriptionCaption"));
    EXPECT_FALSE(s.find("description"));
}

// The watermarks rest at 1715 and move down only when the panel's bottom plus 40 passes that line.
// No panel, a short one and a tall one are tried.
TEST_F(CardTest, Story4WatermarksFollowATallPanel) {
    CardInputs in;
    in.photo = test::quadrantPhoto(400, 600);
    CardScene s = Story4::build(in);
    EXPECT_EQ(s.find("photo")->rect, QRectF(51, 301, 979, 657));
    // Photo, band and panel overlap by 2 each: the photo ends at 958 over a band from 956, and the
    // band ends at 1221 over a panel from 1219.
    EXPECT_EQ(s.find("band")->rect, QRectF(51, 956, 979, 265));
    EXPECT_FALSE(s.find("settingsPanel"));
    EXPECT_DOUBLE_EQ(s.find("webWatermark")->rect.top(), 1715);

    in.context.metadata = test::fujifilmMetadata();
    s = Story4::build(in);
    EXPECT_TRUE(nearRect(s.find("settingsPanel")->rect, {50, 1219, 980, 449.37}));
    // This panel ends at 1219 + 449.37 = 1668.37. Adding 40 gives 1708.37, still above 1715, so
    // the watermarks stay.
    EXPECT_DOUBLE_EQ(s.find("madeWithWatermark")->rect.top(), 1715);

    in.context.metadata = test::ricohFullMetadata();
    in.context.recipeMatch = longCaption();
    s = Story4::build(in);
    // 500.05 of columns and 96 of padding make a panel that ends at 1815.05. With 40 more the
    // watermarks land at 1855.05, below their resting line.
    EXPECT_NEAR(s.find("webWatermark")->rect.top(), 1219 + 500.05 + 96 + 40, 1e-6);
    // The strip stands upright on the band's left, centred at (220.737, 1036.852).
    const QRectF strip = s.canvasBounds(*s.find("turnedFilmRoll"));
    EXPECT_NEAR(strip.center().x(), 220.737, 1e-3);
    EXPECT_NEAR(strip.center().y(), 1036.852, 1e-3);
    // The sides are swapped by the quarter turn: the strip's scaled length of 253.704 is now the
    // height.
    EXPECT_NEAR(strip.width(), 199.72, 0.01);
    EXPECT_NEAR(strip.height(), 253.704, 0.01);
    // The description starts top-left in 393 × 160 and is cut there.
    const CardNode* description = s.find("description");
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->textBlock.truncated);
    EXPECT_TRUE(description->rect.adjusted(-1, -1, 1, 1).contains(inkOnCanvas(*description)));
    // The ink begins within 8 of the box's top at 1045, so a text that is too long still shows its
    // beginning.
    EXPECT_LT(inkOnCanvas(*description).top(), 1045 + 8);
    EXPECT_EQ(s.find("band")->color, QColor(Qt::black));
}

} // namespace
} // namespace zarid
