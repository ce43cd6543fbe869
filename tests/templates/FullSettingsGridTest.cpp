// The rows of the full-settings cards: which headers and tiles each row
// holds for which settings, their values and placeholders, and the brand
// switch.
#include <gtest/gtest.h>

#include "templates/FullSettingsGrid.hpp"

namespace zarid {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A row as short texts: "[FILM →]" for a header, "Label=VALUE" for a tile
// ("~" marks a system symbol).
Rows describe(const std::vector<FullSettingsRow>& rows) {
    Rows out;
    for (const auto& row : rows) {
        std::vector<std::string> r;
        for (const auto& e : row.elements) {
            if (const auto* h = std::get_if<FullSettingsGroupHeader>(&e)) {
                r.push_back("[" + h->text + "]");
            } else {
                const auto& t = std::get<FullSettingsTile>(e);
                const bool symbol = t.icon.kind == TemplateDetailsIcon::Kind::system;
                r.push_back((symbol ? "~" : "") + t.label + "=" + t.value);
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

ImageMetadata withBias(std::optional<std::string> bias) {
    ImageMetadata m;
    m.exposureBias = std::move(bias);
    return m;
}

TEST(FujifilmSettingsGrid, RowsForAbsentSettingsAndExposureBias) {
    const FujifilmSettings none;
    const Rows fourRows{
        {"[FILM →]", "Film Simulation=—", "Grain Effect=—", "Color Chrome=—"},
        {"CC FX Blue=—", "[/  WHITE BALANCE →]", "White Balance=—", "WB Shift=—"},
        {"Dynamic Range=—", "[/  TONE →]", "Highlight=—", "Shadow=—", "Color=—"},
        {"Sharpness=—", "Noise Reduction=—", "Clarity=—"},
    };
    // No bias (and no metadata at all): four rows, row 4 ends with Clarity.
    EXPECT_EQ(describe(fujifilmSettingsGrid(none, withBias(std::nullopt))), fourRows);
    EXPECT_EQ(describe(fujifilmSettingsGrid(none, std::nullopt)), fourRows);
    // "0 EV" counts as a bias: the header closes row 4 and row 5 holds the tile.
    Rows withZero = fourRows;
    withZero[3].push_back("[/  EXPOSURE →]");
    withZero.push_back({"Exposure Comp=0 EV"});
    EXPECT_EQ(describe(fujifilmSettingsGrid(none, withBias("0 EV"))), withZero);

    // Values are the stored texts, unchanged (the chip upper-cases them).
    FujifilmSettings s;
    s.filmSimulation = "Classic Chrome";
    s.whiteBalanceFineTune = "R:+2 B:-3";
    s.clarity = "0";
    const Rows rows = describe(fujifilmSettingsGrid(s, withBias("-1.3 EV")));
    EXPECT_EQ(rows[0][1], "Film Simulation=Classic Chrome");
    EXPECT_EQ(rows[1][3], "WB Shift=R:+2 B:-3");
    EXPECT_EQ(rows[3][2], "Clarity=0");
    EXPECT_EQ(rows[4], (std::vector<std::string>{"Exposure Comp=-1.3 EV"}));
}

TEST(RicohSettingsGrid, RowsFollowPresentSettings) {
    // Nothing recorded: the always-shown tiles with their own placeholders,
    // rows 2 and 7 empty.
    const RicohSettings none;
    EXPECT_EQ(describe(ricohSettingsGrid(none, std::nullopt)),
              (Rows{{"[IMAGE CONTROL →]", "Image Control=—"},
                    {},
                    {"Grain Effect=Off"},
                    {"[/  CORRECTIONS →]", "Highlight Corr.=—", "Shadow Corr.=Off"},
                    {"~Peripheral Illum.=—", "Noise Reduction=—"},
                    {"[/  WHITE BALANCE →]", "White Balance=—"},
                    {}}));

    RicohSettings s;
    s.imageControl = "Positive Film";
    s.saturation = 2;
    s.hue = 0;
    s.key = -3;
    s.contrast = 0;
    s.contrastShadow = 1;
    s.sharpness = -1;
    s.shading = 0;
    s.clarity = 4;
    s.grainEffect = "Strong";
    s.shadowCorrection = "Low";
    s.whiteBalance = "Daylight";
    s.whiteBalanceKelvin = 5200;
    s.wbCompensationGM = 3;
    s.wbCompensationAB = -1;
    s.filterEffect = "Red"; // never shown on this grid
    s.toning = "Sepia";
    s.exposureComp = 1.0;   // the grid shows the photo's EXIF bias, not this
    EXPECT_EQ(describe(ricohSettingsGrid(s, withBias("+0.7 EV"))),
              (Rows{{"[IMAGE CONTROL →]", "Image Control=Positive Film", "~Saturation=+2", "~Hue=0"},
                    {"~Key=-3", "Contrast=0", "Shadow=+1"},
                    {"Sharpness=-1", "~Shading=0", "Clarity=+4", "Grain Effect=Strong"},
                    {"[/  CORRECTIONS →]", "Highlight Corr.=—", "Shadow Corr.=Low"},
                    {"~Peripheral Illum.=—", "Noise Reduction=—"},
                    {"[/  WHITE BALANCE →]", "White Balance=Daylight", "Kelvin=5200K"},
                    {"Shift G-M=G3", "Shift A-B=A1", "[/  EXPOSURE →]", "Exposure Comp=+0.7 EV"}}));
}

TEST(RicohSettingsGrid, ShiftAndExposureRow) {
    struct Case {
        std::optional<std::int64_t> gm, ab;
        std::optional<std::string> bias;
        std::vector<std::string> row;
    } cases[] = {
        {3, -1, std::nullopt, {"Shift G-M=G3", "Shift A-B=A1"}},
        {-2, 2, std::nullopt, {"Shift G-M=M2", "Shift A-B=B2"}},
        {0, 2, std::nullopt, {"Shift A-B=B2"}}, // a zero removes its tile
        {0, 0, std::nullopt, {}},
        {0, std::nullopt, "0 EV", {"[/  EXPOSURE →]", "Exposure Comp=0 EV"}},
        {std::nullopt, -4, "-1.0 EV", {"Shift A-B=A4", "[/  EXPOSURE →]", "Exposure Comp=-1.0 EV"}},
    };
    for (const auto& c : cases) {
        RicohSettings s;
        s.wbCompensationGM = c.gm;
        s.wbCompensationAB = c.ab;
        EXPECT_EQ(describe({ricohShiftExposureRow(s, withBias(c.bias))})[0], c.row) << c.row.size();
    }
}

TEST(FullSettingsGrid, BrandSwitch) {
    EXPECT_TRUE(fullSettingsGrid(std::nullopt).empty());
    ImageMetadata other;
    other.cameraMake = "Canon";
    other.exposureBias = "0 EV";
    EXPECT_TRUE(fullSettingsGrid(other).empty());
    ImageMetadata both = other;
    both.ricoh = RicohSettings{};
    EXPECT_EQ(fullSettingsGrid(both).size(), 7u);
    both.fujifilm = FujifilmSettings{};
    // Fujifilm wins: four rows and the exposure row.
    const auto rows = fullSettingsGrid(both);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(std::get<FullSettingsGroupHeader>(rows[0].elements[0]).text, "FILM →");
}

} // namespace
} // namespace zarid
