// The geometry cards derive before drawing: grid cells, the three-photo
// frames, the settings box of the single-photo settings card and the
// settings panels of the two story cards.
#include "templates/engine/CardTestSupport.hpp"

#include "templates/engine/CardGeometry.hpp"

namespace zarid {
namespace {

using namespace CardGeometry;

struct Slots {
    CardImage photo = test::quadrantPhoto(8, 8), a = test::quadrantPhoto(8, 8), b = test::quadrantPhoto(8, 8),
              c = test::quadrantPhoto(8, 8);
};

TEST(CardGeometry, CellImagesRepeatTheNearestEarlierPhoto) {
    const Slots s;
    const CardImage none;
    struct Case {
        const char* what;
        CardImage slot2, slot3, slot4;
        std::array<CardImage, 4> expected;
    };
    const Case cases[] = {
        {"photo alone", none, none, none, {s.photo, s.photo, s.photo, s.photo}},
        {"photo and slot 3", none, s.b, none, {s.photo, s.photo, s.b, s.b}},
        {"photo, slot 2 and slot 4", s.a, none, s.c, {s.photo, s.a, s.a, s.c}},
        {"slot 2 only", s.a, none, none, {s.photo, s.a, s.a, s.a}},
        {"all four", s.a, s.b, s.c, {s.photo, s.a, s.b, s.c}},
    };
    for (const auto& c : cases) EXPECT_EQ(cellImages(s.photo, c.slot2, c.slot3, c.slot4), c.expected) << c.what;
}

TEST(CardGeometry, ThreePhotoFrames) {
    const Slots s;
    const CardImage none;
    using A = std::array<CardImage, 3>;
    EXPECT_EQ(threePhotoImages(s.photo, none, none), (A{s.photo, s.photo, s.photo}));
    EXPECT_EQ(threePhotoImages(s.photo, none, s.b), (A{s.photo, s.photo, s.b}));
    EXPECT_EQ(threePhotoImages(s.photo, s.a, none), (A{s.photo, s.a, s.a}));
    EXPECT_EQ(threePhotoImages(s.photo, s.a, s.b), (A{s.photo, s.a, s.b}));
}

TEST(CardGeometry, SettingsBox) {
    // No metadata, or metadata of another make: no box, the photo ends at 1251.
    EXPECT_FALSE(settingsBox(std::nullopt));
    ImageMetadata other;
    other.cameraMake = "Canon";
    EXPECT_FALSE(settingsBox(other));
    EXPECT_DOUBLE_EQ(photoBottom(std::nullopt), 1251);
    EXPECT_DOUBLE_EQ(photoBottom(std::nullopt) - 140, 1111);

    // Fujifilm, whatever the values: 454.37 high at 796.63.
    ImageMetadata fuji;
    fuji.fujifilm = FujifilmSettings{};
    auto box = settingsBox(fuji);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->height, 454.37, 1e-9);
    EXPECT_NEAR(box->top, 796.63, 1e-9);
    EXPECT_EQ(box->columns.first.size(), 2u);
    EXPECT_EQ(box->columns.second.size(), 2u);

    // Fujifilm wins over Ricoh.
    ImageMetadata both = test::ricohFullMetadata();
    both.fujifilm = FujifilmSettings{};
    EXPECT_NEAR(settingsBox(both)->height, 454.37, 1e-9);

    // Ricoh with every optional row: the tallest box.
    box = settingsBox(test::ricohFullMetadata());
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->height, 601.05, 1e-9);
    EXPECT_NEAR(box->top, 649.95, 1e-9);
    EXPECT_NEAR(photoBottom(box) - 140, 509.95, 1e-9);

    // Ricoh with no optional row: the same box as Fujifilm.
    ImageMetadata plain;
    plain.ricoh = RicohSettings{};
    EXPECT_NEAR(settingsBox(plain)->top, 796.63, 1e-9);
}

TEST(CardGeometry, TallStorySplit) {
    EXPECT_DOUBLE_EQ(tallStorySplit(std::nullopt), 1740);
    ImageMetadata fuji;
    fuji.fujifilm = FujifilmSettings{};
    EXPECT_NEAR(tallStorySplit(settingsColumns(fuji)), 1290.63, 1e-9);
    // A tall Ricoh column (13 rows, 500.05) moves the split up.
    EXPECT_NEAR(tallStorySplit(settingsColumns(test::ricohFullMetadata())), 1740 - 596.05, 1e-9);
    ImageMetadata other;
    other.cameraMake = "Leica";
    EXPECT_FALSE(settingsColumns(other));
    EXPECT_DOUBLE_EQ(tallStorySplit(settingsColumns(other)), 1740);
}

TEST(CardGeometry, WideStoryPanelAndWatermark) {
    const auto none = wideStoryLayout(std::nullopt);
    EXPECT_FALSE(none.columnHeight);
    EXPECT_FALSE(none.panelBottom);
    EXPECT_DOUBLE_EQ(none.watermarkY, 1715);

    ImageMetadata fuji;
    fuji.fujifilm = FujifilmSettings{};
    const auto f = wideStoryLayout(settingsColumns(fuji));
    EXPECT_NEAR(*f.columnHeight, 353.37, 1e-9);
    EXPECT_NEAR(*f.panelBottom, 1668.37, 1e-9);
    EXPECT_DOUBLE_EQ(f.watermarkY, 1715); // 1708.37 would be higher

    // Up to H = 360 the line stays at 1715; beyond it, 40 below the panel.
    const auto sectionOf = [](int rows) {
        TemplateDetailsSection s{"S", {}};
        s.rows.resize(std::size_t(rows));
        return s;
    };
    TemplateDetailsSection::Columns tenRows{{sectionOf(10)}, {}}; // 33.34 + 266.7 + 90 = 390.04
    const auto r = wideStoryLayout(settingsColumns(test::ricohFullMetadata()));
    EXPECT_NEAR(*r.columnHeight, 500.05, 1e-9);
    EXPECT_NEAR(r.watermarkY, 1219 + 500.05 + 96 + 40, 1e-9);
    const auto l = wideStoryLayout(tenRows);
    EXPECT_NEAR(l.watermarkY, 1219 + 390.04 + 96 + 40, 1e-9);
    TemplateDetailsSection::Columns small{{sectionOf(9)}, {}}; // 33.34 + 240.03 + 80 = 353.37
    EXPECT_DOUBLE_EQ(wideStoryLayout(small).watermarkY, 1715);
}

} // namespace
} // namespace zarid
