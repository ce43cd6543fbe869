// The full-settings cards (layouts 7, 8, 9) and their grid: how rows are
// measured and stacked, how labels give way, the chips by theme, the symbol
// and asset icons, and where each card puts its photos, panel and grid.
#include "templates/engine/CardTestSupport.hpp"

#include <QPainter>

#include "templates/engine/CardPainter.hpp"
#include "templates/engine/FullSettingsGridView.hpp"
#include "templates/engine/FullSettingsLayouts.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "templates/engine/TemplateDispatch.hpp"
#include "ui/Theme.hpp"

namespace zarid {
namespace {

using test::CardTest;
namespace V = FullSettingsGridView;

using test::nearRect;

// A tile for the tests below. symbol picks which of the two icon forms it carries, a system symbol
// or an image asset; the two are drawn at different sizes, which the icon test checks.
FullSettingsTile tile(std::string label, std::string value, bool symbol = false) {
    return {symbol ? TemplateDetailsIcon::system("circle.dashed") : TemplateDetailsIcon::asset("zicon-film"),
            std::move(label), std::move(value)};
}

// A scene holding one node at the canvas origin, so canvasBounds works.
CardScene sceneOf(CardNode node) {
    // The canvas has the size of a post card. The node becomes nodes[0], and the tests read the
    // measured size of a row or area back from there.
    CardScene s;
    s.canvas = {1080, 1350};
    s.nodes.push_back(std::move(node));
    return s;
}

// Height of one line in the chips' font, measured by the same helpers as the expected widths, so
// the chip height below need not be a fixed number.
double chipFontLineHeight() { return cardLineHeight(cardFont(Theme::jetBrainsMono16point67()), false); }

// Expected sizes are measured from the fonts at run time and only paddings and gaps are written as
// numbers, so the test checks the arrangement and not one font's metrics.
TEST_F(CardTest, FullSettingsRowMeasuresHeadersChipsAndSpacing) {
    const FullSettingsRow r{{FullSettingsGroupHeader{"/  TONE →"}, tile("Color", "Classic Chrome"), tile("Shadow", "-2")}};
    const CardScene s = sceneOf(V::row(r, TemplateTheme::white));
    const CardNode* header = s.find("groupHeader");
    const auto tiles = s.findAll("settingsTile");
    const auto chips = s.findAll("valueChip");
    const auto labels = s.findAll("settingsLabel");
    // These assertions stop the test before the lines below follow the pointer or index the lists.
    ASSERT_TRUE(header);
    ASSERT_EQ(tiles.size(), 2u);
    ASSERT_EQ(chips.size(), 2u);
    // Header and chips at their natural sizes; the chip pads its text.
    const QFont mono17 = TemplateBlocks::jetBrainsMono17();
    EXPECT_NEAR(header->rect.width(), cardTextWidth("/  TONE →", mono17), 1e-6);
    const QFont chipFont = cardFont(Theme::jetBrainsMono16point67());
    // The chip shows its value in capitals, so the width is measured on "CLASSIC CHROME" and not
    // on the text handed to tile(). The padding of 8.333 counts on both sides: a text 100 wide
    // makes a chip 116.666 wide.
    EXPECT_NEAR(chips[0]->rect.width(), cardTextWidth("CLASSIC CHROME", chipFont) + 2 * 8.333, 1e-6);
    EXPECT_NEAR(chips[0]->rect.height(), chipFontLineHeight() + 2 * 3.333, 1e-6);
    EXPECT_EQ(s.findAll("valueChipText")[0]->textBlock.truncated, false);
    // Labels at full size; elements 20 apart, a tile's parts 5 apart.
    for (const CardNode* l : labels) {
        EXPECT_EQ(l->textBlock.fontScale, 1);
        EXPECT_FALSE(l->textBlock.truncated);
    }
    // A node's rect is relative to its parent, so gaps between nodes of different parents can only
    // be measured after canvasBounds has brought them to canvas coordinates.
    const QRectF h = s.canvasBounds(*header), t0 = s.canvasBounds(*tiles[0]), t1 = s.canvasBounds(*tiles[1]);
    EXPECT_NEAR(t0.left() - h.right(), 20, 1e-6);
    EXPECT_NEAR(t1.left() - t0.right(), 20, 1e-6);
    // Index 0 in each of these lists is the part belonging to the first tile, so icon, label and
    // chip are neighbours.
    const QRectF icon = s.canvasBounds(*s.findAll("settingsIconBox")[0]);
    const QRectF label = s.canvasBounds(*labels[0]);
    const QRectF chip = s.canvasBounds(*chips[0]);
    EXPECT_NEAR(icon.width(), 26.667, 1e-6);
    EXPECT_NEAR(label.left() - icon.right(), 5, 1e-6);
    EXPECT_NEAR(label.width(), cardTextWidth("Color", TemplateBlocks::interRegular20()), 1e-6);
    EXPECT_NEAR(chip.left() - label.right(), 5, 1e-6);
    // Everything centred on the row, whose height is the tallest element's.
    const QRectF row = s.nodes[0].rect;
    // The row starts at x = 0, so its width equals the right edge of its last tile: no gap follows
    // the last element.
    EXPECT_NEAR(row.width(), t1.right(), 1e-6);
    for (const QRectF& e : {h, t0, t1, icon, label, chip}) EXPECT_NEAR(e.center().y(), row.center().y(), 1e-6);
    EXPECT_NEAR(row.height(), std::max({26.667, chip.height(), label.height(), h.height()}), 1e-6);
}

// The chips are served first and the labels share what is left: they shrink down to 0.7 of their
// size, and only then are they cut.
TEST_F(CardTest, FullSettingsLabelsShrinkThenCutWhileChipsKeepTheirWidth) {
    // Each row's chips take a set share of 912; the labels have the rest.
    struct Case {
        // The chip font is monospaced, so the number of characters alone sets how much room the
        // values take: two chips of 26 leave enough for smaller labels, two of 31 do not.
        const char* name;
        FullSettingsRow row;
        // cuts implies shrinks, since a label is cut only once it has reached the smallest scale.
        bool shrinks, cuts;
    } cases[] = {
        {"fits", {{tile("Film Simulation", "Classic Chrome"), tile("Grain Effect", "Weak")}}, false, false},
        {"shrinks", {{tile("Film Simulation", std::string(26, 'X')), tile("Noise Reduction", std::string(26, 'Y'))}}, true, false},
        {"cuts", {{tile("Film Simulation", std::string(31, 'X')), tile("Noise Reduction", std::string(31, 'Y'))}}, true, true},
        // Chips wider than the row may be: the row overflows and the labels vanish.
        {"overflows", {{tile("Film Simulation", std::string(60, 'X')), tile("Noise Reduction", std::string(40, 'Y'))}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CardScene s = sceneOf(V::row(c.row, TemplateTheme::dark));
        // The row is the scene's only top-level node, so this is the width it measured for itself.
        const double width = s.nodes[0].rect.width();
        // 912 is the room inside the panel: the grid starts at 84, 33 right of the panel's edge at
        // 51, and 84 + 912 = 996 leaves the same 33 before the panel ends at 1029. Only chips that
        // are too wide by themselves may go beyond it.
        if (std::string(c.name) != "overflows") {
            EXPECT_LE(width, 912 + 1e-6);
        }
        // Labels shrink just as far as they must, so a row that had to shrink fills the width
        // exactly.
        if (c.shrinks) {
            EXPECT_NEAR(width, 912, 1e-6);
        }
        const auto chips = s.findAll("valueChip");
        const auto texts = s.findAll("valueChipText");
        for (std::size_t i = 0; i < chips.size(); ++i) {
            // The value must stay readable in full in every case, even where the row overflows.
            EXPECT_FALSE(texts[i]->textBlock.truncated);
            EXPECT_NEAR(chips[i]->rect.width(), texts[i]->textBlock.contentSize.width() + 2 * 8.333, 1e-6);
        }
        // The flags gather over the whole row, so one label that shrinks or is cut is enough. In
        // the overflowing row both must stay false.
        bool anyShrunk = false, anyCut = false;
        for (const CardNode* l : s.findAll("settingsLabel")) {
            EXPECT_GE(l->textBlock.fontScale, 0.7 - 1e-9);
            anyShrunk |= l->textBlock.fontScale < 1;
            anyCut |= l->textBlock.truncated;
            // A cut label must be at the smallest scale; cutting any earlier would lose text that
            // shrinking could have kept.
            if (l->textBlock.truncated) {
                EXPECT_NEAR(l->textBlock.fontScale, 0.7, 1e-9);
            }
            // No ink outside the label's frame, and the label stays one line.
            EXPECT_EQ(l->textBlock.lineCount, 1);
            const QRectF ink = l->textBlock.inkBounds();
            EXPECT_LE(ink.right(), l->textBlock.frame.width() + 0.5);
        }
        EXPECT_EQ(anyShrunk, c.shrinks);
        EXPECT_EQ(anyCut, c.cuts);
    }
}

// The grid hands over empty rows as well, and it is area() that leaves them out.
TEST_F(CardTest, FullSettingsAreaStacksRowsAndSkipsEmptyOnes) {
    // Ricoh settings with nothing recorded: rows 2 and 7 are empty.
    const auto rows = ricohSettingsGrid(RicohSettings{}, std::nullopt);
    ASSERT_EQ(rows.size(), 7u);
    const CardScene s = sceneOf(V::area(rows, TemplateTheme::white, {84, 847}));
    const auto drawn = s.findAll("settingsRow");
    ASSERT_EQ(drawn.size(), 5u);
    // Follows the stack downwards. If the first row were 30 high, it would end at 877 and the next
    // would have to start at 899. A gap left behind by a skipped row would push the following rows
    // off these positions.
    double expectedTop = 847;
    for (const CardNode* r : drawn) {
        const QRectF b = s.canvasBounds(*r);
        EXPECT_NEAR(b.left(), 84, 1e-6);
        EXPECT_NEAR(b.top(), expectedTop, 1e-6);
        expectedTop = b.bottom() + 22;
    }
    // The loop has added a gap after the last row too; taking it off again shows that the area
    // ends with its last row.
    EXPECT_NEAR(s.canvasBounds(s.nodes[0]).bottom(), expectedTop - 22, 1e-6);
    // No rows, no height.
    EXPECT_EQ(V::area({FullSettingsRow{}, FullSettingsRow{}}, TemplateTheme::white, {}).rect.height(), 0);
}

TEST_F(CardTest, FullSettingsChipsFollowTheThemeAndIconsTheirForm) {
    // One tile of each icon form, so that a single row covers both.
    const FullSettingsRow r{{FullSettingsGroupHeader{"FILM →"}, tile("Shading", "0", true), tile("Film", "—")}};
    for (TemplateTheme theme : {TemplateTheme::white, TemplateTheme::dark, TemplateTheme::yellow}) {
        const CardScene s = sceneOf(V::row(r, theme));
        const CardNode* box = s.find("valueChipBox");
        const CardNode* chip = s.find("valueChip");
        const CardNode* text = s.find("valueChipText");
        if (theme == TemplateTheme::white) {
            EXPECT_EQ(box->kind, CardNode::Kind::fill);
            EXPECT_EQ(box->color, QColor("#FFFFFF"));
            EXPECT_NEAR(box->radius, 3.333, 1e-9);
            // The filled box has exactly the size of the chip, unlike the outlined one below.
            EXPECT_EQ(box->rect, QRectF(QPointF(0, 0), chip->rect.size()));
            EXPECT_EQ(text->textBlock.color, QColor("#2F2F2F"));
        } else {
            // Outlined, the 1.667 line centred on the padded box's edge.
            EXPECT_EQ(box->kind, CardNode::Kind::stroke);
            EXPECT_EQ(box->color, QColor("#2F2F2F"));
            EXPECT_NEAR(box->lineWidth, 1.667, 1e-9);
            // The outline's rect is the chip's grown by half the line width, 1.667 / 2 = 0.8335,
            // on each side. Moving its edges in by that amount must give the chip back, so the
            // outline does not change the chip's layout size.
            EXPECT_TRUE(nearRect(box->rect.adjusted(0.8335, 0.8335, -0.8335, -0.8335), QRectF(QPointF(0, 0), chip->rect.size())));
            EXPECT_EQ(text->textBlock.color, QColor("#FFFFFF"));
        }
        // Headers, icons and labels look the same in every theme.
        EXPECT_EQ(s.find("groupHeader")->textBlock.color, QColor("#FF9F00"));
        EXPECT_EQ(s.find("settingsLabel")->textBlock.color, QColor("#888888"));
        const auto icons = s.findAll("settingsIcon");
        // The icons come in the order of the tiles, the symbol first. It is 20 wide in a box of
        // 26.667, which leaves (26.667 − 20) / 2 = 3.3335 on each side.
        ASSERT_EQ(icons.size(), 2u);
        for (const CardNode* i : icons) EXPECT_EQ(i->color, QColor("#FF9F00"));
        // The symbol at Inter 20's size, the asset filling the box; both centred.
        EXPECT_TRUE(nearRect(icons[0]->rect, {3.3335, 3.3335, 20, 20}));
        EXPECT_TRUE(nearRect(icons[1]->rect, {0, 0, 26.667, 26.667}));
    }
    // The icon is drawn tinted: its box holds #FF9F00 pixels on a black panel.
    CardScene s = sceneOf(V::row({{tile("Film", "X")}}, TemplateTheme::dark));
    // Put in front of the row so that it is painted first and lies beneath it. From here on the
    // row is nodes[1].
    s.nodes.insert(s.nodes.begin(), CardNode::fill({0, 0, 1080, 1350}, Qt::black));
    // Painted at double size, so the box's coordinates are doubled below when its pixels are
    // looked up.
    const QImage img = CardPainter::render(s, 2);
    const QRectF iconBox = s.canvasBounds(*s.find("settingsIconBox"));
    // Only pixels of the exact tint count, not the blended ones along the icon's edges. The
    // threshold is therefore far below the roughly 53 × 53 pixels of the box.
    int tinted = 0;
    for (int y = int(iconBox.top() * 2); y < int(iconBox.bottom() * 2); ++y)
        for (int x = int(iconBox.left() * 2); x < int(iconBox.right() * 2); ++x)
            tinted += img.pixelColor(x, y) == QColor("#FF9F00");
    EXPECT_GT(tinted, 40);
}

// Where one card puts things, in canvas coordinates. grid is the top left corner of the settings
// area, and photos pairs each role in the scene with its frame.
struct Geometry {
    TemplateID id;
    QRectF panel;
    QPointF grid;
    std::vector<std::pair<const char*, QRectF>> photos;
};

// The numbers hang together, so changing one usually moves others. The panels start at different
// heights but all end at 1251 (807 + 444, 877 + 374, 842 + 409). Photos and panel are 11 apart: in
// layout 9 the lower photo ends at 493 + 338 = 831 and the panel begins at 842.
const Geometry kGeometry[] = {
    {TemplateID::layout7, {51, 807, 978, 444}, {84, 847}, {{"photo", {51, 143, 978, 653}}}},
    {TemplateID::layout8,
     {51, 877, 978, 374},
     {84, 917},
     {{"photo", {50, 143, 484, 723}}, {"slot2Photo", {545, 143, 484, 723}}}},
    {TemplateID::layout9,
     {51, 842, 978, 409},
     {84, 879},
     {{"photo", {51, 143, 460, 688}}, {"upperPhoto", {522, 143, 507, 339}}, {"lowerPhoto", {522, 493, 507, 338}}}},
};

// Inputs with nothing left out that these cards draw. The three photos are different images, so
// the fallback test can tell which one landed in a frame.
CardInputs fullInputs(TemplateTheme theme = TemplateTheme::white) {
    CardInputs in;
    in.photo = test::quadrantPhoto(900, 600);
    in.theme = theme;
    in.context.metadata = test::ricohFullMetadata();
    in.context.recipeMatch = test::caption();
    in.context.slot2Image = test::quadrantPhoto(400, 600);
    in.context.slot3Image = test::quadrantPhoto(640, 400);
    return in;
}

TEST_F(CardTest, FullSettingsCardsPlacePhotosPanelAndGrid) {
    for (const auto& g : kGeometry) {
        SCOPED_TRACE(rawValue(g.id));
        const CardScene s = buildCard(g.id, TemplateSize::post, fullInputs());
        EXPECT_EQ(s.canvas, QSizeF(1080, 1350));
        EXPECT_EQ(s.find("settingsPanel")->rect, g.panel);
        EXPECT_EQ(s.find("settingsPanel")->color, QColor("#F4F4F4"));
        for (const auto& [role, rect] : g.photos) EXPECT_EQ(s.find(role)->rect, rect) << role;
        const CardNode* area = s.find("settingsArea");
        ASSERT_TRUE(area);
        EXPECT_EQ(s.canvasBounds(*area).topLeft(), g.grid);
        // With every optional row recorded the grid draws seven rows, against five when nothing is
        // recorded.
        EXPECT_EQ(s.findAll("settingsRow").size(), 7u);
        EXPECT_LE(area->rect.width(), 912);
        EXPECT_EQ(s.find("logo")->rect, QRectF(547, 0, 485, 67));
        EXPECT_EQ(s.find("recipeName")->rect, QRectF(47, 40, 367, 38));
        EXPECT_EQ(s.find("madeByLine")->rect, QRectF(50, 92, 633, 22));
        EXPECT_EQ(s.find("madeWithWatermark")->rect, QRectF(51, 1283, 206, 22));
        EXPECT_EQ(s.find("webWatermark")->rect, QRectF(688, 1283, 342, 22));
    }
    // The same photo gives the same rows on all three cards.
    std::vector<std::vector<QSizeF>> sizes;
    // Rows are measured from the settings alone, so the card's own panel and photo frames must not
    // alter them. Only sizes are compared, because the grid starts at a different point on each
    // card.
    for (const auto& g : kGeometry) {
        std::vector<QSizeF> rows;
        const CardScene s = buildCard(g.id, TemplateSize::post, fullInputs());
        for (const CardNode* r : s.findAll("settingsRow"))
            rows.push_back(r->rect.size());
        sizes.push_back(rows);
    }
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[0], sizes[2]);
}

TEST_F(CardTest, FullSettingsCardsThemeColours) {
    struct Case {
        TemplateTheme theme;
        // Dark and yellow both have a black panel, which is why their chips can share the outlined
        // form with white text. On the dark card the panel has the background's colour, so it does
        // not stand out.
        const char *background, *panel, *name, *madeBy, *watermark;
    } cases[] = {
        {TemplateTheme::white, "#FFFFFF", "#F4F4F4", "#191919", "#000000", "#000000"},
        {TemplateTheme::dark, "#000000", "#000000", "#FFFFFF", "#FF9F00", "#FFFFFF"},
        {TemplateTheme::yellow, "#FF9F00", "#000000", "#000000", "#000000", "#000000"},
    };
    for (const auto& c : cases)
        for (TemplateID id : {TemplateID::layout7, TemplateID::layout8, TemplateID::layout9}) {
            const CardScene s = buildCard(id, TemplateSize::post, fullInputs(c.theme));
            EXPECT_EQ(s.find("background")->color, QColor(c.background));
            EXPECT_EQ(s.find("settingsPanel")->color, QColor(c.panel));
            EXPECT_EQ(s.find("recipeName")->textBlock.color, QColor(c.name));
            EXPECT_EQ(s.find("madeByLine")->textBlock.color, QColor(c.madeBy));
            EXPECT_EQ(s.find("madeWithWatermark")->textBlock.color, QColor(c.watermark));
            EXPECT_EQ(s.find("webWatermark")->textBlock.color, QColor(c.watermark));
        }
}

TEST_F(CardTest, FullSettingsCardsWithMissingInputs) {
    for (const auto& g : kGeometry) {
        SCOPED_TRACE(rawValue(g.id));
        CardInputs in;
        in.photo = test::quadrantPhoto(600, 900);
        // No caption, no metadata: no header texts, an empty panel, the rest in place.
        CardScene s = buildCard(g.id, TemplateSize::post, in);
        // Missing texts leave no node behind, while the panel keeps its place and size, so the
        // card's outline does not depend on what the photo records.
        EXPECT_FALSE(s.find("recipeName"));
        EXPECT_FALSE(s.find("madeByLine"));
        EXPECT_FALSE(s.find("settingsArea"));
        EXPECT_EQ(s.find("settingsPanel")->rect, g.panel);
        EXPECT_TRUE(s.find("logo") && s.find("webWatermark") && s.find("photo"));
        // Metadata of another make: the panel stays empty too.
        ImageMetadata canon;
        // Settings that belong to neither maker, such as the exposure bias, are not enough to fill
        // the grid.
        canon.cameraMake = "Canon";
        canon.exposureBias = "0 EV";
        in.context.metadata = canon;
        EXPECT_FALSE(buildCard(g.id, TemplateSize::post, in).find("settingsArea"));
        // Both makers' settings: the Fujifilm grid.
        ImageMetadata both = test::ricohFullMetadata();
        // Empty settings are enough to make the choice. The number of rows shows which grid was
        // taken: five here, where the other maker's full settings would give seven.
        both.fujifilm = FujifilmSettings{};
        in.context.metadata = both;
        s = buildCard(g.id, TemplateSize::post, in);
        EXPECT_EQ(s.findAll("settingsRow").size(), 5u);
        EXPECT_EQ(s.find("groupHeader")->textBlock.runs.isEmpty(), false);
    }
}

TEST_F(CardTest, FullSettingsCardPhotoFallbacks) {
    // The dark theme matters for the last check on layout 8, which expects black where no photo
    // lies.
    CardInputs in = fullInputs(TemplateTheme::dark);
    // Layout 8's second photo only draws the settings of the first.
    const QImage withSlot2Metadata = CardPainter::render(Layout8::build(in), 0.25);
    // The image above was painted before slot 2 had metadata, and this one must match it pixel for
    // pixel. As one card comes from Layout8::build and the other from buildCard, the check also
    // shows that both ways lead to the same card.
    in.context.slot2Metadata = test::fujifilmMetadata();
    EXPECT_EQ(CardPainter::render(buildCard(TemplateID::layout8, TemplateSize::post, in), 0.25), withSlot2Metadata);
    // Without slot 2 its frame shows the background.
    in.context.slot2Image = {};
    const CardScene s8 = Layout8::build(in);
    EXPECT_FALSE(s8.find("slot2Photo"));
    const QImage img = CardPainter::render(s8, 0.25);
    // The point (790, 500) lies well inside the second photo's frame, which spans 545 to 1029
    // across and 143 to 866 down. At quarter scale it is pixel (197, 125).
    EXPECT_EQ(img.pixelColor(int(790 * 0.25), int(500 * 0.25)), QColor("#000000"));

    // Layout 9: the small frames fall back to the photo and then to the upper one.
    struct Case {
        // The third case tells the two fallbacks apart: with slot 2 but no slot 3, the lower frame
        // repeats slot 2 from the frame above it and not the main photo.
        bool slot2, slot3;
        int upper, lower; // 0 photo, 2 slot 2, 3 slot 3
    } cases[] = {{false, false, 0, 0}, {false, true, 0, 3}, {true, false, 2, 2}, {true, true, 2, 3}};
    const CardInputs base = fullInputs();
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so an image cleared in one case is back in the next.
        CardInputs in9 = base;
        if (!c.slot2) in9.context.slot2Image = {};
        if (!c.slot3) in9.context.slot3Image = {};
        const CardScene s = Layout9::build(in9);
        // Indexed by the numbers in the table, so that 2 means slot 2 and 3 means slot 3. Index 1
        // is only a filler that no case uses.
        const CardImage images[] = {base.photo, {}, base.context.slot2Image, base.context.slot3Image};
        EXPECT_EQ(s.find("photo")->image, base.photo);
        EXPECT_EQ(s.find("upperPhoto")->image, images[c.upper]);
        EXPECT_EQ(s.find("lowerPhoto")->image, images[c.lower]);
    }
}

} // namespace
} // namespace zarid
