// Which body a USB device is, the catalogue lookups by recipe text, and the
// name written into a custom slot.
#include "camera/FujifilmPTPProperties.hpp"
#include "camera/USBVendorMap.hpp"
#include "metadata/SpecData.hpp"

#include <gtest/gtest.h>

using namespace zarid;
namespace P = FujifilmPTPProperties;

namespace {

// Flattens the variant so that a table row can state the alternative and its payload as one
// string. A result that is neither Known nor UnknownFujifilm falls through to "unsupported". The
// quotes around the unknown name keep an empty one visible, as in unknown ''.
std::string describe(const USBVendorMap::MatchResult& r) {
    if (const auto* k = std::get_if<USBVendorMap::Known>(&r)) return "known " + k->model.id;
    if (const auto* u = std::get_if<USBVendorMap::UnknownFujifilm>(&r)) return "unknown '" + u->name + "'";
    return "unsupported";
}

constexpr std::uint16_t kFuji = 0x04CB;

} // namespace

TEST(USBVendorMap, EveryNameRowFindsItsBody) {
    for (const auto& row : USBVendorMap::nameFragments()) {
        const std::string name = "FUJIFILM " + std::string(row.fragment);
        // A product id the catalogue knows wins over the name, so this lookup depends on 0x0001
        // not being one; otherwise the name rows would not be exercised.
        EXPECT_EQ(describe(USBVendorMap::match(kFuji, 0x0001, name)), "known " + std::string(row.modelID)) << name;
        // Case does not matter, and another vendor is still recognised by name.
        std::string lower(row.fragment);
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Neither vendor nor product can help here, and the "FUJIFILM " prefix is gone too, so the
        // match rests on the lower-cased fragment alone.
        EXPECT_EQ(describe(USBVendorMap::match(0x1234, std::nullopt, lower)), "known " + std::string(row.modelID))
            << lower;
    }
}

TEST(USBVendorMap, IdentifiesDevices) {
    struct Case {
        std::optional<std::uint16_t> vendor;
        std::optional<std::uint16_t> product;
        std::optional<std::string> name;
        std::string expected;
    };
    // The close model names guard the boundary rule. "X-T10" contains "X-T1", but the next
    // character is the digit 0, so the body stays unknown, while "X-T1 (PTP)" has a space there
    // and matches. An absent name gets the text "Fujifilm camera", whereas an empty one is kept as
    // it is.
    const Case cases[] = {
        {kFuji, 0x02D0, "FUJIFILM X-T5", "known fujifilm-x100vi"}, // the product id wins
        {kFuji, 0x02D0, std::nullopt, "known fujifilm-x100vi"},
        {0x1234, 0x02D0, "Camera", "unsupported"},                  // only Fujifilm's product ids count
        {kFuji, 0x0123, "FUJIFILM X-T20", "known fujifilm-x-t20"},
        {kFuji, 0x0123, "FUJIFILM X-T2", "known fujifilm-x-t2"},
        {kFuji, std::nullopt, "X-T30 II", "known fujifilm-x-t30ii"},
        {kFuji, std::nullopt, "X-T30II", "known fujifilm-x-t30ii"},
        {kFuji, std::nullopt, "FUJIFILM X-T30 III", "known fujifilm-x-t30iii"},
        {kFuji, std::nullopt, "X-H2S", "known fujifilm-x-h2s"},
        {kFuji, std::nullopt, "X100V", "known fujifilm-x100v"},
        {kFuji, std::nullopt, "X100VI", "known fujifilm-x100vi"},
        {kFuji, std::nullopt, "x-pro3", "known fujifilm-x-pro3"},
        // A fragment ends at the end of the name or before neither letter nor digit.
        {kFuji, std::nullopt, "FUJIFILM X-T10", "unknown 'FUJIFILM X-T10'"},
        {kFuji, std::nullopt, "FUJIFILM X-T100", "unknown 'FUJIFILM X-T100'"},
        {kFuji, std::nullopt, "FUJIFILM X-T200", "unknown 'FUJIFILM X-T200'"},
        {kFuji, std::nullopt, "FUJIFILM X-T1 (PTP)", "known fujifilm-x-t1"},
        {kFuji, std::nullopt, "X-E2S", "known fujifilm-x-e2s"},
        {kFuji, std::nullopt, "GFX100S", "unknown 'GFX100S'"},
        {kFuji, std::nullopt, std::nullopt, "unknown 'Fujifilm camera'"},
        {kFuji, std::nullopt, "", "unknown ''"},
        {0x04A9, 0x1234, "Canon EOS R5", "unsupported"},
        {std::nullopt, std::nullopt, std::nullopt, "unsupported"},
        {0x04CA, std::nullopt, "Camera", "unsupported"}, // one below Fujifilm's vendor id
        {0x04CC, std::nullopt, "Camera", "unsupported"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(USBVendorMap::match(c.vendor, c.product, c.name)), c.expected) << c.name.value_or("<none>");
}

TEST(FujifilmPTPProperties, LooksUpRecipeTexts) {
    EXPECT_EQ(P::filmSimulation("ClAsSiC ChRoMe")->name, "Classic Chrome");
    EXPECT_FALSE(P::filmSimulation(" Classic Chrome"));
    EXPECT_EQ(P::threeStepEffect("STRONG")->name, "Strong");
    EXPECT_EQ(P::whiteBalanceMode("Day-light")->name, "Daylight");
    EXPECT_EQ(P::whiteBalanceMode("Day Light")->name, "Daylight");
    EXPECT_FALSE(P::whiteBalanceMode("Moonlight"));
    EXPECT_EQ(P::whiteBalanceModeNamed("Color Temperature").wireValue, 0x8007);
    EXPECT_EQ(P::grainEffect("Weak", std::nullopt)->name, "Weak/Small");
    EXPECT_EQ(P::grainEffect("OFF", std::string("large"))->name, "Off");
    EXPECT_EQ(P::grainEffect("Strong", std::string("LARGE"))->name, "Strong/Large");
    // A size that is not recognised falls back to Small, as a missing one does for "Weak" above; a
    // strength that is not recognised gives no result at all.
    EXPECT_EQ(P::grainEffect("Strong", std::string("Medium"))->name, "Strong/Small");
    EXPECT_FALSE(P::grainEffect("Heavy", std::nullopt));
    // This lookup runs backwards, from wire value to level. A value without an entry, such as
    // 0x8001, gives nothing instead of the nearest level.
    EXPECT_EQ(P::noiseReductionLevel(0x8000), -4);
    EXPECT_EQ(P::noiseReductionLevel(0), 2);
    EXPECT_FALSE(P::noiseReductionLevel(0x8001));
}

TEST(FujifilmPTPProperties, NoiseReductionKeysMustBeSignedDecimals) {
    FujifilmPTPSpec spec;
    // The wire values 2, 3 and 5 do have entries, so their empty results come from the keys:
    // "2.0", " 3" and "x" are not plain signed whole numbers. "+1" shows that a leading plus is
    // accepted.
    spec.highISONR = {{"+1", 1}, {"2.0", 2}, {" 3", 3}, {"-4", 4}, {"x", 5}};
    EXPECT_EQ(P::noiseReductionLevel(1, spec), 1);
    EXPECT_FALSE(P::noiseReductionLevel(2, spec));
    EXPECT_FALSE(P::noiseReductionLevel(3, spec));
    EXPECT_EQ(P::noiseReductionLevel(4, spec), -4);
    EXPECT_FALSE(P::noiseReductionLevel(5, spec));
}

TEST(FujifilmPTPProperties, SanitizedSlotNames) {
    struct Case {
        std::string input;
        std::int64_t limit;
        std::string expected;
    };
    // The limit counts UTF-16 units and applies after trimming and upper-casing: "straße" grows to
    // the seven units of "STRASSE", and a limit of 5 leaves "STRAS". A character that does not fit
    // is dropped whole and ends the name, so the x after the emoji does not move up into the free
    // unit. Blank input becomes "RECIPE", but a limit of 0 still gives an empty name.
    const Case cases[] = {
        {"  my recipe \n", 25, "MY RECIPE"},
        {"", 25, "RECIPE"},
        {" \t ", 25, "RECIPE"},
        {"abcdefghijkl", 8, "ABCDEFGH"},
        {"anything", 0, ""},
        {"straße", 25, "STRASSE"},
        {"straße", 5, "STRAS"},
        {"abcdefg\U0001F600x", 8, "ABCDEFG"}, // the pair would take units 8 and 9
        {"abcdef\U0001F600x", 8, "ABCDEF\U0001F600"},
        {"cafe\u0301 noir", 5, "CAFE\u0301"}, // e and its accent are one character of two units
        {"cafe\u0301", 4, "CAF"},
        {"a  b", 25, "A  B"},
    };
    for (const Case& c : cases) EXPECT_EQ(P::sanitizedSlotName(c.input, c.limit), c.expected) << c.input;
    EXPECT_EQ(P::sanitizedSlotName("  my recipe  "),
              P::sanitizedSlotName("  my recipe  ", SpecData::fujifilmPTP().slotNameMaxLength));
}
