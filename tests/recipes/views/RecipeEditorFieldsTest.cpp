// The recipe editor's form: texts of the Fujifilm numbers and shift, what a
// stored recipe and a photo load into the fields, both brands' builders, the
// Ricoh round trip and which Ricoh rows show.
#include <gtest/gtest.h>

#include "recipes/views/RecipeEditorFields.hpp"
#include "recipes/views/RicohEditorSettings.hpp"

namespace zarid {
namespace {

using namespace RecipeEditor;
using RicohEditor::ToningControl;

// A plus sign is written out for positive values, and whole numbers carry no decimals. Negative
// zero has its own case because plain number formatting would print it as -0, while the text has
// to be 0.
TEST(RecipeEditorFujifilmTexts, ValueTextsAndShiftTexts) {
    const std::vector<std::pair<double, std::string>> values = {
        {0, "0"}, {2, "+2"}, {-3, "-3"}, {0.5, "+0.5"}, {-0.5, "-0.5"}, {1.3, "+1.3"}, {-1.5, "-1.5"}, {-0.0, "0"}};
    for (const auto& [v, text] : values) EXPECT_EQ(fujifilmValueText(v), text) << v;

    EXPECT_EQ(whiteBalanceShiftText(0, 0), "R0 B0");
    EXPECT_EQ(whiteBalanceShiftText(2, -3), "R+2 B-3");
    // Fractions are cut toward zero: 1.9 gives +1 and -1.9 gives -1, where rounding would give 2
    // and -2.
    EXPECT_EQ(whiteBalanceShiftText(1.9, -1.9), "R+1 B-1");
}

TEST(RecipeEditorFujifilmTexts, ShiftTextsLoadInEitherOrder) {
    const std::vector<std::tuple<std::string, double, double>> cases = {
        {"R+2 B-3", 2, -3}, {"B-3 R+2", 2, -3}, {"R2 B-3", 2, -3}, {"Auto", 0, 0}, {"R-9", -9, 0}};
    for (const auto& [text, r, b] : cases) {
        FujifilmEditorFields f;
        // Starting from 7 shows that both fields are written each time: a part the text lacks
        // becomes 0, so R-9 gives -9 and 0, and Auto gives 0 and 0.
        f.wbShiftR = 7;
        f.wbShiftB = 7;
        applyWhiteBalanceShiftText(f, text);
        EXPECT_EQ(f.wbShiftR, r) << text;
        EXPECT_EQ(f.wbShiftB, b) << text;
    }
}

TEST(RecipeEditorFujifilmLoad, NumbersLoadWithFallbacksAndTextsStayAsStored) {
    RecipeSettings s = fujifilmSettings({});
    s.filmSimulation = "Not In The Catalogue";
    s.highlight = "Off";
    s.shadow = "+1.5";
    s.color = "-2";
    s.noiseReduction = "Off";
    s.clarity = "++1";
    s.whiteBalanceShift = "B-3 R+2";
    FujifilmEditorFields f;
    loadFujifilmFields(f, s);
    EXPECT_EQ(f.filmSimulation, "Not In The Catalogue");
    EXPECT_EQ(f.highlight, 0);
    EXPECT_EQ(f.shadow, 1.5);
    EXPECT_EQ(f.color, -2);
    // Off means different numbers by field: the highlight falls back to 0, but the noise reduction
    // to -4. Text that is no number, like ++1, loads as 0, while a film simulation outside the
    // catalogue is kept as it is.
    EXPECT_EQ(f.noiseReduction, -4);
    EXPECT_EQ(f.clarity, 0);
    EXPECT_EQ(f.wbShiftR, 2);
    EXPECT_EQ(f.wbShiftB, -3);

    s.noiseReduction = "+1";
    loadFujifilmFields(f, s);
    EXPECT_EQ(f.noiseReduction, 1);
    // What is loaded is written back unchanged.
    EXPECT_EQ(fujifilmSettings(f).filmSimulation, "Not In The Catalogue");
}

TEST(RecipeEditorFujifilmLoad, PhotoPrefillKeepsFieldsThePhotoLacks) {
    FujifilmEditorFields f;
    // Velvia differs from the default Classic Chrome, so finding it afterwards shows that the
    // prefill left the field alone. The white balance, which the photo lacks as well, stays at
    // Auto.
    f.filmSimulation = "Velvia";
    FujifilmSettings photo;
    photo.color = "+2";
    photo.noiseReduction = "Off";
    photo.whiteBalanceFineTune = "R-1 B+4";
    photo.dynamicRange = "DR400";
    applyFujifilmPrefill(f, photo);
    EXPECT_EQ(f.filmSimulation, "Velvia");
    EXPECT_EQ(f.color, 2);
    EXPECT_EQ(f.noiseReduction, -4);
    EXPECT_EQ(f.wbShiftR, -1);
    EXPECT_EQ(f.wbShiftB, 4);
    EXPECT_EQ(f.dynamicRange, "DR400");
    EXPECT_EQ(f.whiteBalance, "Auto");
}

TEST(RecipeEditorBuild, FujifilmRecipeFromTheForm) {
    RecipeEditorForm form;
    // The builder trims the ends of the name, and a description of nothing but white space becomes
    // no description at all instead of an empty text.
    form.name = "  Summer \n";
    form.recipeDescription = " \n\t ";
    form.visibility = RecipeVisibility::personal;
    form.fujifilm.highlight = 0.5;
    form.fujifilm.wbShiftR = 2;
    form.fujifilm.wbShiftB = -3;
    const Uuid id = Uuid::random();
    const Recipe r = buildFujifilmRecipe(form, id, std::nullopt);
    EXPECT_EQ(r.id, id);
    EXPECT_EQ(r.name, "Summer");
    EXPECT_EQ(r.author, "You");
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.visibility, "personal");
    EXPECT_EQ(r.cameraBrand, "fujifilm");
    EXPECT_EQ(r.minCompatLevel, 1);
    EXPECT_EQ(r.favoriteCount, 0);
    EXPECT_EQ(r.photoCount, 0);
    EXPECT_FALSE(r.ricoh || r.slug || r.authorAvatarURL || r.authorUserID || r.sourceURL || r.createdAt);
    EXPECT_EQ(r.settings.highlight, "+0.5");
    EXPECT_EQ(r.settings.noiseReduction, "-4");
    EXPECT_EQ(r.settings.clarity, "0");
    EXPECT_EQ(r.settings.whiteBalanceShift, "R+2 B-3");
    EXPECT_EQ(buildFujifilmRecipe(form, id, std::string("Ann")).author, "Ann");
}

// The special spaces tested here take two or three bytes in UTF-8, so trimming has to work on
// whole characters. Cutting single bytes could damage a letter like é, which must come back
// intact.
TEST(RecipeEditorBuild, TrimsUnicodeSpacesButKeepsInnerOnes) {
    EXPECT_EQ(trimmed("\u00A0\u2003 a b \u3000\n"), "a b");
    EXPECT_EQ(trimmed("\u2028"), "");
    EXPECT_EQ(trimmed("é"), "é");
}

TEST(RecipeEditorDefaults, NewSheetAndResetKeepVisibility) {
    RecipeEditorForm form;
    EXPECT_EQ(form.visibility, RecipeVisibility::published);
    EXPECT_EQ(form.fujifilm.filmSimulation, "Classic Chrome");
    EXPECT_EQ(form.fujifilm.noiseReduction, -4);
    EXPECT_EQ(form.ricoh.imageControl, "Standard");
    EXPECT_EQ(form.ricoh.whiteBalance, "Auto White Balance");
    EXPECT_EQ(form.ricoh.whiteBalanceKelvin, 5500);
    EXPECT_EQ(form.ricoh.grainSize, "\u2014");

    form.name = "x";
    form.photoFilenames = {"a.jpg"};
    form.fujifilm.color = 3;
    form.ricoh.key = 2;
    form.visibility = RecipeVisibility::personal;
    // Whole forms are compared, so the Fujifilm and Ricoh parts have to be back at their defaults
    // too. The fresh form needs the same visibility, because the reset keeps that field.
    resetFields(form);
    RecipeEditorForm fresh;
    fresh.visibility = RecipeVisibility::personal;
    EXPECT_EQ(form, fresh);
}

// The two questions differ in reach: hasUnsavedInput looks at name, description and photos, while
// switchLosesInput also counts changed settings of either brand. A name of white space counts as
// no input for both.
TEST(RecipeEditorDefaults, UnsavedInputAndWhatASwitchLoses) {
    RecipeEditorForm form;
    EXPECT_FALSE(hasUnsavedInput(form));
    EXPECT_FALSE(switchLosesInput(form));
    form.name = " \n ";
    EXPECT_FALSE(hasUnsavedInput(form));
    form.visibility = RecipeVisibility::personal; // not lost by a switch
    EXPECT_FALSE(switchLosesInput(form));

    const std::vector<std::function<void(RecipeEditorForm&)>> edits = {
        [](auto& f) { f.name = "n"; },
        [](auto& f) { f.recipeDescription = "d"; },
        [](auto& f) { f.photoFilenames = {"a.jpg"}; },
    };
    for (const auto& edit : edits) {
        RecipeEditorForm f;
        edit(f);
        EXPECT_TRUE(hasUnsavedInput(f));
        EXPECT_TRUE(switchLosesInput(f));
    }
    // A changed setting is lost too, though it is no typed input.
    const std::vector<std::function<void(RecipeEditorForm&)>> settings = {
        [](auto& f) { f.fujifilm.filmSimulation = "Velvia"; },
        [](auto& f) { f.fujifilm.noiseReduction = 0; },
        [](auto& f) { f.ricoh.saturationEnabled = true; },
        [](auto& f) { f.ricoh.grainSize = "Small"; },
    };
    for (const auto& edit : settings) {
        RecipeEditorForm f;
        edit(f);
        EXPECT_FALSE(hasUnsavedInput(f));
        EXPECT_TRUE(switchLosesInput(f));
    }
}

// The brand is decided by whether the recipe carries Ricoh settings, not by its brand text. An
// unknown visibility such as weird loads as personal and not as published, the default of a new
// form.
TEST(RecipeEditorLoad, FieldsFollowTheRecipesOwnSettings) {
    Recipe r;
    r.name = " Kept as typed ";
    r.visibility = "weird";
    r.cameraBrand = "fujifilm"; // the text disagrees with the settings
    r.ricoh = RicohRecipeSettings{};
    r.ricoh->imageControl = "Vivid";
    r.ricoh->whiteBalance = "Daylight";
    RecipeEditorForm form;
    loadFields(form, r);
    EXPECT_EQ(editedBrand(r), CameraBrand::ricoh);
    EXPECT_EQ(form.name, " Kept as typed ");
    EXPECT_EQ(form.recipeDescription, "");
    EXPECT_EQ(form.visibility, RecipeVisibility::personal);
    EXPECT_EQ(form.ricoh.imageControl, "Vivid");
    // Saved again as what was loaded: a Ricoh recipe, not Fujifilm defaults.
    const Recipe saved = buildRecipe(form, editedBrand(r), r.id, r.author);
    EXPECT_EQ(saved.cameraBrand, "ricoh");
    EXPECT_EQ(saved.ricoh->whiteBalance, "Daylight");

    Recipe fuji;
    fuji.cameraBrand = "Ricoh"; // capitalised: not a brand text
    fuji.visibility = "draft";
    fuji.settings = fujifilmSettings({});
    fuji.settings.filmSimulation = "Acros";
    EXPECT_EQ(editedBrand(fuji), CameraBrand::fujifilm);
    loadFields(form, fuji);
    EXPECT_EQ(form.fujifilm.filmSimulation, "Acros");
    EXPECT_EQ(form.visibility, RecipeVisibility::draft);
}

TEST(RecipeEditorCompatibility, RequirementTexts) {
    RecipeEditorForm form;
    EXPECT_EQ(compatibilityText(form, std::nullopt), "");
    EXPECT_EQ(compatibilityText(form, CameraBrand::fujifilm), "Requires X-Trans II or newer"); // Classic Chrome
    // The most demanding field decides. Provia needs X-Trans I, and a clarity of 2 raises that to
    // X-Trans V although the film simulation has not changed.
    form.fujifilm.filmSimulation = "Provia";
    EXPECT_EQ(compatibilityText(form, CameraBrand::fujifilm), "Requires X-Trans I or newer");
    form.fujifilm.clarity = 2;
    EXPECT_EQ(compatibilityText(form, CameraBrand::fujifilm), "Requires X-Trans V or newer");
    // The form still holds the Fujifilm clarity of 2, but for a Ricoh recipe the Ricoh fields
    // count. Setting the grain then raises the need from GR III to GR IV.
    EXPECT_EQ(compatibilityText(form, CameraBrand::ricoh), "Requires GR III or newer");
    form.ricoh.grainEffect = "Low";
    form.ricoh.grainSize = "Small";
    EXPECT_EQ(compatibilityText(form, CameraBrand::ricoh), "Requires GR IV");
}

// ---- Ricoh ----

RicohEditorFields mono() {
    RicohEditorFields f;
    f.imageControl = "Monotone";
    return f;
}

TEST(RicohEditorRows, RowsFollowImageControlGrainAndWhiteBalance) {
    RicohEditorFields f;
    EXPECT_EQ(RicohEditor::imageControlRowLabels(f),
              (std::vector<std::string>{"Image Control", "Saturation", "Hue", "Key", "Contrast", "Highlight", "Shadow",
                                        "Sharpness", "Shading", "Clarity", "Grain Effect"}));
    // A monochrome control swaps the rows: saturation and hue go, the filter effect comes. Its
    // toning row has two forms, a colour or a strength, and the toning kind picks which one shows.
    auto m = mono();
    auto v = RicohEditor::rowVisibility(m);
    EXPECT_FALSE(v.saturationAndHue);
    EXPECT_TRUE(v.filterEffect);
    EXPECT_EQ(v.toning, ToningControl::monotoneColor);
    m.monotoneToningKind = RicohOptions::MonotoneToningKind::strength;
    EXPECT_EQ(RicohEditor::rowVisibility(m).toning, ToningControl::monotoneStrength);

    f.imageControl = "Bleach Bypass";
    EXPECT_EQ(RicohEditor::rowVisibility(f).toning, ToningControl::bleachBypass);
    f.imageControl = "Cinema (Green)";
    EXPECT_EQ(RicohEditor::rowVisibility(f).toning, ToningControl::cinema);
    EXPECT_TRUE(RicohEditor::rowVisibility(f).saturationAndHue);

    // The grain size row depends on the grain effect, which is off by default, and the kelvin row
    // on the white balance being Kelvin. The dash that opens the size list stands for no size.
    EXPECT_FALSE(RicohEditor::rowVisibility(f).grainSize);
    f.grainEffect = "Low";
    EXPECT_TRUE(RicohEditor::rowVisibility(f).grainSize);
    EXPECT_EQ(RicohEditor::grainSizeOptions().front(), "\u2014");
    EXPECT_FALSE(RicohEditor::rowVisibility(f).kelvin);
    f.whiteBalance = "Kelvin";
    EXPECT_TRUE(RicohEditor::rowVisibility(f).kelvin);
    EXPECT_EQ(RicohEditor::kelvinText(5500), "5500K");
    EXPECT_EQ(RicohEditor::kelvinText(5509.9), "5509K");
}

TEST(RicohEditorBuild, OptionalValuesMonochromeAndPlaceholders) {
    RicohEditorFields f;
    EXPECT_FALSE(RicohEditor::ricohSettings(f).saturation);
    f.saturationEnabled = true;
    f.saturation = 2.7;
    f.hueEnabled = true;
    f.hue = -1;
    EXPECT_EQ(RicohEditor::ricohSettings(f).saturation, 2);
    EXPECT_EQ(RicohEditor::ricohSettings(f).hue, -1);
    EXPECT_FALSE(RicohEditor::ricohSettings(f).filterEffect);
    f.imageControl = "Hard Monotone";
    // The saturation and hue switches are still on here, yet a monochrome control stores neither.
    // Its filter effect is stored even when Off, but a toning colour of Off is left out.
    const auto s = RicohEditor::ricohSettings(f);
    EXPECT_FALSE(s.saturation || s.hue);
    EXPECT_EQ(s.filterEffect, "Off");
    EXPECT_FALSE(s.toning); // colour toning "Off"

    f.grainSize = "Small"; // grain off: neither is stored
    EXPECT_FALSE(RicohEditor::ricohSettings(f).grainEffect || RicohEditor::ricohSettings(f).grainSize);
    f.grainEffect = "High";
    f.grainSize = "\u2014";
    EXPECT_EQ(RicohEditor::ricohSettings(f).grainEffect, "High");
    EXPECT_FALSE(RicohEditor::ricohSettings(f).grainSize);
    EXPECT_FALSE(RicohEditor::ricohSettings(f).shadowCorrection);
    EXPECT_EQ(RicohEditor::ricohSettings(f).highlightCorrection, "Auto");
    EXPECT_FALSE(RicohEditor::ricohSettings(f).whiteBalanceKelvin);

    RecipeEditorForm form;
    const Recipe r = RicohEditor::buildRicohRecipe(form, Uuid::random(), std::nullopt);
    EXPECT_EQ(r.cameraBrand, "ricoh");
    EXPECT_EQ(r.minCompatLevel, 1);
    // A Ricoh recipe still has Fujifilm settings to fill, so the builder puts fixed placeholder
    // values there and keeps the real ones in the optional Ricoh part.
    EXPECT_EQ(r.settings, RecipeSettings::ricohPlaceholder());
    EXPECT_EQ(r.settings.whiteBalanceShift, "R0 B0");
    EXPECT_EQ(r.settings.noiseReduction, "0");
    ASSERT_TRUE(r.ricoh);
}

// Fields → settings → fields: what the user set comes back.
TEST(RicohEditorRoundTrip, SavedThenLoadedGivesTheSameFields) {
    struct Case {
        const char* what;
        std::function<void(RicohEditorFields&)> set;
    };
    // Where a value depends on another control, its case sets that control too, because the value
    // would otherwise not be stored and could not come back: a filter needs a monochrome control,
    // a grain size needs a grain effect.
    const std::vector<Case> cases = {
        {"compensations", [](auto& f) { f.wbCompensationAB = 2; f.wbCompensationGM = -3; }},
        {"kelvin", [](auto& f) { f.whiteBalance = "Kelvin"; f.whiteBalanceKelvin = 3200; }},
        {"optional values", [](auto& f) { f.saturationEnabled = true; f.saturation = 3; f.hueEnabled = true; f.hue = -2; }},
        {"filter", [](auto& f) { f.imageControl = "Monotone"; f.filterEffect = "2 (Yellow)"; }},
        {"sepia", [](auto& f) { f.imageControl = "Soft Monotone"; f.monotoneToningColor = "Sepia"; }},
        {"strength", [](auto& f) { f.imageControl = "Monotone"; f.monotoneToningKind = RicohOptions::MonotoneToningKind::strength; f.toningStrength = 2; }},
        // A numeric position reads back as a strength kind, which a cinema control ignores.
        {"cinema", [](auto& f) { f.imageControl = "Cinema (Yellow)"; f.cinemaToningPosition = "3"; f.monotoneToningKind = RicohOptions::MonotoneToningKind::strength; }},
        {"bleach", [](auto& f) { f.imageControl = "Bleach Bypass"; f.bleachBypassToningColor = "Magenta"; }},
        {"grain", [](auto& f) { f.grainEffect = "Medium"; f.grainSize = "Large"; }},
        {"corrections", [](auto& f) { f.shadowCorrection = "High"; f.highlightCorrection = "Off"; f.peripheralIllumination = "On"; f.noiseReduction = "Low"; }},
        {"tones", [](auto& f) { f.contrast = 1; f.contrastHighlight = -2; f.contrastShadow = 3; f.sharpness = 4; f.shading = -4; f.clarity = 2; f.key = -1; }},
    };
    for (const auto& c : cases) {
        RicohEditorFields f;
        c.set(f);
        RicohEditorFields back;
        back.key = 9; // every field is overwritten by the load
        back.toningStrength = 9;
        // Whole sets of fields are compared, so a value that is not stored must return as its
        // default, such as a temperature of 5500 when the white balance is not Kelvin.
        RicohEditor::loadRicohFields(back, RicohEditor::ricohSettings(f));
        EXPECT_EQ(back, f) << c.what;
    }
}

TEST(RicohEditorRoundTrip, StoredValuesAndTheirFields) {
    RicohEditorFields f;
    f.wbCompensationAB = 2;
    // The form and the stored recipe use opposite signs for the compensations: 2 in the form is
    // stored as -2, and a stored 3 loads as -3. Changing one direction alone would flip the sign
    // with every save and load.
    EXPECT_EQ(RicohEditor::ricohSettings(f).wbCompensationAB, -2);
    RicohRecipeSettings s;
    s.imageControl = "Monotone";
    s.whiteBalance = "Auto White Balance";
    s.wbCompensationGM = 3;
    s.filterEffect = "Yellow";
    s.toning = "+2";
    RicohEditor::loadRicohFields(f, s);
    EXPECT_EQ(f.wbCompensationGM, -3);
    // The colour is stored by name alone, but the form's choice carries a number, so loading maps
    // Yellow to 2 (Yellow) and saving maps it back.
    EXPECT_EQ(f.filterEffect, "2 (Yellow)");
    EXPECT_EQ(f.whiteBalanceKelvin, 5500);
    EXPECT_EQ(f.monotoneToningKind, RicohOptions::MonotoneToningKind::strength);
    EXPECT_EQ(f.toningStrength, 2);
    EXPECT_EQ(RicohEditor::ricohSettings(f).toning, "+2");
    EXPECT_EQ(RicohEditor::ricohSettings(f).filterEffect, "Yellow");
    // Strength 0 is written as 0 instead of being left out, unlike the toning colour Off. A number
    // in the text is what selects the strength kind on loading.
    f.toningStrength = 0;
    EXPECT_EQ(RicohEditor::ricohSettings(f).toning, "0");

    s.imageControl = "Cinema (Green)";
    s.toning = "Purple"; // not a cinema position
    // The fields still hold the strength kind from the load before. A text that is no position
    // falls back to 1, and the kind must return to colour.
    RicohEditor::loadRicohFields(f, s);
    EXPECT_EQ(f.cinemaToningPosition, "1");
    EXPECT_EQ(f.monotoneToningKind, RicohOptions::MonotoneToningKind::color);

    s.imageControl = "Monotone";
    s.toning = "Sepia";
    RicohEditor::loadRicohFields(f, s);
    EXPECT_EQ(f.monotoneToningColor, "Sepia");
    EXPECT_EQ(RicohEditor::ricohSettings(f).toning, "Sepia");

    s.imageControl = "Not A Control"; // kept as stored
    s.grainSize = "Small";
    // No grain effect is stored, so it loads as Off next to a size. The form keeps the size, but
    // saving in this state would store neither.
    RicohEditor::loadRicohFields(f, s);
    EXPECT_EQ(f.imageControl, "Not A Control");
    EXPECT_EQ(f.grainSize, "Small");
    EXPECT_EQ(f.grainEffect, "Off");
}

TEST(RicohEditorPrefill, ValuesChoicesAndToningFromAPhoto) {
    RicohEditorFields f;
    f.grainEffect = "Low";
    RicohSettings p;
    p.saturation = 2;
    p.wbCompensationAB = 4;
    p.imageControl = "Not Listed";
    p.whiteBalance = "Daylight";
    p.grainEffect = "High"; // only "Off" is taken
    p.noiseReduction = "Bogus";
    // A photo's choice is taken just when the form offers it: Not Listed and Bogus leave the
    // defaults. A number that is present also turns on its switch, so saturation is enabled and
    // hue is not. The compensation changes its sign here as it does when a recipe is loaded.
    RicohEditor::applyRicohPrefill(f, p);
    EXPECT_TRUE(f.saturationEnabled);
    EXPECT_EQ(f.saturation, 2);
    EXPECT_FALSE(f.hueEnabled);
    EXPECT_EQ(f.wbCompensationAB, -4);
    EXPECT_EQ(f.imageControl, "Standard");
    EXPECT_EQ(f.whiteBalance, "Daylight");
    EXPECT_EQ(f.grainEffect, "Low");
    EXPECT_EQ(f.noiseReduction, "Auto");
    p.grainEffect = "Off";
    RicohEditor::applyRicohPrefill(f, p);
    EXPECT_EQ(f.grainEffect, "Off");

    RicohSettings bw;
    bw.imageControl = "Monotone";
    bw.toning = "-3";
    bw.filterEffect = "4";
    // The same fields are filled again from another photo. A bare filter number finds its full
    // choice, 4 becoming 4 (Red), and a signed number as toning selects the strength kind.
    RicohEditor::applyRicohPrefill(f, bw);
    EXPECT_EQ(f.monotoneToningKind, RicohOptions::MonotoneToningKind::strength);
    EXPECT_EQ(f.toningStrength, -3);
    EXPECT_EQ(f.filterEffect, "4 (Red)");

    RicohSettings bleach;
    bleach.imageControl = "Bleach Bypass";
    bleach.bleachBypassToning = "Cyan";
    RicohEditor::applyRicohPrefill(f, bleach);
    EXPECT_EQ(f.bleachBypassToningColor, "Cyan");
    EXPECT_EQ(f.toningStrength, -3); // the prefill does not reset the others
}

} // namespace
} // namespace zarid
