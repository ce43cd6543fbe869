// The template catalogue, the caption, the texts, the settings sections, the
// frame, the cards, the slots and the export names: tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "recipes/RecipeMatch.hpp"
#include "templates/BorderPalette.hpp"
#include "templates/BorderState.hpp"
#include "templates/ExportNaming.hpp"
#include "templates/TemplateCard.hpp"
#include "templates/TemplateDetailsSection.hpp"
#include "templates/TemplateID.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/TemplateSize.hpp"
#include "templates/TemplateSlots.hpp"
#include "templates/TemplateTexts.hpp"
#include "templates/TemplateTheme.hpp"
#include "templates/TextCase.hpp"

namespace zarid {
namespace {

TEST(TemplateCatalog, ParsesExactRawValuesOnly) {
    EXPECT_EQ(templateIDFromRaw("layout12"), TemplateID::layout12);
    EXPECT_EQ(templateIDFromRaw("layout1"), TemplateID::layout1);
    // Parsing neither trims, folds case nor reads the number: a space on either side, a capital
    // letter, a padded zero and numbers outside 1 to 12 all fail.
    for (const char* bad : {"layout13", "Layout1", " layout1", "", "layout0", "layout1 ", "layout01"})
        EXPECT_FALSE(templateIDFromRaw(bad)) << bad;
    // The catalogue runs in numeric order, so layout10 follows layout9 and not layout1 as it would
    // in a sort by text.
    std::vector<std::string> order;
    for (TemplateID id : allTemplateIDs()) order.emplace_back(rawValue(id));
    EXPECT_EQ(order, (std::vector<std::string>{"layout1", "layout2", "layout3", "layout4", "layout5", "layout6",
                                               "layout7", "layout8", "layout9", "layout10", "layout11", "layout12"}));
    EXPECT_EQ(kAllTemplateSizes[0], TemplateSize::post);
    EXPECT_EQ(kAllTemplateSizes[1], TemplateSize::story);
    EXPECT_EQ(kAllTemplateThemes[0], TemplateTheme::white);
    EXPECT_EQ(kAllTemplateThemes[1], TemplateTheme::dark);
    EXPECT_EQ(kAllTemplateThemes[2], TemplateTheme::yellow);
    // An exact comparison works here: two whole numbers in the ratio 4:5 divide to the same double
    // as the literal 0.8.
    EXPECT_EQ(canvasSize(TemplateSize::post).width / canvasSize(TemplateSize::post).height, 0.8);
    EXPECT_EQ(canvasSize(TemplateSize::story).height, 1920);
    // The theme's raw value and its shown name differ: "dark" is what is parsed, "Black" is what
    // is displayed.
    EXPECT_EQ(displayName(TemplateTheme::dark), "Black");
    EXPECT_EQ(templateThemeFromRaw("dark"), TemplateTheme::dark);
}

// Each recipe gets a random id, so two of them stay distinct even with equal texts. The brand is
// fujifilm unless the test overwrites it.
Recipe recipe(const char* name, const char* author, std::optional<std::string> description = std::nullopt) {
    Recipe r;
    r.id = Uuid::random();
    r.name = name;
    r.author = author;
    r.description = std::move(description);
    r.cameraBrand = "fujifilm";
    return r;
}

// The Fujifilm settings are present but empty, and the make is set independently of them, so a
// test can vary the make alone.
ImageMetadata fujifilmPhoto(std::optional<std::string> make = "FUJIFILM") {
    ImageMetadata m;
    m.cameraMake = std::move(make);
    m.fujifilm = FujifilmSettings{};
    return m;
}

// A caption needs two things: a best candidate with a score of exactly 1.0, and a make that is not
// blank, from which the brand prefix is taken.
TEST(TemplateRecipeMatchTest, CaptionsOnlyAnExactBestMatchWithAMake) {
    // The empty description is deliberate input for the last check, where it must not turn into an
    // absent one.
    const Recipe kodak = recipe("Kodak Portra", "Ana", "");
    const Recipe other = recipe("Other", "Ben");
    struct Case {
        const char* what;
        ImageMetadata metadata;
        std::vector<RecipeMatch> candidates;
        std::optional<std::string> name;
    };
    // NaN compares false with everything, so a test written as "not below 1.0" would let it
    // through; the case pins that it gives no caption.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Among equal scores the order of the candidates decides: with "Other" and "Kodak Portra" both
    // at 1.0, the first one is captioned.
    const std::vector<Case> cases = {
        {"0.99 gives none", fujifilmPhoto(), {RecipeMatch(kodak, 0.99)}, std::nullopt},
        {"exactly 1.0", fujifilmPhoto(), {RecipeMatch(kodak, 1.0)}, "Kodak Portra"},
        {"no candidates", fujifilmPhoto(), {}, std::nullopt},
        {"NaN", fujifilmPhoto(), {RecipeMatch(kodak, nan)}, std::nullopt},
        {"blank make", fujifilmPhoto("   "), {RecipeMatch(kodak, 1.0)}, std::nullopt},
        {"no make", fujifilmPhoto(std::nullopt), {RecipeMatch(kodak, 1.0)}, std::nullopt},
        {"first of two at 1.0", fujifilmPhoto(), {RecipeMatch(other, 1.0), RecipeMatch(kodak, 1.0)}, "Other"},
    };
    for (const auto& c : cases) {
        const auto caption = TemplateRecipeMatch::fromCandidates(c.metadata, c.candidates);
        // A missing caption becomes nullopt, so both outcomes go through one comparison with the
        // expected name.
        EXPECT_EQ(caption ? std::optional(caption->name) : std::nullopt, c.name) << c.what;
    }
    // The prefix is the first word of the make, trimmed and upper-cased: " fujifilm  corp "
    // becomes "FUJIFILM".
    const auto caption = TemplateRecipeMatch::fromCandidates(fujifilmPhoto(" fujifilm  corp "), {RecipeMatch(kodak, 1.0)});
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->brandPrefix, "FUJIFILM");
    EXPECT_EQ(caption->author, "Ana");
    EXPECT_EQ(caption->description, std::optional<std::string>("")); // untouched, empty stays empty
}

TEST(TemplateRecipeMatchTest, FujifilmSettingsWinOverRicoh) {
    // A Fujifilm recipe and a Ricoh recipe, the photo carrying both makers'
    // settings: only the Fujifilm matcher runs.
    MatchingSpec spec;
    // With a single weighted field per brand, agreement in that field is already a full match, and
    // a difference leaves nothing that could reach 1.0.
    spec.weights.fujifilm = {{"filmSimulation", 10}};
    spec.weights.ricoh = {{"imageControl", 10}};
    // The weights must be in the spec before the tables are built from it.
    const MatchingTables tables(spec);
    Recipe fuji = recipe("Fuji", "F");
    fuji.settings.filmSimulation = "Velvia";
    Recipe ricoh = recipe("Ricoh", "R");
    ricoh.cameraBrand = "ricoh";
    // The optional has to hold a value before a field can be set through the arrow.
    ricoh.ricoh = RicohRecipeSettings{};
    ricoh.ricoh->imageControl = "Positive Film";
    // The make says Ricoh while Fujifilm settings are present, which separates the two questions:
    // the settings choose the matcher, and the make gives the prefix.
    ImageMetadata m = fujifilmPhoto("RICOH IMAGING");
    m.fujifilm->filmSimulation = "Provia";
    m.ricoh = RicohSettings{};
    m.ricoh->imageControl = "Positive Film";
    // The Ricoh recipe agrees with the photo here, yet there is no caption: a failed Fujifilm
    // match does not fall back to the Ricoh matcher.
    EXPECT_FALSE(TemplateRecipeMatch::make(m, {fuji, ricoh}, &tables));
    m.fujifilm->filmSimulation = "Velvia";
    const auto caption = TemplateRecipeMatch::make(m, {fuji, ricoh}, &tables);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->name, "Fuji");
    // The prefix still comes from the make, although a Fujifilm recipe matched.
    EXPECT_EQ(caption->brandPrefix, "RICOH");
    // Once the Fujifilm settings are gone, the same photo and the same recipes lead to the Ricoh
    // match.
    m.fujifilm.reset();
    const auto ricohCaption = TemplateRecipeMatch::make(m, {fuji, ricoh}, &tables);
    ASSERT_TRUE(ricohCaption);
    EXPECT_EQ(ricohCaption->name, "Ricoh");
    EXPECT_FALSE(TemplateRecipeMatch::make(std::nullopt, {fuji}, &tables));
}

TEST(TemplateTextsTest, BrandWordCameraNameAndExifLine) {
    struct Case {
        std::optional<std::string> make, model, focal, aperture, iso, shutter;
        std::optional<std::string> name, line;
    };
    // Parts are joined by three spaces, and an absent part takes its separator with it. Focal
    // length, aperture and ISO are upper-cased but the shutter time is not, so "2.0 s" keeps its
    // small s. A make of blanks with an empty model counts as no camera name, and with no other
    // part there is no line either.
    const std::vector<Case> cases = {
        {" fujifilm corp ", "  X-T5 ", "23 mm", "f/2.0", "ISO 400", "1/250", "FUJIFILM X-T5",
         "FUJIFILM X-T5   23 MM   F/2.0   ISO 400   1/250"},
        {"RICOH", std::nullopt, {}, {}, {}, {}, "RICOH", "RICOH"},
        {std::nullopt, std::nullopt, {}, {}, {}, "2.0 s", std::nullopt, "2.0 s"},
        {std::nullopt, std::nullopt, "23 mm", "f/2.0", std::nullopt, "1/250", std::nullopt, "23 MM   F/2.0   1/250"},
        {"   ", "", {}, {}, {}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ImageMetadata m;
        m.cameraMake = c.make;
        m.cameraModel = c.model;
        m.focalLength = c.focal;
        m.aperture = c.aperture;
        m.iso = c.iso;
        m.shutterSpeed = c.shutter;
        EXPECT_EQ(templateCameraName(m), c.name);
        EXPECT_EQ(templateExifLine(m), c.line);
    }
    EXPECT_FALSE(templateExifLine(std::nullopt));
    EXPECT_EQ(TemplateRecipeMatch::brandPrefixFromMake("RICOH IMAGING COMPANY, LTD."), "RICOH");
    EXPECT_FALSE(TemplateRecipeMatch::brandPrefixFromMake(std::nullopt));
    // The fields are, in order, name, author, brand prefix and description.
    const TemplateRecipeMatch match{"Name", "José Núñez", "FUJIFILM", std::nullopt};
    // The same sentence exists as one line and as two, split before the author. Accented letters
    // in the name must be upper-cased as well.
    EXPECT_EQ(templateMadeByLine(match), "FUJIFILM RECIPE MADE BY JOSÉ NÚÑEZ");
    EXPECT_EQ(templateMadeByLines(match), (std::vector<std::string>{"FUJIFILM RECIPE MADE BY", "JOSÉ NÚÑEZ"}));
    EXPECT_EQ(webAddressWatermark(), "ZARID.APP");
    // Upper-casing goes letter by letter: ß stays as it is instead of growing to SS, while ÿ, the
    // dotless ı, Greek and Cyrillic letters change. The stray byte 0xFF is not valid UTF-8 and
    // must pass through unaltered.
    EXPECT_EQ(textcase::upperCased("straße ÿ ı ǆ αβ жё \xff"), "STRAßE Ÿ I ǆ ΑΒ ЖЁ \xff");
}

TEST(TemplateTextsTest, Layout2Blocks) {
    ImageMetadata m;
    m.cameraMake = "  fujifilm corporation ";
    m.cameraModel = " x100vi ";
    // The camera block puts the brand word and the model on separate lines, each trimmed and
    // upper-cased.
    EXPECT_EQ(templateCameraBlockLines(m), (std::vector<std::string>{"FUJIFILM", "X100VI"}));
    struct Case {
        std::optional<std::string> focal, aperture, iso, shutter;
        std::vector<std::string> lines;
    };
    // Focal length and aperture share the first line with two spaces between them; ISO and shutter
    // time get a line each. Absent values leave no empty line behind, so the count runs from zero
    // to three. Unlike in the EXIF line, the shutter time is upper-cased here: "2.0 s" becomes
    // "2.0 S".
    const std::vector<Case> cases = {
        {"23 mm", "f/2.0", "ISO 400", "2.0 s", {"23 MM  F/2.0", "ISO 400", "2.0 S"}},
        {"23 mm", {}, {}, {}, {"23 MM"}},
        {{}, "f/8.0", {}, {}, {"F/8.0"}},
        {{}, {}, "iso 200", {}, {"ISO 200"}},
        {{}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        ImageMetadata e;
        e.focalLength = c.focal;
        e.aperture = c.aperture;
        e.iso = c.iso;
        e.shutterSpeed = c.shutter;
        EXPECT_EQ(templateExposureBlockLines(e), c.lines);
    }
    // No metadata and metadata without a make or model both give an empty block.
    EXPECT_TRUE(templateCameraBlockLines(std::nullopt).empty());
    EXPECT_TRUE(templateCameraBlockLines(ImageMetadata{}).empty());
}

// Reduces the sections to their shape, so that one comparison checks the number of sections and
// the rows in each.
std::vector<std::size_t> rowCounts(const std::vector<TemplateDetailsSection>& sections) {
    std::vector<std::size_t> n;
    for (const auto& s : sections) n.push_back(s.rows.size());
    return n;
}

TEST(TemplateDetailsSectionTest, FujifilmAndRicohRows) {
    // The Fujifilm sections keep their rows even when nothing was recorded: 4 + 3 + 6 + 1 = 14
    // rows, each with a label and an asset icon but no value.
    const auto fuji = TemplateDetailsSection::fujifilm({}, std::nullopt);
    EXPECT_EQ(rowCounts(fuji), (std::vector<std::size_t>{4, 3, 6, 1}));
    for (const auto& s : fuji)
        for (const auto& r : s.rows) {
            EXPECT_FALSE(r.value) << r.label;
            EXPECT_EQ(r.icon.kind, TemplateDetailsIcon::Kind::asset);
        }
    EXPECT_EQ(fuji[3].rows[0].value, std::nullopt);
    // The single row of the last section takes its value from the second argument, the exposure
    // bias, and not from the settings.
    EXPECT_EQ(TemplateDetailsSection::fujifilm({}, "+1.0 EV")[3].rows[0].value, "+1.0 EV");

    RicohSettings none;
    // Ricoh sections grow with the settings instead. Without any, the rows for saturation, hue,
    // filter effect, toning and Kelvin are left out, and 9, 4 and 3 rows remain.
    const auto bare = TemplateDetailsSection::ricoh(none);
    EXPECT_EQ(rowCounts(bare), (std::vector<std::size_t>{9, 4, 3}));
    std::vector<std::string> labels;
    for (const auto& r : bare[0].rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Image Control", "Key", "Contrast", "Highlight", "Shadow", "Sharpness",
                                                "Shading", "Clarity", "Grain Effect"}));
    // An absent shadow correction is shown as "Off", whereas an absent highlight correction stays
    // without a value. The two must not share one default.
    EXPECT_EQ(bare[1].rows[1].value, "Off");         // shadow correction
    EXPECT_EQ(bare[1].rows[0].value, std::nullopt); // highlight correction stays absent
    EXPECT_EQ(bare[2].rows[1].label, "Shift A-B");
    EXPECT_EQ(bare[2].rows[1].value, std::nullopt);

    RicohSettings full;
    full.saturation = 3;
    // Zero is a recorded value, so hue must get its row; treating 0 as absent would leave 12 rows
    // in the first section.
    full.hue = 0;
    full.key = -2;
    full.filterEffect = "Red";
    full.toning = "Sepia";
    full.whiteBalanceKelvin = 5200;
    const auto all = TemplateDetailsSection::ricoh(full);
    // Saturation, hue, filter effect and toning bring the first section from 9 to 13 rows, and the
    // Kelvin value brings the last from 3 to 4.
    EXPECT_EQ(rowCounts(all), (std::vector<std::size_t>{13, 4, 4}));
    // Positive numbers carry a plus sign, negative ones a minus and zero none. Saturation and hue
    // are inserted after Image Control, which moves Key to index 3 and Contrast to index 4.
    EXPECT_EQ(all[0].rows[1].value, "+3");
    EXPECT_EQ(all[0].rows[1].icon, TemplateDetailsIcon::system("drop.halffull"));
    EXPECT_EQ(all[0].rows[2].value, "0");
    EXPECT_EQ(all[0].rows[3].value, "-2");
    EXPECT_EQ(all[2].rows[1].value, "5200K");
    EXPECT_EQ(all[0].rows[4].icon, TemplateDetailsIcon::asset("zicon-chrome")); // Contrast
}

TEST(TemplateDetailsSectionTest, ColumnsAndHeights) {
    ImageMetadata both;
    both.fujifilm = FujifilmSettings{};
    both.ricoh = RicohSettings{};
    // With both makers' settings present, Fujifilm is chosen. Its four sections are split two and
    // two, which gives 7 rows on either side.
    const auto fujiColumns = TemplateDetailsSection::columns(both, std::nullopt);
    ASSERT_TRUE(fujiColumns);
    EXPECT_EQ(rowCounts(fujiColumns->first), (std::vector<std::size_t>{4, 3}));
    EXPECT_EQ(rowCounts(fujiColumns->second), (std::vector<std::size_t>{6, 1}));
    both.fujifilm.reset();
    const auto ricohColumns = TemplateDetailsSection::columns(both, std::nullopt);
    ASSERT_TRUE(ricohColumns);
    // Ricoh's three sections are split one and two, because the first is by far the longest.
    EXPECT_EQ(ricohColumns->first.size(), 1u);
    EXPECT_EQ(ricohColumns->second.size(), 2u);
    // A photo without either maker's settings has no columns at all, as opposed to a pair of empty
    // ones.
    EXPECT_FALSE(TemplateDetailsSection::columns(ImageMetadata{}, std::nullopt));
    EXPECT_FALSE(TemplateDetailsSection::columns(std::nullopt, std::nullopt));

    // Builds sections with the given numbers of blank rows, since the height depends on the counts
    // and not on the contents.
    const auto sections = [](std::vector<int> counts) {
        std::vector<TemplateDetailsSection> out;
        for (int n : counts) out.push_back({"S", std::vector<TemplateDetailsRow>(std::size_t(n))});
        return out;
    };
    struct Case {
        std::vector<int> counts;
        double height;
    };
    // Each further row adds 36.67: 13 rows are 4 * 36.67 = 146.68 taller than 9. A second section
    // costs as much as two more rows, 73.34, so {4, 3}, {6, 1} and {9} come out equal. A section
    // without rows still takes 33.34 for itself, and a column without sections takes 0.
    for (const Case& c : std::vector<Case>{{{4, 3}, 353.37}, {{6, 1}, 353.37}, {{9}, 353.37}, {{13}, 500.05},
                                           {{0}, 33.34}, {{}, 0}})
        EXPECT_NEAR(TemplateDetailsSection::columnHeight(sections(c.counts)), c.height, 1e-9);
}

TEST(BorderStateTest, DefaultsStylesAndPalette) {
    const BorderState d;
    EXPECT_EQ(d.style, BorderState::Style::none);
    EXPECT_EQ(d.hex, "FFFFFF");
    EXPECT_EQ(d.widthPercent, 5);
    EXPECT_EQ(borderStyleFromRaw("solidEven"), BorderState::Style::solidEven);
    EXPECT_FALSE(borderStyleFromRaw("SolidEven"));
    EXPECT_FALSE(borderStyleFromRaw(""));
    BorderState lower = d;
    // Colours are compared as text, so "ffffff" is neither equal to the default "FFFFFF" nor found
    // in the palette. Code that sets a colour has to use capitals to hit a swatch.
    lower.hex = "ffffff";
    EXPECT_FALSE(lower == d);
    EXPECT_FALSE(BorderPalette::isPaletteColor(lower.hex));
    EXPECT_TRUE(BorderPalette::isPaletteColor("F5E9D5"));
    EXPECT_EQ(BorderPalette::swatches.size(), 8u);
    EXPECT_EQ(BorderPalette::swatches.front().name, "White");
    EXPECT_EQ(BorderPalette::swatches.back().name, "Warm Grey");
}

TEST(BorderStateTest, FrameInsets) {
    struct Case {
        BorderState::Style style;
        double percent, w, h;
        BorderInsets insets;
    };
    using S = BorderState::Style;
    // The side is the percentage of the shorter side, and the bottom equals it except for
    // polaroid, where it is five times as much. For 3000x2000 at 1 % that is 20 and 100; for
    // 200x100 at 10 % the height decides, giving 10. Style none yields zero whatever the
    // percentage.
    const std::vector<Case> cases = {
        {S::none, 5, 60, 60, {0, 0}},          {S::solidEven, 5, 60, 60, {3, 3}},
        {S::polaroid, 5, 60, 60, {3, 15}},     {S::solidEven, 10, 200, 100, {10, 10}},
        {S::polaroid, 1, 3000, 2000, {20, 100}}, {S::solidEven, 5, 6000, 4000, {200, 200}},
    };
    for (const auto& c : cases) {
        const BorderInsets got = borderInsets({c.style, "FFFFFF", c.percent}, c.w, c.h);
        EXPECT_DOUBLE_EQ(got.side, c.insets.side);
        EXPECT_DOUBLE_EQ(got.bottom, c.insets.bottom);
    }
    // Whole pixels, halves away from zero: 2.5 % of 101 is 2.525 → 3; 0.5 % of 101 (0.505 → 1, bottom 2.525 → 3).
    EXPECT_EQ(borderPixelInsets({S::solidEven, "FFFFFF", 2.5}, 300, 101), (BorderPixelInsets{3, 3}));
    // The bottom is rounded from the exact value and not from the rounded side: five times the
    // rounded 1 would give 5 instead of 3.
    EXPECT_EQ(borderPixelInsets({S::polaroid, "FFFFFF", 0.5}, 300, 101), (BorderPixelInsets{1, 3}));
    // Here 1 % of 150 is 1.5, which rounds to 2, and five times 1.5 is 7.5, which rounds to 8 and
    // not to 10.
    EXPECT_EQ(borderPixelInsets({S::polaroid, "FFFFFF", 1}, 150, 150), (BorderPixelInsets{2, 8}));
}

TEST(TemplateCardTest, CardsForSizeMatchAndCamera) {
    const auto ids = [](const std::vector<TemplateCard>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c.id());
        return out;
    };
    const TemplateRecipeMatch match{"N", "A", "FUJIFILM", std::nullopt};
    const auto body = [](std::optional<std::string> slug) {
        CameraModel m;
        m.id = "test-body";
        m.bodySlug = std::move(slug);
        return m;
    };
    // The cases below keep pointers to these three models, so they have to be named objects that
    // outlive the table.
    const CameraModel twoColours = body("fujifilm-x-t5"); // black, silver in the colour catalogue
    const CameraModel noSlug = body(std::nullopt);
    const CameraModel unlisted = body("no-such-slug-in-the-colour-table");
    using V = std::vector<std::string>;
    // The size alone decides these first cards: ten for post, four for story. What a match or a
    // camera adds comes after them.
    const V post{"layout1", "layout2", "layout3", "layout4", "layout5",
                 "layout6", "layout7", "layout8", "layout9", "layout10"};
    const V story{"layout1", "layout2", "layout3", "layout4"};
    const auto plus = [](V base, const V& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // A match adds layout11. A camera adds one layout12 card per colour in the catalogue, or a
    // single black one if its slug is not listed there. A camera without a slug adds nothing, and
    // neither does a null pointer, which stands for no camera.
    struct Case {
        const char* name;
        TemplateSize size;
        bool withMatch;
        const CameraModel* camera;
        V expected;
    } cases[] = {
        {"post alone", TemplateSize::post, false, nullptr, post},
        {"story, match, black and silver", TemplateSize::story, true, &twoColours,
         plus(story, {"layout11", "layout12#black", "layout12#silver"})},
        {"no body slug", TemplateSize::story, true, &noSlug, plus(story, {"layout11"})},
        {"slug without colour list", TemplateSize::post, false, &unlisted, plus(post, {"layout12#black"})},
        {"match only", TemplateSize::post, true, nullptr, plus(post, {"layout11"})},
        {"model only", TemplateSize::story, false, &twoColours, plus(story, {"layout12#black", "layout12#silver"})},
    };
    for (const auto& c : cases) {
        const auto cards =
            TemplateCard::cards(c.size, c.withMatch ? std::optional(match) : std::nullopt, c.camera);
        EXPECT_EQ(ids(cards), c.expected) << c.name;
        // Ids are pairwise different, and so are the cards as set members.
        const std::unordered_set<TemplateCard> set(cards.begin(), cards.end());
        EXPECT_EQ(set.size(), cards.size()) << c.name;
        // A colour is set exactly on the layout12 cards, so its presence and the layout must agree
        // in both directions.
        for (const auto& card : cards)
            EXPECT_EQ(card.cameraColor.has_value(), card.templateID == TemplateID::layout12) << c.name;
    }
}

TEST(TemplateCardTest, IdsEqualityAndHash) {
    const TemplateCard plain{TemplateID::layout12, std::nullopt}, black{TemplateID::layout12, "black"},
        silver{TemplateID::layout12, "silver"}, upper{TemplateID::layout12, "Black"};
    EXPECT_EQ(plain.id(), "layout12");
    // The id is the layout's raw value, followed by # and the colour if there is one. That keeps
    // the colour variants of one layout apart.
    EXPECT_EQ(black.id(), "layout12#black");
    EXPECT_EQ((TemplateCard{TemplateID::layout3, std::nullopt}).id(), "layout3");
    EXPECT_NE(plain, black);
    EXPECT_NE(black, silver);
    EXPECT_NE(black, upper); // colours compare exactly
    // Both the layout and the colour take part in the comparison; an equal colour on another
    // layout is a different card.
    EXPECT_NE((TemplateCard{TemplateID::layout11, "black"}), black);
    EXPECT_EQ(black, (TemplateCard{TemplateID::layout12, "black"}));
    // Equal cards hash equally; a card works as a map key.
    EXPECT_EQ(std::hash<TemplateCard>{}(black), std::hash<TemplateCard>{}(TemplateCard{TemplateID::layout12, "black"}));
    // Four cards of the same layout stay four keys, because no colour, "black", "silver" and
    // "Black" all count as different.
    std::unordered_map<TemplateCard, int> keyed{{plain, 0}, {black, 1}, {silver, 2}, {upper, 3}};
    EXPECT_EQ(keyed.size(), 4u);
    EXPECT_EQ(keyed.at(TemplateCard{TemplateID::layout12, "silver"}), 2);
    EXPECT_EQ(keyed.at(TemplateCard{TemplateID::layout12, std::nullopt}), 0);
}

TEST(TemplateSlotsTest, SlotCountsAndFollowingPhotos) {
    // The tables are indexed by the enumerator's value, so layout1 has to be 0 and the order of
    // the enumerators must hold. In story the first ten layouts take one photo each, while
    // layout11 and layout12 take four in either size.
    const std::vector<int> post = {1, 2, 2, 4, 1, 1, 1, 2, 3, 1, 4, 4};
    const std::vector<int> story = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(templateSlotCount(TemplateID(i), TemplateSize::post), post[std::size_t(i)]) << i;
        EXPECT_EQ(templateSlotCount(TemplateID(i), TemplateSize::story), story[std::size_t(i)]) << i;
    }
    using P = std::filesystem::path;
    const std::vector<P> listing = {"A", "B", "C", "D", "E"};
    // The list is read as a ring from the photo after the given one: after D come E, then A and B.
    EXPECT_EQ(followingPhotos(listing, "D", 3), (std::vector<P>{"E", "A", "B"}));
    // The walk ends before it returns to the photo itself, so a short folder gives fewer photos
    // than asked for and none twice.
    EXPECT_EQ(followingPhotos({"A", "B"}, "A", 3), (std::vector<P>{"B"}));
    EXPECT_TRUE(followingPhotos({"A"}, "A", 3).empty());
    // A photo that is not in the listing has no followers; the search does not start from the
    // beginning instead.
    EXPECT_TRUE(followingPhotos(listing, "Z", 3).empty());
    EXPECT_TRUE(followingPhotos(listing, "A", 0).empty());
}

TEST(ExportNamingTest, DefaultNamesAndExtension) {
    const std::optional<std::filesystem::path> photo = std::filesystem::path("/p/DSCF0001.JPG");
    // The name is the photo's stem, the size, the layout and, if given, a last suffix. The
    // original extension is dropped, so .JPG becomes .jpg.
    EXPECT_EQ(ExportNaming::templateFileName(photo, TemplateSize::story, TemplateID::layout3, std::nullopt),
              "DSCF0001_story_layout3.jpg");
    EXPECT_EQ(ExportNaming::templateFileName(photo, TemplateSize::post, TemplateID::layout12, "c"),
              "DSCF0001_post_layout12_c.jpg");
    EXPECT_EQ(ExportNaming::borderFileName(photo), "DSCF0001_border.jpg");
    // Without a photo, "Untitled" takes the place of the stem.
    EXPECT_EQ(ExportNaming::borderFileName(std::nullopt), "Untitled_border.jpg");
    EXPECT_EQ(ExportNaming::withJpegExtension("/x/a"), "/x/a.jpg");
    // An extension that already means JPEG is kept in its own spelling. Any other is treated as
    // part of the name, so "a.png" becomes "a.png.jpg" and is not replaced.
    EXPECT_EQ(ExportNaming::withJpegExtension("/x/a.JPEG"), "/x/a.JPEG");
    EXPECT_EQ(ExportNaming::withJpegExtension("/x/a.png"), "/x/a.png.jpg");
    // The photo's own folder is the starting point; without a photo it is the folder passed as the
    // second argument.
    EXPECT_EQ(ExportNaming::startFolder(photo, std::nullopt), std::filesystem::path("/p"));
    EXPECT_EQ(ExportNaming::startFolder(std::nullopt, std::filesystem::path("/pics")), std::filesystem::path("/pics"));
}

TEST(TemplateCard, PreviewLabel) {
    // The number is the layout's place among the fixed layouts of that size. A layout outside them
    // gets number 1: layout11 and layout12, and layout5 in story, where the fixed ones end at
    // layout4.
    const struct {
        TemplateSize size;
        TemplateID id;
        const char* label;
    } cases[] = {
        {TemplateSize::post, TemplateID::layout1, "Template 1 preview"},
        {TemplateSize::post, TemplateID::layout10, "Template 10 preview"},
        {TemplateSize::post, TemplateID::layout11, "Template 1 preview"},
        {TemplateSize::story, TemplateID::layout4, "Template 4 preview"},
        {TemplateSize::story, TemplateID::layout5, "Template 1 preview"},
        {TemplateSize::story, TemplateID::layout12, "Template 1 preview"},
    };
    for (const auto& c : cases) EXPECT_EQ(templatePreviewLabel(c.size, c.id), c.label);
}

} // namespace
} // namespace zarid
