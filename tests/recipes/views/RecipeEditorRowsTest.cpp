// The recipe editor's setting rows: what each brand shows for its fields,
// and the fields reached by name.
#include <gtest/gtest.h>

#include "recipes/views/RecipeEditorRows.hpp"

namespace zarid {
namespace {

using namespace RecipeEditor;
using Control = SettingRow::Control;

// Keeps the order of the rows, so comparing the result checks both which settings a section has
// and the order they appear in. A section name that matches nothing gives an empty list.
std::vector<std::string> labels(const std::vector<SettingRow>& rows, const std::string& section) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.section == section) out.push_back(r.label);
    return out;
}

// Returns a reference into the given vector, which must outlive its use. The first row with that
// field wins. A missing field throws, so the test fails there instead of reading an invalid row.
const SettingRow& row(const std::vector<SettingRow>& rows, const std::string& field) {
    for (const auto& r : rows)
        if (r.field == field) return r;
    throw std::runtime_error("no row " + field);
}

TEST(RecipeEditorRows, FujifilmSectionsAndRanges) {
    const auto rows = fujifilmRows();
    EXPECT_EQ(labels(rows, "Film"), (std::vector<std::string>{"Film Simulation", "Grain Effect", "Color Chrome", "CC FX Blue"}));
    EXPECT_EQ(labels(rows, "White Balance"),
              (std::vector<std::string>{"White Balance", "WB Shift R", "WB Shift B", "Dynamic Range"}));
    EXPECT_EQ(labels(rows, "Tone").size(), 6u);
    const auto& highlight = row(rows, "highlight");
    EXPECT_EQ(highlight.control, Control::stepper);
    EXPECT_EQ(highlight.step, 0.5);
    // Compares the two shifts with each other and pins no number, so the range may change as long
    // as both minimums change together.
    EXPECT_EQ(row(rows, "wbShiftR").min, row(rows, "wbShiftB").min);
    EXPECT_EQ(row(rows, "filmSimulation").minChipWidth, 130);
    EXPECT_FALSE(row(rows, "filmSimulation").options.empty());
}

TEST(RecipeEditorRows, RicohRowsFollowTheFields) {
    RicohEditorFields f;
    auto rows = ricohRows(f);
    EXPECT_EQ(labels(rows, "Image Control"),
              (std::vector<std::string>{"Image Control", "Saturation", "Hue", "Key", "Contrast", "Highlight", "Shadow",
                                        "Sharpness", "Shading", "Clarity", "Grain Effect"}));
    EXPECT_EQ(row(rows, "saturation").control, Control::optional);
    EXPECT_EQ(row(rows, "saturation").step, 1);
    EXPECT_EQ(labels(rows, "Corrections").size(), 4u);
    EXPECT_EQ(labels(rows, "White Balance"), (std::vector<std::string>{"White Balance", "Shift M\u2194G", "Shift A\u2194B"}));

    f.imageControl = "Monotone";
    f.grainEffect = "Low";
    f.whiteBalance = "Kelvin";
    // The earlier list was built from the old field values, so it has to be built again before the
    // new ones show.
    rows = ricohRows(f);
    const auto ic = labels(rows, "Image Control");
    // Absence is checked through the labels because row() would throw for a field that has no row.
    EXPECT_EQ(std::count(ic.begin(), ic.end(), "Saturation"), 0);
    EXPECT_EQ(row(rows, "monotoneToningColor").options,
              (std::vector<std::string>{"Off", "Sepia", "Red", "Green", "Blue", "Purple"}));
    EXPECT_EQ(row(rows, "ricohGrainSize").options.front(), "\u2014");
    EXPECT_TRUE(row(rows, "whiteBalanceKelvin").kelvin);
    EXPECT_EQ(row(rows, "whiteBalanceKelvin").step, 10); // the catalogue's step
    f.imageControl = "Cinema (Yellow)";
    // The temporary list lives until the end of this full expression, so the reference from row()
    // is still valid during the comparison.
    EXPECT_EQ(row(ricohRows(f), "cinemaToningPosition").options, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(RecipeEditorRows, FieldsByName) {
    RecipeEditorForm form;
    EXPECT_EQ(textField(form, CameraBrand::fujifilm, "filmSimulation"), "Classic Chrome");
    EXPECT_TRUE(setTextField(form, CameraBrand::fujifilm, "fujiWhiteBalance", "Daylight"));
    EXPECT_EQ(form.fujifilm.whiteBalance, "Daylight");
    EXPECT_FALSE(setTextField(form, CameraBrand::fujifilm, "highlight", "x")); // a number field
    // The brand argument decides which fields can be reached: the name that worked for Fujifilm
    // above gives no value for Ricoh.
    EXPECT_FALSE(textField(form, CameraBrand::ricoh, "filmSimulation"));
    EXPECT_TRUE(setNumberField(form, CameraBrand::ricoh, "ricohSharpness", 2));
    EXPECT_EQ(form.ricoh.sharpness, 2);
    EXPECT_EQ(numberField(form, CameraBrand::fujifilm, "noiseReduction"), -4);

    form.ricoh.saturation = 3;
    EXPECT_TRUE(setOptionalEnabled(form, "saturation", true));
    // Switching an optional setting on keeps the number already stored, here 3.
    EXPECT_EQ(form.ricoh.saturation, 3);
    EXPECT_TRUE(setOptionalEnabled(form, "saturation", false));
    EXPECT_FALSE(form.ricoh.saturationEnabled);
    // Switching it off also resets the number to 0, so switching it on again would not bring back
    // the 3.
    EXPECT_EQ(form.ricoh.saturation, 0);
    EXPECT_FALSE(setOptionalEnabled(form, "key", true));
}

} // namespace
} // namespace zarid
