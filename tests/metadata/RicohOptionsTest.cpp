// Ricoh option rules on the shipped "ricoh-menu" catalogue.
#include <gtest/gtest.h>

#include "core/Json.hpp"
#include "metadata/RicohOptions.hpp"
#include "metadata/SpecData.hpp"

namespace zarid {
namespace {

using namespace RicohOptions;
// Used for empty optionals of text, truth values and enumerators alike, so "no answer" stays
// distinct from false in the tables below.
const auto unset = std::nullopt;

TEST(RicohOptions, NonNumericToning) {
    // The result has three states: empty for absent or empty text, false for a number, true for
    // other text. One leading plus is dropped and the rest must be a whole signed 64-bit integer,
    // so "++2" and "+-2" count as numbers, while " 2", "2.5" and a value of twenty nines, which
    // overflows, don't.
    const std::pair<std::optional<std::string>, std::optional<bool>> cases[] = {
        {unset, unset}, {"", unset}, {"+", true}, {"+2", false}, {"-3", false}, {"4", false}, {"Sepia", true},
        {"++2", false}, {"+-2", false}, {"2.5", true}, {" 2", true}, {"99999999999999999999", true}, {"-", true}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(expected, isNonNumericToning(text)) << text.value_or("<absent>");
}

TEST(RicohOptions, ToningKindByImageControl) {
    // The second argument matters for the monotone controls, where true selects the colour kind
    // and false the strength kind. Bleach bypass gives the same kind with both values.
    EXPECT_EQ(ToningKind::bleachBypass(), toningKind("Bleach Bypass", false));
    EXPECT_EQ(ToningKind::bleachBypass(), toningKind("Bleach Bypass", true));
    EXPECT_EQ(ToningKind::cinema(), toningKind("Cinema (Green)", true));
    EXPECT_EQ(ToningKind::monotoneWith(MonotoneToningKind::color), toningKind("Monotone", true));
    EXPECT_EQ(ToningKind::monotoneWith(MonotoneToningKind::strength), toningKind("Soft Monotone", false));
    EXPECT_EQ(ToningKind::none(), toningKind("Standard", true));
    EXPECT_EQ(ToningKind::none(), toningKind("monotone", true)); // exact text

    EXPECT_EQ("color", rawValue(MonotoneToningKind::color));
    EXPECT_EQ(MonotoneToningKind::strength, monotoneToningKindFromRaw("strength"));
    EXPECT_EQ(unset, monotoneToningKindFromRaw("Color"));
    EXPECT_EQ(nlohmann::json("strength"), encodeMonotoneToningKind(MonotoneToningKind::strength));
    EXPECT_EQ(MonotoneToningKind::color, decodeMonotoneToningKind(nlohmann::json("color")));
    // The JSON decoder throws where the raw-text lookup returns an empty optional, both for an
    // unknown spelling and for a value that isn't text.
    EXPECT_THROW(decodeMonotoneToningKind(nlohmann::json("Color")), json::DecodeError);
    EXPECT_THROW(decodeMonotoneToningKind(nlohmann::json(1)), json::DecodeError);
}

// One row of inputs with both results expected from them, the generation number and the label. An
// absent optional and an empty text are different inputs here, so rows must choose between them
// with care.
struct GenerationCase {
    const char* imageControl;
    const char* whiteBalance;
    std::optional<std::string> grainSize;
    std::optional<std::string> toning;
    int generation;
    const char* label;
};

TEST(RicohOptions, RequiredGenerationAndLabel) {
    // One setting that needs the newer camera raises the result to 2. "Multi Auto White Balance"
    // alone stays at 1 but excludes GR IV, so adding the grain size "Small" gives 2 together with
    // the conflict label. Grain size counts even when it is empty text.
    const GenerationCase cases[] = {
        {"Standard", "Auto White Balance", unset, unset, 1, "Requires GR III or newer"},
        {"Monotone", "Auto White Balance", unset, "Sepia", 2, "Requires GR IV"},
        {"Monotone", "Auto White Balance", unset, "+2", 1, "Requires GR III or newer"},
        {"Monotone", "Auto White Balance", unset, "", 2, "Requires GR IV"}, // present but empty counts as a colour
        {"Monotone", "Auto White Balance", unset, unset, 1, "Requires GR III or newer"},
        {"Standard", "Auto White Balance", "", unset, 2, "Requires GR IV"},
        {"Cinema (Yellow)", "Daylight", unset, unset, 2, "Requires GR IV"},
        {"Standard", "Auto WB (White Pri.)", unset, unset, 2, "Requires GR IV"},
        {"Standard", "Multi Auto White Balance", unset, unset, 1, "Requires GR III (not GR IV)"},
        {"Standard", "Multi Auto White Balance", "Small", unset, 2,
         "Incompatible: mixes GR III-only and GR IV-only settings"},
        {"Standard", "Daylight", unset, "Sepia", 1, "Requires GR III or newer"}, // colour toning off a monotone control
    };
    for (const auto& c : cases) {
        // The fields are filled by position, so the order of members in `GenerationInputs`
        // matters: two neighbours share a type and could be swapped without a compile error.
        GenerationInputs in{c.imageControl, c.whiteBalance, c.grainSize, c.toning};
        EXPECT_EQ(c.generation, requiredGeneration(in)) << c.imageControl << " " << c.whiteBalance;
        EXPECT_EQ(c.label, compatibilityLabel(in)) << c.imageControl << " " << c.whiteBalance;
    }
}

TEST(RicohOptions, CompensationTexts) {
    // The first argument is the amber-blue shift, where positive is B and negative is A. The
    // second is green-magenta, where positive is G and negative is M, and its text comes first: -1
    // and 4 give "G4 A1".
    EXPECT_EQ("0", wbCompensationText(0, 0));
    EXPECT_EQ("B2", wbCompensationText(2, 0));
    EXPECT_EQ("G4 A1", wbCompensationText(-1, 4));
    EXPECT_EQ("M3 B2", wbCompensationText(2, -3));
    EXPECT_EQ(unset, gmCompensationText(0));
    // The magnitude of the smallest 64-bit integer is one more than the largest positive one, so
    // negating it in the same type would overflow.
    EXPECT_EQ("M9223372036854775808", gmCompensationText(INT64_MIN));
    EXPECT_EQ("A14", abCompensationText(-14));
}

TEST(RicohOptions, FilterColours) {
    // A label can be looked up by colour name or by its digit. Matching is by case, so "red" falls
    // back to "Off".
    EXPECT_EQ("4 (Red)", filterColorLabel("Red"));
    EXPECT_EQ("4 (Red)", filterColorLabel("4"));
    EXPECT_EQ("1 (Green)", filterColorLabel("1"));
    EXPECT_EQ("Off", filterColorLabel("red"));
    EXPECT_EQ("Off", filterColorLabel("Off"));
    EXPECT_EQ("Red", filterColorName("4 (Red)"));
    EXPECT_EQ("Yellow", filterColorName("2 (Yellow)"));
    EXPECT_EQ("Off", filterColorName("Off"));
    EXPECT_EQ("Off", filterColorName("4 (red)"));
    // Every filter label of the menu maps to a colour and back.
    for (const auto& label : SpecData::ricohMenu().filterEffects)
        EXPECT_EQ(label, filterColorLabel(filterColorName(label))) << label;
}

TEST(RicohOptions, RangesComeFromTheCatalogue) {
    // The extra parentheses keep the preprocessor from splitting the braced values at their commas
    // into separate macro arguments.
    EXPECT_EQ((NumericRangeSpec{-14, 14, 1}), range("wbCompensation"));
    EXPECT_EQ((NumericRangeSpec{2500, 10000, 10}), range("kelvin"));
}

TEST(RicohOptionsDeathTest, MissingRangeStopsTheProgramNamingIt) {
    // `range` ends the process for an unknown key and doesn't throw, so the call has to run in a
    // child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(range("vibrance"), "ricoh-menu.json missing range 'vibrance'");
}

} // namespace
} // namespace zarid
