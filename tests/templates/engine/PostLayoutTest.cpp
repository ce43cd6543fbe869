// Post layouts 3 to 6 and 10: which elements each draws for which inputs,
// where they sit, and how long texts are cut or grow.
#include "templates/engine/CardTestSupport.hpp"

#include "templates/engine/CardPainter.hpp"
#include "templates/engine/Layout3.hpp"
#include "templates/engine/Layout4.hpp"
#include "templates/engine/Layout5.hpp"
#include "templates/engine/Layout6.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "templates/engine/TemplateDispatch.hpp"

namespace zarid {
namespace {

using test::CardTest;

// Tolerance for coordinates that come from sums of decimals, such as 796.63 + 2. Frames made of
// whole numbers are compared exactly instead.
constexpr double kEps = 1e-6;

using test::nearRect;

// Looser than kEps: each axis may be off by just under a thousandth of a canvas unit.
bool nearPoint(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3; }

// The ink of every text node with this role lies inside the node's frame.
void expectInkInsideFrame(const CardScene& scene, const QString& role) {
    // A scene without the role gives an empty list and so checks nothing. Callers can pass a role
    // that a card may not draw, but must assert its presence themselves where that matters.
    for (const CardNode* n : scene.findAll(role)) {
        // The ink is measured from the text block's own corner, so it is moved by the frame's
        // corner before the two can be compared.
        const QRectF ink = n->textBlock.inkBounds().translated(n->textBlock.frame.topLeft());
        // One unit of slack on each side lets a glyph reach slightly over its frame. Anything
        // beyond that counts as text running out of its box.
        EXPECT_TRUE(n->textBlock.frame.adjusted(-1, -1, 1, 1).contains(ink))
            << role.toStdString() << " ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }
}

// One set of inputs is filled step by step and the card rebuilt after the changes, so each
// optional element is seen both absent and present.
TEST_F(CardTest, Layout3Elements) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    CardScene s = Layout3::build(in);
    EXPECT_EQ(s.find("photo")->rect, QRectF(137, 50, 806, 539));
    EXPECT_FALSE(s.find("exifLine"));
    EXPECT_FALSE(s.find("slot2Photo"));
    EXPECT_FALSE(s.find("recipeName"));
    EXPECT_TRUE(s.find("madeWithWatermark"));
    // canvasBounds gives the extent on the canvas after the node's rotation. The wordmark is 485
    // long and 67 high when it lies flat on the story scaffold, so 67 × 485 means it stands
    // upright here.
    EXPECT_EQ(s.canvasBounds(*s.find("wordmark")), QRectF(0, 815, 67, 485));

    // The second photo's caption needs the second photo.
    in.context.slot2Metadata = test::fujifilmMetadata();
    // Metadata is set but the image is still missing, so the caption must stay away.
    EXPECT_FALSE(Layout3::build(in).find("slot2ExifLine"));
    in.context.slot2Image = test::quadrantPhoto(400, 600);
    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption();
    s = Layout3::build(in);
    // Same left edge and width as the first photo. That one ends at 50 + 539 = 589, which leaves a
    // gap of 16 before 605.
    EXPECT_EQ(s.find("slot2Photo")->rect, QRectF(137, 605, 806, 538));
    // The 568 × 22 line is turned upright into the margin left of the photos, ending at x 92 while
    // they start at 137.
    EXPECT_EQ(s.canvasBounds(*s.find("exifLine")), QRectF(70, 4, 22, 568));
    // The second caption goes into the right margin and ends level with its photo: 575 + 568 and
    // 605 + 538 are both 1143.
    EXPECT_EQ(s.canvasBounds(*s.find("slot2ExifLine")), QRectF(987, 575, 22, 568));
    EXPECT_EQ(s.find("recipeName")->rect, QRectF(137, 1177, 367, 38));
    // The credit's lines, the web address and the photos end at x 943.
    const auto credit = s.findAll("creditLine");
    ASSERT_EQ(credit.size(), 2u);
    EXPECT_DOUBLE_EQ(credit[0]->rect.top(), 1189);
    for (const CardNode* line : credit) {
        EXPECT_DOUBLE_EQ(line->rect.right(), 943);
        // The frame's right edge alone would not show the alignment, since left-aligned text could
        // sit in the same frame. The ink has to reach the edge too, within 3 units.
        const QRectF ink = line->textBlock.inkBounds().translated(line->rect.topLeft());
        EXPECT_NEAR(ink.right(), 943, 3);
    }
    EXPECT_DOUBLE_EQ(s.find("webWatermark")->rect.right(), 943);
    // The reverse of the earlier check: the image stays and the metadata goes. The caption needs
    // both.
    in.context.slot2Metadata.reset();
    EXPECT_FALSE(Layout3::build(in).find("slot2ExifLine"));
}

TEST_F(CardTest, Layout4GridAndFilmRoll) {
    CardInputs in;
    // The photo is square and the slot 3 image is not, so a cell holding the wrong picture can be
    // told apart.
    in.photo = test::quadrantPhoto(500, 500);
    in.theme = TemplateTheme::dark;
    in.context.slot3Image = test::quadrantPhoto(600, 400);
    CardScene s = Layout4::build(in);
    const char* cells[] = {"cell1", "cell2", "cell3", "cell4"};
    // The upper two entries repeat the main photo, the other two the slot 3 image. With no other
    // slot set, these two pictures fill all four cells.
    const CardImage expected[] = {in.photo, in.photo, in.context.slot3Image, in.context.slot3Image};
    for (int i = 0; i < 4; ++i) {
        const CardNode* c = s.find(cells[i]);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->image, expected[i]) << cells[i];
        EXPECT_EQ(c->rect, QRectF(Layout4::kCells[i][0], Layout4::kCells[i][1], Layout4::kCells[i][2],
                                  Layout4::kCells[i][3]));
    }
    EXPECT_FALSE(s.find("filmRoll"));
    // The address is 342 × 22 when flat, so here it runs upright along the right margin. The
    // made-with text below shares its x and width.
    EXPECT_EQ(s.canvasBounds(*s.find("webWatermark")), QRectF(1020, 50, 22, 342));
    EXPECT_EQ(s.canvasBounds(*s.find("madeWithWatermark")), QRectF(1020, 1094, 22, 206));
    EXPECT_EQ(s.find("webWatermarkText")->textBlock.color, QColor(Qt::white));
    // Metadata changes nothing on this card.
    in.context.metadata = test::fujifilmMetadata();
    // Comparing the node count is enough to catch an added or dropped element, though not a
    // changed one.
    EXPECT_EQ(Layout4::build(in).nodes.size(), s.nodes.size());
    // The recipe match, not the metadata, brings the film roll onto the card.
    in.context.recipeMatch = test::caption();
    s = Layout4::build(in);
    ASSERT_TRUE(s.find("filmRoll"));
    // The strip at its natural size of 342.973 × 270. Its centre lies near (543, 641), and other
    // cards scale these same two lengths down.
    EXPECT_TRUE(nearRect(s.canvasBounds(*s.find("filmRoll")), {371.51, 506, 342.973, 270}));
    EXPECT_EQ(s.nodes.back().role, "filmRoll"); // over everything
}

// The settings box hangs from a fixed bottom edge and grows upwards, and the photo above it gives
// up the height. The three builds use no box, a medium box and the tallest one.
TEST_F(CardTest, Layout5BoxAndPhoto) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    CardScene s = Layout5::build(in);
    // Without a box the photo takes the full height, down to 142 + 1111 = 1253.
    EXPECT_EQ(s.find("photo")->rect, QRectF(51, 142, 979, 1111));
    EXPECT_FALSE(s.find("settingsBox"));
    EXPECT_FALSE(s.find("detailsColumn"));

    in.context.metadata = test::fujifilmMetadata();
    in.context.recipeMatch = test::caption();
    in.theme = TemplateTheme::dark;
    s = Layout5::build(in);
    const CardNode* box = s.find("settingsBox");
    ASSERT_TRUE(box);
    // The bottom edge is 796.63 + 454.37 = 1251, so a taller box has a smaller top.
    EXPECT_TRUE(nearRect(box->rect, {50, 796.63, 980, 454.37}));
    EXPECT_EQ(box->color, QColor(Qt::white));
    // The photo runs 2 units under the top of the box, so no strip of background can show between
    // them.
    EXPECT_NEAR(s.find("photo")->rect.bottom(), 796.63 + 2, kEps);
    const auto columns = s.findAll("detailsColumn");
    ASSERT_EQ(columns.size(), 2u);
    // The first column starts 44 in from the box's left edge at 50 and 41 below its top.
    EXPECT_TRUE(nearPoint(s.canvasBounds(*columns[0]).topLeft(), {94, 796.63 + 41}));
    EXPECT_NEAR(s.canvasBounds(*columns[1]).left(), 566, kEps);
    EXPECT_EQ(s.find("recipeName")->rect, QRectF(47, 40, 367, 38));
    EXPECT_EQ(s.find("madeByLine")->rect, QRectF(50, 92, 633, 22));
    // Right-aligned with the box: 688 + 342 = 1030 = 50 + 980.
    EXPECT_EQ(s.find("webWatermark")->rect, QRectF(688, 1283, 342, 22));

    // The tallest Ricoh box shortens the photo to 509.95.
    in.context.metadata = test::ricohFullMetadata();
    in.theme = TemplateTheme::yellow;
    s = Layout5::build(in);
    // With the top still at 142 the photo ends at 651.95. The overlap of 2 puts the box top at
    // 649.95, so the box is 601.05 high.
    EXPECT_NEAR(s.find("photo")->rect.height(), 509.95, kEps);
    EXPECT_EQ(s.find("settingsBox")->color, QColor(Qt::black));
}

// Here the settings stand in one tall column beside the panel. The description under the panel is
// the one text that may run on freely.
TEST_F(CardTest, Layout6ColumnPanelAndDescription) {
    CardInputs in;
    in.photo = test::quadrantPhoto(400, 600);
    CardScene s = Layout6::build(in);
    EXPECT_FALSE(s.find("settingsBox"));
    EXPECT_TRUE(s.find("panel")); // drawn empty without a match
    EXPECT_FALSE(s.find("filmRoll"));
    EXPECT_FALSE(s.find("descriptionCaption"));

    in.context.metadata = test::ricohFullMetadata();
    TemplateRecipeMatch match = test::caption();
    // The description is present but holds only white space. The caption depends on its presence,
    // the text itself on there being something to print.
    match.description = std::string(" \n\t ");
    in.context.recipeMatch = match;
    s = Layout6::build(in);
    // The box ends at 232 + 1019 = 1251, the same bottom edge as the box of Layout 5.
    EXPECT_EQ(s.find("settingsBox")->rect, QRectF(50, 232, 490, 1019));
    // All three Ricoh sections in one column, 21 rows.
    EXPECT_EQ(s.findAll("detailsHeading").size(), 3u);
    EXPECT_EQ(s.findAll("detailsLabel").size(), 21u);
    // Inset by 44 on both axes: 50 + 44 and 232 + 44.
    EXPECT_TRUE(nearPoint(s.canvasBounds(*s.find("detailsColumn")).topLeft(), {94, 276}));
    EXPECT_TRUE(s.find("descriptionCaption"));
    EXPECT_FALSE(s.find("description")); // only white space
    // The width is written as a number and the height through the constant, so a changed scale
    // fails on the width. 196 of 342.973 is a scale of about 0.571.
    EXPECT_TRUE(nearRect(s.canvasBounds(*s.find("filmRoll")), {589, 836, 196, 270 * Layout6::kFilmRollScale}));

    // A long description grows down past the panel; nothing cuts it.
    match.description = QString("word ").repeated(400).toStdString(); // 2,000 characters
    in.context.recipeMatch = match;
    s = Layout6::build(in);
    const CardNode* description = s.find("description");
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->textBlock.truncated);
    // 1251 is where the settings box ends, so the text really does pass the bottom line of the
    // other content.
    EXPECT_GT(description->rect.bottom(), 1251);
    // The text hangs from the caption at a fixed distance, so a caption that moves takes the
    // description along.
    EXPECT_NEAR(description->rect.top(), s.find("descriptionCaption")->rect.bottom() + 16.67, kEps);
    EXPECT_EQ(description->textBlock.color, QColor(0x88, 0x88, 0x88));

    // Fujifilm in the dark theme: white box, light panel, dark caption.
    in.context.metadata = test::fujifilmMetadata();
    in.theme = TemplateTheme::dark;
    s = Layout6::build(in);
    // 14 rows against Ricoh's 21: the column follows the metadata's own set of settings.
    EXPECT_EQ(s.findAll("detailsLabel").size(), 14u);
    EXPECT_EQ(s.find("settingsBox")->color, QColor(Qt::white));
    EXPECT_EQ(s.find("panel")->color, QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(s.find("descriptionCaption")->textBlock.color, QColor(0x2F, 0x2F, 0x2F));
}

// Names and made-by lines in the fixed one-line frames of their cards are
// bounded by those frames: one line, cut at the end. Only the texts whose
// frames grow with their content wrap: the film roll's name and made-by line
// and the two-line credit blocks.
TEST_F(CardTest, LongNamesAndAuthorsAreCutInFixedFramesAndWrapWhereFramesGrow) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    in.context.metadata = test::fujifilmMetadata();
    // 200 letters without a space leave no place to break a line, so a fixed frame can only cut
    // them. The name uses wide letters, the author narrower ones.
    TemplateRecipeMatch match{std::string(200, 'N'), std::string(200, 'a'), "FUJIFILM", std::nullopt};
    in.context.recipeMatch = match;
    for (TemplateID id : {TemplateID::layout3, TemplateID::layout5, TemplateID::layout6, TemplateID::layout7,
                          TemplateID::layout8, TemplateID::layout9}) {
        // Names the layout in the message of a failure, since the same checks run for six cards.
        SCOPED_TRACE(int(id));
        const CardScene s = buildCard(id, TemplateSize::post, in);
        ASSERT_TRUE(s.find("recipeName"));
        EXPECT_TRUE(s.find("recipeName")->textBlock.truncated);
        EXPECT_EQ(s.find("recipeName")->textBlock.lineCount, 1);
        expectInkInsideFrame(s, "recipeName");
        // A card without this role skips the line checks. The ink check after the block is then
        // empty as well.
        if (const CardNode* madeBy = s.find("madeByLine")) {
            EXPECT_TRUE(madeBy->textBlock.truncated);
            EXPECT_EQ(madeBy->textBlock.lineCount, 1);
        }
        expectInkInsideFrame(s, "madeByLine");
    }

    // Words that wrap: the film roll (Layout 4) and the credits (Layouts 2, 3).
    match = {"Golden Hour Kodachrome Sixty Four", "maria fernanda de los santos", "FUJIFILM", std::nullopt};
    in.context.recipeMatch = match;
    const CardScene roll = buildCard(TemplateID::layout4, TemplateSize::post, in);
    for (const char* role : {"filmRollName", "filmRollMadeBy"}) {
        const CardNode* n = roll.find(role);
        ASSERT_TRUE(n) << role;
        EXPECT_GE(n->textBlock.lineCount, 2) << role;
        EXPECT_FALSE(n->textBlock.truncated) << role;
    }
    // 506 is the top of the strip on this card. The name stays centred at 131.14 below it, so a
    // second line grows the text up and down alike.
    EXPECT_NEAR(roll.canvasBounds(*roll.find("filmRollName")).center().y(), 506 + 131.14, 1e-3);
    // A longer author than before, so that the credit's 268-wide column needs a second line.
    match.author = "maria fernanda de los santos y rodriguez";
    in.context.recipeMatch = match;
    for (TemplateID id : {TemplateID::layout2, TemplateID::layout3}) {
        SCOPED_TRACE(int(id));
        const CardScene s = buildCard(id, TemplateSize::post, in);
        const auto lines = s.findAll("creditLine");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1]->textBlock.lineCount, 2) << "the author wraps within 268";
        EXPECT_FALSE(lines[1]->textBlock.truncated);
        EXPECT_LE(lines[1]->rect.width(), 268 + kEps);
        // The author's block starts exactly where the line above ends, so wrapping cannot make the
        // two overlap.
        EXPECT_NEAR(lines[1]->rect.top(), lines[0]->rect.bottom(), kEps);
    }
}

// The card is compared as pixels with the bare scaffold, once per theme. Metadata and a recipe
// match must leave no trace in the picture.
TEST_F(CardTest, Layout10IsTheScaffoldWhateverItCarries) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    for (TemplateTheme theme : {TemplateTheme::white, TemplateTheme::dark, TemplateTheme::yellow}) {
        in.theme = theme;
        // The last pass left metadata and a match behind. Without the reset the reference picture
        // would be built from them too.
        in.context = {};
        // A quarter of the size keeps the six renders small. QImage compares by content, so one
        // differing pixel is enough to fail.
        const QImage plain = CardPainter::render(TemplateBlocks::scaffold(in), 0.25);
        in.context.metadata = test::fujifilmMetadata();
        in.context.recipeMatch = test::caption();
        EXPECT_EQ(CardPainter::render(buildCard(TemplateID::layout10, TemplateSize::post, in), 0.25), plain);
    }
}

} // namespace
} // namespace zarid
