// Recipe texts into camera values, the ordered write steps, and the judgement
// of what the camera reads back.
#include "camera/FujifilmRecipeWriter.hpp"
#include "metadata/SpecData.hpp"

#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::FujifilmRecipeWriter;

namespace {

// An em dash is the catalogue's way to show an unset field. The values are filled in by position,
// one for each of the thirteen settings, so this list has to grow when RecipeSettings does.
RecipeSettings blankSettings() {
    const std::string d = "\u2014";
    return {d, d, d, d, d, d, d, d, d, d, d, d, d};
}

// Starting from a valid film simulation keeps the "no film simulation" warning out of the results,
// so a test sees just the warnings its own field causes.
RecipeSettings classicChrome() {
    RecipeSettings s = blankSettings();
    s.filmSimulation = "Classic Chrome";
    return s;
}

// Reduces the steps to their labels, so that tests can compare order and presence without the
// payloads.
std::vector<std::string> labels(const std::vector<WriteStep>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s.label);
    return out;
}

const FujifilmPTPSpec& spec() { return SpecData::fujifilmPTP(); }

} // namespace

// Comparing whole Parsed values proves more than the warning: a blank field must leave its value
// unset too, not at zero or some default.
TEST(RecipeParsing, AllBlankGivesOnlyTheFilmSimulationWarning) {
    const Parsed p = parseRecipe(blankSettings());
    Parsed expected;
    expected.warnings = {{"Film Simulation", "Recipe has no film simulation set."}};
    EXPECT_EQ(p, expected);
    // Hyphens, with or without spaces around them, and the empty string count as blank just like
    // the em dash. They must not end in a "Couldn't parse" warning.
    RecipeSettings dashes = blankSettings();
    dashes.grainEffect = "--";
    dashes.highlight = " - ";
    dashes.whiteBalance = "";
    EXPECT_EQ(parseRecipe(dashes), expected);
}

TEST(RecipeParsing, FieldCases) {
    struct Case {
        // The setting that the row replaces in an otherwise plain recipe.
        std::string RecipeSettings::*field;
        std::string text;
        // Looks at the parsed value alone. Warnings are compared separately, so a row can expect a
        // value and a warning together, as "R+12 B-2" does.
        std::function<bool(const Parsed&)> check;
        std::vector<Warning> warnings;
    };
    // Rebuilds a Parsed that takes the film simulation and warnings from p and leaves the other
    // members at their defaults; equality then means no other field was set. The film simulation
    // is copied, so this check says nothing about it. The list is positional and must follow the
    // order of members in Parsed.
    const auto none = [](const Parsed& p) { return p == Parsed{p.filmSimulation, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, p.warnings, {}}; };
    // Shared by three rows: the automatic modes are recognised and explained, where an unknown
    // text such as "DR800" merely fails to parse.
    const std::string autoDR = "Auto / DR-Priority modes can't be saved to a custom slot \u2014 set manually on the camera.";
    // Tones are kept times ten and rounded, with halves away from zero: 1.25 gives 12.5 and then
    // 13. In a shift the last number for a colour wins, so "R1 R4" gives 4, and digits too long
    // for an integer leave the colour unset without a warning. Noise reduction goes through a
    // table: "+2" is wire value 0, so zero there is a real setting and must not be taken for
    // unset.
    const Case cases[] = {
        {&RecipeSettings::filmSimulation, "  CLASSIC chrome ", [](const Parsed& p) { return p.filmSimulation->wireValue == 11; }, {}},
        {&RecipeSettings::filmSimulation, " Kodachrome ", none, {{"Film Simulation", "Unknown film simulation: \"Kodachrome\""}}},
        {&RecipeSettings::dynamicRange, "DR-Auto", none, {{"Dynamic Range", autoDR}}},
        {&RecipeSettings::dynamicRange, "D-Range Priority", none, {{"Dynamic Range", autoDR}}},
        {&RecipeSettings::dynamicRange, "auto", none, {{"Dynamic Range", autoDR}}},
        {&RecipeSettings::dynamicRange, "DR 200", [](const Parsed& p) { return p.dynamicRange == 200; }, {}},
        {&RecipeSettings::dynamicRange, "400%", [](const Parsed& p) { return p.dynamicRange == 400; }, {}},
        {&RecipeSettings::dynamicRange, "DR800", none, {{"Dynamic Range", "Couldn't parse \"DR800\""}}},
        {&RecipeSettings::grainEffect, "Strong/", [](const Parsed& p) { return p.grain->name == "Strong/Small"; }, {}},
        {&RecipeSettings::grainEffect, "Weak/Medium", [](const Parsed& p) { return p.grain->name == "Weak/Small"; }, {}},
        {&RecipeSettings::grainEffect, "Strong / Large", [](const Parsed& p) { return p.grain->name == "Strong/Large"; }, {}},
        {&RecipeSettings::grainEffect, "Off", [](const Parsed& p) { return p.grain->name == "Off"; }, {}},
        {&RecipeSettings::grainEffect, "/", none, {{"Grain Effect", "Couldn't parse \"/\""}}},
        {&RecipeSettings::colorChromeEffect, "Strong", [](const Parsed& p) { return p.colorChrome->wireValue == 3; }, {}},
        {&RecipeSettings::colorChromeFXBlue, "Medium", none, {{"CC FX Blue", "Couldn't parse \"Medium\""}}},
        {&RecipeSettings::whiteBalance, "Custom 2", none, {{"White Balance", "\"Custom 2\" \u2014 Custom WB slots must be set on the camera, not over USB."}}},
        {&RecipeSettings::whiteBalance, "custom", none, {{"White Balance", "\"custom\" \u2014 Custom WB slots must be set on the camera, not over USB."}}},
        {&RecipeSettings::whiteBalance, "5500K", [](const Parsed& p) { return p.wbKelvin == 5500 && p.wbMode->name == "Color Temperature"; }, {}},
        {&RecipeSettings::whiteBalance, "5500 k", [](const Parsed& p) { return p.wbKelvin == 5500; }, {}},
        {&RecipeSettings::whiteBalance, "10000K", [](const Parsed& p) { return p.wbKelvin == 10000; }, {}},
        {&RecipeSettings::whiteBalance, "2400K", none, {{"White Balance", "Couldn't parse \"2400K\""}}},
        {&RecipeSettings::whiteBalance, "Kelvin 5500", none, {{"White Balance", "Couldn't parse \"Kelvin 5500\""}}},
        {&RecipeSettings::whiteBalance, "Day-Light", [](const Parsed& p) { return p.wbMode->name == "Daylight" && !p.wbKelvin; }, {}},
        {&RecipeSettings::whiteBalanceShift, "R+2 B-4", [](const Parsed& p) { return p.wbShiftRed == 2 && p.wbShiftBlue == -4; }, {}},
        {&RecipeSettings::whiteBalanceShift, "r3", [](const Parsed& p) { return p.wbShiftRed == 3 && !p.wbShiftBlue; }, {}},
        {&RecipeSettings::whiteBalanceShift, "R\u22123", [](const Parsed& p) { return p.wbShiftRed == -3; }, {}},
        {&RecipeSettings::whiteBalanceShift, "R1 R4", [](const Parsed& p) { return p.wbShiftRed == 4; }, {}},
        {&RecipeSettings::whiteBalanceShift, "R+12 B-2", [](const Parsed& p) { return !p.wbShiftRed && p.wbShiftBlue == -2; },
         {{"WB Shift Red", "Value 12 is outside Fujifilm's -9...+9 range \u2014 skipped."}}},
        {&RecipeSettings::whiteBalanceShift, "R99999999999999999999 B1", [](const Parsed& p) { return !p.wbShiftRed && p.wbShiftBlue == 1; }, {}},
        {&RecipeSettings::whiteBalanceShift, "+2 Red, -4 Blue", none, {{"White Balance Shift", "Couldn't parse \"+2 Red, -4 Blue\""}}},
        {&RecipeSettings::highlight, "+1.5", [](const Parsed& p) { return p.highlight == 15; }, {}},
        {&RecipeSettings::highlight, " 1", [](const Parsed& p) { return p.highlight == 10; }, {}},
        {&RecipeSettings::highlight, "1.25", [](const Parsed& p) { return p.highlight == 13; }, {}},
        {&RecipeSettings::shadow, "-0.5", [](const Parsed& p) { return p.shadow == -5; }, {}},
        {&RecipeSettings::highlight, "4.5", none, {{"Highlight", "Value 4.5 is outside the -2.0\u20264.0 range \u2014 skipped."}}},
        {&RecipeSettings::highlight, "5", none, {{"Highlight", "Value 5.0 is outside the -2.0\u20264.0 range \u2014 skipped."}}},
        {&RecipeSettings::clarity, "1e0", [](const Parsed& p) { return p.clarity == 10; }, {}},
        {&RecipeSettings::sharpness, " soft ", none, {{"Sharpness", "Couldn't parse \" soft \""}}},
        {&RecipeSettings::noiseReduction, "+2", [](const Parsed& p) { return p.noiseReduction == 0; }, {}},
        {&RecipeSettings::noiseReduction, "-4", [](const Parsed& p) { return p.noiseReduction == 0x8000; }, {}},
        {&RecipeSettings::noiseReduction, "-5", none, {{"Noise Reduction", "Value -5 is outside the -4\u2026+4 range \u2014 skipped."}}},
        {&RecipeSettings::noiseReduction, "2.0", none, {{"Noise Reduction", "Couldn't parse \"2.0\""}}},
        {&RecipeSettings::noiseReduction, "Standard", none, {{"Noise Reduction", "Couldn't parse \"Standard\""}}},
    };
    for (const Case& c : cases) {
        RecipeSettings s = classicChrome();
        // Rows for the film simulation overwrite the Classic Chrome set just above.
        s.*(c.field) = c.text;
        const Parsed p = parseRecipe(s);
        EXPECT_TRUE(c.check(p)) << c.text;
        // The whole list is compared, so an extra warning fails the row as much as a missing one.
        EXPECT_EQ(p.warnings, c.warnings) << c.text;
    }
}

// The fields are assigned last to first, so the expected order can come only from the parser's own
// sequence.
TEST(RecipeParsing, WarningsFollowTheFieldOrder) {
    RecipeSettings s = blankSettings();
    s.noiseReduction = "x";
    s.highlight = "x";
    s.grainEffect = "x";
    s.filmSimulation = "x";
    std::vector<std::string> order;
    for (const auto& w : parseRecipe(s).warnings) order.push_back(w.label);
    EXPECT_EQ(order, (std::vector<std::string>{"Film Simulation", "Grain Effect", "Highlight", "Noise Reduction"}));
}

TEST(RecipeParsing, ValuesTheBodyDoesNotTakeAreRefused) {
    // Levels: 1-2 X-Trans I-III bodies, 3 the X-H1, 4 X-Trans IV, 5 X-Trans V; none: a body the catalogue lacks.
    struct Case {
        std::string RecipeSettings::*field;
        std::string text;
        // Without a level, the tables expect tones in halves and no film simulation held back.
        std::optional<std::int64_t> level;
        // Empty when the body takes the value, so the table also guards against refusing too much.
        std::vector<Warning> refusals;
    };
    // The refusal quotes the recipe's text, then this phrase, then the step size, for example
    // "+1.3" with 0.5.
    const std::string between = " falls between this camera's steps of ";
    // Neutral values such as clarity "0" or grain "off" pass on bodies without the feature, since
    // they ask for nothing. The quoted text is trimmed, and in shifts a typographic minus becomes
    // a plain one. In "R+1.5 R+2" the 2 replaces the 1.5, so nothing is refused; in "R+1.5 R+12"
    // the 12 is out of range and skipped, which leaves 1.5 as the value to judge.
    const Case cases[] = {
        // Tones: halves from the fourth generation on, whole numbers before; colour, sharpness and clarity whole.
        {&RecipeSettings::highlight, "+1.3", 5, {{"Highlight", "\"+1.3\"" + between + "0.5."}}},
        {&RecipeSettings::highlight, "1.25", std::nullopt, {{"Highlight", "\"1.25\"" + between + "0.5."}}},
        {&RecipeSettings::highlight, "+1.5", 4, {}},
        {&RecipeSettings::highlight, "+1.5", std::nullopt, {}},
        {&RecipeSettings::highlight, "+1.5", 3, {{"Highlight", "\"+1.5\"" + between + "1."}}},
        {&RecipeSettings::highlight, "+2", 1, {}},
        {&RecipeSettings::shadow, "-0.5", 5, {}},
        {&RecipeSettings::shadow, " -0.5 ", 2, {{"Shadow", "\"-0.5\"" + between + "1."}}},
        {&RecipeSettings::shadow, "0.75", 5, {{"Shadow", "\"0.75\"" + between + "0.5."}}},
        {&RecipeSettings::color, "+1.5", 5, {{"Color", "\"+1.5\"" + between + "1."}}},
        {&RecipeSettings::color, "-3", 1, {}},
        {&RecipeSettings::sharpness, "-0.5", 5, {{"Sharpness", "\"-0.5\"" + between + "1."}}},
        {&RecipeSettings::clarity, "1.5", 5, {{"Clarity", "\"1.5\"" + between + "1."}}},
        {&RecipeSettings::clarity, "+2", 4, {{"Clarity", "\"+2\" is not available on this camera."}}},
        {&RecipeSettings::clarity, "0", 4, {}},
        // Colour temperatures in 10 K steps.
        {&RecipeSettings::whiteBalance, "5505K", 5, {{"White Balance", "\"5505K\"" + between + "10 K."}}},
        {&RecipeSettings::whiteBalance, "5510 K", 1, {}},
        // White-balance shifts in whole steps; only the value that would be written counts.
        {&RecipeSettings::whiteBalanceShift, "R+1.5 B-2", 5, {{"WB Shift Red", "\"R+1.5\"" + between + "1."}}},
        {&RecipeSettings::whiteBalanceShift, "R+2 B\u22120.5", 5, {{"WB Shift Blue", "\"B-0.5\"" + between + "1."}}},
        {&RecipeSettings::whiteBalanceShift, "R1.0 B2", 5, {}},
        {&RecipeSettings::whiteBalanceShift, "R+1.5 R+2", 5, {}},
        {&RecipeSettings::whiteBalanceShift, "R+1.5 R+12", 5, {{"WB Shift Red", "\"R+1.5\"" + between + "1."}}},
        // Grain from the third generation, its size from the fourth.
        {&RecipeSettings::grainEffect, "Weak/Large", 3, {{"Grain Effect", "\"Weak/Large\" is not available on this camera."}}},
        {&RecipeSettings::grainEffect, "Strong", 3, {}},
        {&RecipeSettings::grainEffect, "Strong", 2, {{"Grain Effect", "\"Strong\" is not available on this camera."}}},
        {&RecipeSettings::grainEffect, "off", 1, {}},
        // Colour chrome and its FX blue from the fourth.
        {&RecipeSettings::colorChromeEffect, "Strong", 3, {{"Color Chrome", "\"Strong\" is not available on this camera."}}},
        {&RecipeSettings::colorChromeEffect, "Off", 1, {}},
        {&RecipeSettings::colorChromeFXBlue, "Weak", 3, {{"CC FX Blue", "\"Weak\" is not available on this camera."}}},
        // Film simulations by the generation that brought them.
        {&RecipeSettings::filmSimulation, "Nostalgic Neg.", 4, {{"Film Simulation", "\"Nostalgic Neg.\" is not available on this camera."}}},
        {&RecipeSettings::filmSimulation, "classic chrome", 1, {{"Film Simulation", "\"classic chrome\" is not available on this camera."}}},
        {&RecipeSettings::filmSimulation, "Acros+R", 3, {}},
        {&RecipeSettings::filmSimulation, "Reala ACE", std::nullopt, {}},
        // Noise reduction is read as a whole level of the catalogue's table.
        {&RecipeSettings::noiseReduction, "-4", 1, {}},
    };
    for (const Case& c : cases) {
        RecipeSettings s = blankSettings();
        // Provia passes at the lowest level in the table, so it adds no refusal of its own. Some
        // film simulation is needed, because without one the other settings are not judged.
        s.filmSimulation = "Provia";
        s.*(c.field) = c.text;
        const Parsed p = parseRecipe(s, Body{c.level});
        // The 0 stands for "no level" in the failure message and is not passed to the parser.
        EXPECT_EQ(p.refusals, c.refusals) << c.text << " on level " << c.level.value_or(0);
        // A refusal is no parse warning: the value itself is understood.
        if (c.text != "R+1.5 R+12") {
            // The exempt row does carry a warning, because its 12 lies outside the -9 to +9 range.
            EXPECT_TRUE(p.warnings.empty()) << c.text;
        }
    }

    // Values that are not written are not refused: the colour of a monochrome
    // simulation, and everything without a film simulation.
    RecipeSettings mono = blankSettings();
    // A colour value has no step to go into with a monochrome simulation, so its half step can do
    // no harm.
    mono.filmSimulation = "Acros";
    mono.color = "+1.5";
    EXPECT_TRUE(parseRecipe(mono, Body{5}).refusals.empty());
    // An unknown name leaves the film simulation unset. Then just the slot and its name would be
    // written, so the bad highlight is ignored as well.
    mono.filmSimulation = "Kodachrome";
    mono.highlight = "+1.3";
    EXPECT_TRUE(parseRecipe(mono, Body{5}).refusals.empty());

    // Both settings named, in the fields' order.
    RecipeSettings s = blankSettings();
    s.filmSimulation = "Classic Chrome";
    // Color is assigned before Highlight here, yet the reason names Highlight first.
    s.color = "+1.5";
    s.highlight = "+1.3";
    const Parsed p = parseRecipe(s, Body{5});
    // The refused value is still parsed and kept, as 1.3 times ten. Parsing and judging are
    // separate, so callers must look at the refusals before they write.
    EXPECT_EQ(p.highlight, 13);
    // The refusals are joined by a space, each as label and reason, with one closing sentence for
    // them all.
    EXPECT_EQ(refusalReason(p.refusals),
              "Highlight \"+1.3\" falls between this camera's steps of 0.5. Color \"+1.5\" falls between this "
              "camera's steps of 1. Nothing was written to the camera.");
}

TEST(WriteSteps, OrderAndConditions) {
    // Only the film simulation is carried over into an empty Parsed, which shows that unset fields
    // produce no steps.
    Parsed onlySim;
    onlySim.filmSimulation = parseRecipe(classicChrome()).filmSimulation;
    EXPECT_EQ(labels(makeWriteSteps(onlySim, 1, "x")), (std::vector<std::string>{"Slot", "Name", "Film Simulation"}));

    RecipeSettings full = classicChrome();
    full.dynamicRange = "DR400";
    full.grainEffect = "Weak/Small";
    full.colorChromeEffect = "Strong";
    full.colorChromeFXBlue = "Weak";
    full.whiteBalance = "5200K";
    full.whiteBalanceShift = "R+2 B-4";
    full.highlight = "-1.5";
    full.shadow = "+1";
    full.color = "2";
    full.sharpness = "-1";
    full.noiseReduction = "-4";
    full.clarity = "-2";
    const Parsed all = parseRecipe(full);
    // The payload checks below use fixed positions in the step list, and a setting that failed to
    // parse would shift them.
    ASSERT_TRUE(all.warnings.empty());
    const auto steps = makeWriteSteps(all, 3, "my recipe");
    EXPECT_EQ(labels(steps), (std::vector<std::string>{"Slot", "Name", "Film Simulation", "Dynamic Range", "Grain Effect",
                                                       "Color Chrome", "CC FX Blue", "White Balance", "WB Kelvin",
                                                       "WB Shift Red", "WB Shift Blue", "Highlight", "Shadow", "Color",
                                                       "Sharpness", "Noise Reduction", "Clarity"}));
    // Numbers travel as 16 bits with the low byte first, so slot 3 is 03 00.
    EXPECT_EQ(steps[0].payload, (Bytes{0x03, 0x00}));
    EXPECT_EQ(steps[0].propertyCode, spec().propertyCodes.slotSelector);
    // The slot name is upper-cased before it is encoded.
    EXPECT_EQ(steps[1].payload, encodePTPString("MY RECIPE"));
    // White-balance shifts are sent unscaled: red +2 is 02 00, and blue -4 is 0xFFFC, so FC FF.
    EXPECT_EQ(steps[9].payload, (Bytes{0x02, 0x00}));
    EXPECT_EQ(steps[10].payload, (Bytes{0xFC, 0xFF}));
    // Tones are sent times ten: -1.5 becomes -15, which is 0xFFF1, so F1 FF.
    EXPECT_EQ(steps[11].payload, (Bytes{0xF1, 0xFF}));
    // Noise reduction uses the table's value and no arithmetic: "-4" is 0x8000, sent as 00 80.
    EXPECT_EQ(steps[15].payload, (Bytes{0x00, 0x80}));

    // Without a film simulation only the slot is chosen and named.
    Parsed noSim = all;
    // The other values are still present in this copy; it is the missing film simulation that
    // holds their steps back.
    noSim.filmSimulation.reset();
    EXPECT_EQ(labels(makeWriteSteps(noSim, 1, "")), (std::vector<std::string>{"Slot", "Name"}));
    // A name of spaces alone is empty after trimming and is replaced by a default, so the slot
    // never gets a blank name.
    EXPECT_EQ(makeWriteSteps(noSim, 1, "  ")[1].payload, encodePTPString("RECIPE"));

    // Monochrome drops Color; Kelvin only with the colour-temperature mode.
    RecipeSettings mono = full;
    mono.filmSimulation = "Acros";
    // Daylight gives a white-balance mode without a temperature, so the Kelvin step goes and the
    // red shift moves up behind the mode.
    mono.whiteBalance = "Daylight";
    const auto monoSteps = labels(makeWriteSteps(parseRecipe(mono), 1, "x"));
    EXPECT_EQ(std::count(monoSteps.begin(), monoSteps.end(), "Color"), 0);
    EXPECT_EQ(std::count(monoSteps.begin(), monoSteps.end(), "WB Kelvin"), 0);
    const auto shadow = std::find(monoSteps.begin(), monoSteps.end(), "Shadow");
    // Stops the test here if Shadow is missing, because the next line reads the element after it.
    ASSERT_NE(shadow, monoSteps.end());
    EXPECT_EQ(*(shadow + 1), "Sharpness");
    EXPECT_EQ(*(std::find(monoSteps.begin(), monoSteps.end(), "White Balance") + 1), "WB Shift Red");
}

TEST(WriteSteps, SlotNamesAreCutToTheCatalogueLimit) {
    // Works on a copy, since spec() hands out a reference to the catalogue the other tests share.
    FujifilmPTPSpec small = spec();
    small.slotNameMaxLength = 4;
    // Trimming and upper-casing come before the cut: "MY RECIPE" cut to four characters is "MY R",
    // the space counted. Cutting first would have spent two of the four on leading spaces.
    EXPECT_EQ(makeWriteSteps(Parsed{}, 1, "  my recipe  ", small)[1].payload, encodePTPString("MY R"));
}

TEST(ReadBack, VerificationAndDescriptions) {
    using K = WriteStep::ValueKind;
    // The payload 0F 00 is 15, which a tone shows as +1.5.
    const WriteStep highlight{0xD19D, {0x0F, 0x00}, "Highlight", K::toneX10};
    // No warning is returned when the stored value equals the requested one.
    EXPECT_FALSE(verifyReadBack(highlight, Bytes{0x0F, 0x00}));
    EXPECT_FALSE(verifyReadBack(highlight, Bytes{0x0F, 0x00, 0xAA, 0xBB})); // four bytes, first two equal
    // The bytes 0A 00 are 10, shown as +1 without a decimal part.
    EXPECT_EQ(verifyReadBack(highlight, Bytes{0x0A, 0x00}),
              (Warning{"Highlight", "Requested +1.5; camera stored +1. Value may be outside this body's supported range."}));
    // A reply too short for a 16-bit value is read as 0, so it ends in a mismatch warning and not
    // in a read past the end.
    EXPECT_EQ(verifyReadBack(highlight, Bytes{0x0F})->reason,
              "Requested +1.5; camera stored 0. Value may be outside this body's supported range.");
    const WriteStep name{0xD18D, encodePTPString("MY RECIPE"), "Name", K::ptpString};
    // Strings are compared as a whole; a stored name that is merely the beginning of the requested
    // one still counts as different.
    EXPECT_EQ(verifyReadBack(name, encodePTPString("MY REC"))->reason,
              "Requested \"MY RECIPE\"; camera stored \"MY REC\". Value may be outside this body's supported range.");
    EXPECT_FALSE(verifyReadBack(name, encodePTPString("MY RECIPE")));

    struct Case {
        Bytes bytes;
        K kind;
        std::string text;
    };
    // Tones are signed and divided by ten: FB FF is -5, so -0.5, and EC FF is -20, so -2. Positive
    // signed numbers get a plus and zero gets none, while unsigned ones stay bare: 07 80 is 32775.
    // Noise reduction is looked up backwards from wire value to level, so zero reads "+2", and
    // 0x8001, which the table lacks, is shown in hexadecimal. An empty string payload gives a pair
    // of quotation marks.
    const Case cases[] = {
        {{0x0F, 0x00}, K::toneX10, "+1.5"},   {{0x0A, 0x00}, K::toneX10, "+1"},    {{0xFB, 0xFF}, K::toneX10, "-0.5"},
        {{0x00, 0x00}, K::toneX10, "0"},      {{0xEC, 0xFF}, K::toneX10, "-2"},    {{0x02, 0x00}, K::int16, "+2"},
        {{0xFC, 0xFF}, K::int16, "-4"},       {{0x00, 0x00}, K::int16, "0"},       {{0x07, 0x80}, K::uint16, "32775"},
        {{0x00, 0x80}, K::noiseReduction, "-4"}, {{0x00, 0x10}, K::noiseReduction, "+1"},
        {{0x00, 0x00}, K::noiseReduction, "+2"}, {{0x01, 0x80}, K::noiseReduction, "0x8001"},
        {{0x05}, K::uint16, "0"},             {{}, K::ptpString, "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(describeValue(c.bytes, c.kind), c.text) << c.text;

    // A level whose wire value the table lacks is shown in hexadecimal.
    FujifilmPTPSpec noMinusFour = spec();
    // The level is removed from a copy that is then passed in, so the result shows that
    // describeValue searches the catalogue it is given and has no fixed list of levels.
    noMinusFour.highISONR.erase("-4");
    EXPECT_EQ(describeValue(Bytes{0x00, 0x80}, K::noiseReduction, noMinusFour), "0x8000");
}
