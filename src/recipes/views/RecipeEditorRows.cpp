/*
 * Builds the setting rows the recipe editor offers for each brand, and reads or writes the form
 * value behind a row by its field name. A row carries labels, an icon and its control's choices or
 * bounds, while the value itself stays in RecipeEditorForm. The field string joins the two: a
 * chip's name has an entry in its brand's text table and a stepper's in its number table, so a new
 * row needs a matching entry. The Fujifilm list has a fixed shape; the Ricoh list depends on the
 * current fields and must be built again when they change. Functions that take a brand treat
 * everything other than Fujifilm as Ricoh.
 */
#include "recipes/views/RecipeEditorRows.hpp"

#include <utility>

#include "metadata/FujifilmOptions.hpp"
#include "metadata/SpecData.hpp"
#include "recipes/views/RicohEditorSettings.hpp"

namespace zarid::RecipeEditor {

namespace {

using Control = SettingRow::Control;

// Fills what both kinds of row share; options, min, max and step keep their SettingRow defaults
// until chip or stepper sets them. In the lists below, symbol is true for dotted icon names such
// as drop.halffull and false for the zicon- ones.
SettingRow baseRow(std::string section, std::string field, std::string label, std::string icon, bool symbol,
                   Control control, double width) {
    SettingRow r;
    r.section = std::move(section);
    r.field = std::move(field);
    r.label = std::move(label);
    r.icon = std::move(icon);
    r.isSystemImage = symbol;
    r.control = control;
    r.minChipWidth = width;
    return r;
}

// The options arrive by value and are moved in, so each row owns its list and one menu list, such
// as chromeStrengths, can serve several rows.
SettingRow chip(std::string section, std::string field, std::string label, std::string icon, bool symbol,
                std::vector<std::string> options, double width) {
    SettingRow r = baseRow(std::move(section), std::move(field), std::move(label), std::move(icon), symbol, Control::chip, width);
    r.options = std::move(options);
    return r;
}

// Bounds come from the range, and so does the step unless the caller passes one. Because width
// follows step in the parameter list, a row that wants only a custom width passes nullopt first,
// as the Kelvin row does.
SettingRow stepper(std::string section, std::string field, std::string label, std::string icon, bool symbol,
                   const NumericRangeSpec& range, std::optional<double> step = std::nullopt, double width = 36) {
    SettingRow r =
        baseRow(std::move(section), std::move(field), std::move(label), std::move(icon), symbol, Control::stepper, width);
    r.min = range.min;
    r.max = range.max;
    r.step = step.value_or(range.step);
    return r;
}

// Pointers to members name a field without a form at hand, so the same table entry serves the
// getter on a const form and the setter on a mutable one.
template <typename Fields>
using TextMember = std::string Fields::*;
template <typename Fields>
using NumberMember = double Fields::*;

// The keys are the field names used by the rows, not always the member names: fujiWhiteBalance
// maps to whiteBalance. These tables are filled during static initialisation, so the accessors
// must not be called from another source file's static initialisers.
const std::vector<std::pair<std::string_view, TextMember<FujifilmEditorFields>>> kFujifilmTexts = {
    {"filmSimulation", &FujifilmEditorFields::filmSimulation},
    {"grainEffect", &FujifilmEditorFields::grainEffect},
    {"colorChromeEffect", &FujifilmEditorFields::colorChromeEffect},
    {"colorChromeFXBlue", &FujifilmEditorFields::colorChromeFXBlue},
    {"fujiWhiteBalance", &FujifilmEditorFields::whiteBalance},
    {"dynamicRange", &FujifilmEditorFields::dynamicRange},
};
const std::vector<std::pair<std::string_view, NumberMember<FujifilmEditorFields>>> kFujifilmNumbers = {
    {"wbShiftR", &FujifilmEditorFields::wbShiftR}, {"wbShiftB", &FujifilmEditorFields::wbShiftB},
    {"highlight", &FujifilmEditorFields::highlight}, {"shadow", &FujifilmEditorFields::shadow},
    {"color", &FujifilmEditorFields::color},         {"sharpness", &FujifilmEditorFields::sharpness},
    {"noiseReduction", &FujifilmEditorFields::noiseReduction}, {"clarity", &FujifilmEditorFields::clarity},
};
// The ricoh prefix keeps names such as ricohGrainEffect apart from the Fujifilm grainEffect; no
// key appears in the tables of both brands.
const std::vector<std::pair<std::string_view, TextMember<RicohEditorFields>>> kRicohTexts = {
    {"imageControl", &RicohEditorFields::imageControl},
    {"ricohWhiteBalance", &RicohEditorFields::whiteBalance},
    {"filterEffect", &RicohEditorFields::filterEffect},
    {"monotoneToningColor", &RicohEditorFields::monotoneToningColor},
    {"cinemaToningPosition", &RicohEditorFields::cinemaToningPosition},
    {"bleachBypassToningColor", &RicohEditorFields::bleachBypassToningColor},
    {"ricohGrainEffect", &RicohEditorFields::grainEffect},
    {"ricohGrainSize", &RicohEditorFields::grainSize},
    {"highlightCorrection", &RicohEditorFields::highlightCorrection},
    {"shadowCorrection", &RicohEditorFields::shadowCorrection},
    {"peripheralIllumination", &RicohEditorFields::peripheralIllumination},
    {"ricohNoiseReduction", &RicohEditorFields::noiseReduction},
};
// Saturation and hue are listed here as plain numbers; whether they are present is a separate
// flag, handled by optionalEnabled and setOptionalEnabled.
const std::vector<std::pair<std::string_view, NumberMember<RicohEditorFields>>> kRicohNumbers = {
    {"saturation", &RicohEditorFields::saturation},
    {"hue", &RicohEditorFields::hue},
    {"contrast", &RicohEditorFields::contrast},
    {"contrastHighlight", &RicohEditorFields::contrastHighlight},
    {"contrastShadow", &RicohEditorFields::contrastShadow},
    {"ricohSharpness", &RicohEditorFields::sharpness},
    {"shading", &RicohEditorFields::shading},
    {"ricohClarity", &RicohEditorFields::clarity},
    {"key", &RicohEditorFields::key},
    {"whiteBalanceKelvin", &RicohEditorFields::whiteBalanceKelvin},
    {"wbCompensationAB", &RicohEditorFields::wbCompensationAB},
    {"wbCompensationGM", &RicohEditorFields::wbCompensationGM},
    {"toningStrength", &RicohEditorFields::toningStrength},
};

// Linear search that returns the member pointer by value, or a null one for an unknown name. A
// pointer to a class's first member still tests as true, so callers can use the result directly as
// a condition.
template <typename Table>
auto find(const Table& table, std::string_view name) -> decltype(table.begin()->second) {
    for (const auto& [key, member] : table)
        if (key == name) return member;
    return nullptr;
}

} // namespace

// Needs no form because no row here depends on another field's value. Both white balance shifts
// use the single wbShift range, and rows of one section stand next to each other in the list.
std::vector<SettingRow> fujifilmRows() {
    const auto& menu = SpecData::fujifilmMenu();
    const auto range = [](std::string_view key) { return FujifilmOptions::range(key); };
    return {
        chip("Film", "filmSimulation", "Film Simulation", "zicon-film", false, menu.filmSimulations, 130),
        chip("Film", "grainEffect", "Grain Effect", "zicon-grain", false, menu.grainEffectFlat, 110),
        chip("Film", "colorChromeEffect", "Color Chrome", "zicon-chrome", false, menu.chromeStrengths, 70),
        chip("Film", "colorChromeFXBlue", "CC FX Blue", "zicon-ccfxblue", false, menu.chromeStrengths, 70),
        chip("White Balance", "fujiWhiteBalance", "White Balance", "zicon-wb", false, menu.whiteBalanceModes, 150),
        stepper("White Balance", "wbShiftR", "WB Shift R", "zicon-wbshift", false, range("wbShift")),
        stepper("White Balance", "wbShiftB", "WB Shift B", "zicon-wbshift", false, range("wbShift")),
        chip("White Balance", "dynamicRange", "Dynamic Range", "zicon-dr", false, menu.dynamicRangeModes, 80),
        stepper("Tone", "highlight", "Highlight", "zicon-highlight", false, range("highlight")),
        stepper("Tone", "shadow", "Shadow", "zicon-shadow", false, range("shadow")),
        stepper("Tone", "color", "Color", "zicon-color", false, range("color")),
        stepper("Tone", "sharpness", "Sharpness", "zicon-sharpness", false, range("sharpness")),
        stepper("Tone", "noiseReduction", "Noise Reduction", "zicon-noise", false, range("noiseReduction")),
        stepper("Tone", "clarity", "Clarity", "zicon-clarity", false, range("clarity")),
    };
}

// Sixteen rows are always present; the others follow rowVisibility for the given fields. Leaving a
// row out only hides it: the fields are const here, so a hidden field keeps its value in the form.
std::vector<SettingRow> ricohRows(const RicohEditorFields& fields) {
    const auto& menu = SpecData::ricohMenu();
    const auto range = [](std::string_view key) { return RicohOptions::range(key); };
    const auto v = RicohEditor::rowVisibility(fields);
    const std::string ic = "Image Control";
    std::vector<SettingRow> rows;
    rows.push_back(chip(ic, "imageControl", "Image Control", "zicon-film", false, menu.imageControls, 150));
    if (v.saturationAndHue) {
        auto saturation = stepper(ic, "saturation", "Saturation", "drop.halffull", true, range("saturation"), 1);
        // Built as a stepper first so that the row has its bounds and step, then relabelled as
        // optional so that it can also be shown as not set.
        saturation.control = Control::optional;
        auto hue = stepper(ic, "hue", "Hue", "circle.hexagongrid", true, range("hue"), 1);
        hue.control = Control::optional;
        rows.push_back(saturation);
        rows.push_back(hue);
    }
    // The literal 1 here and in the rows down to Clarity overrides the step of the range, while
    // min and max still come from it.
    rows.push_back(stepper(ic, "key", "Key", "wand.and.stars", true, range("key"), 1));
    rows.push_back(stepper(ic, "contrast", "Contrast", "zicon-chrome", false, range("contrast"), 1));
    // Highlight and shadow contrast have no range key of their own and share the bounds of
    // contrast.
    rows.push_back(stepper(ic, "contrastHighlight", "Highlight", "zicon-highlight", false, range("contrast"), 1));
    rows.push_back(stepper(ic, "contrastShadow", "Shadow", "zicon-shadow", false, range("contrast"), 1));
    rows.push_back(stepper(ic, "ricohSharpness", "Sharpness", "zicon-sharpness", false, range("sharpness"), 1));
    rows.push_back(stepper(ic, "shading", "Shading", "circle.dashed", true, range("shading"), 1));
    rows.push_back(stepper(ic, "ricohClarity", "Clarity", "zicon-clarity", false, range("clarity"), 1));
    if (v.filterEffect) rows.push_back(chip(ic, "filterEffect", "Filter Effect", "zicon-clarity", false, menu.filterEffects, 90));
    // At most one toning row is added, and its field name changes with the case. The strength case
    // is a stepper whose value lives in the number table; the other three are chips backed by the
    // text table. There is no default, so a new ToningControl value adds no row until it gets a
    // case.
    switch (v.toning) {
    case RicohEditor::ToningControl::none: break;
    case RicohEditor::ToningControl::monotoneStrength:
        rows.push_back(stepper(ic, "toningStrength", "Toning", "zicon-color", false, range("toningStrength")));
        break;
    case RicohEditor::ToningControl::monotoneColor:
        rows.push_back(chip(ic, "monotoneToningColor", "Toning", "zicon-color", false, RicohEditor::monotoneToningColors(), 70));
        break;
    case RicohEditor::ToningControl::cinema:
        rows.push_back(chip(ic, "cinemaToningPosition", "Toning", "zicon-color", false, RicohEditor::cinemaToningPositions(), 40));
        break;
    case RicohEditor::ToningControl::bleachBypass:
        rows.push_back(chip(ic, "bleachBypassToningColor", "Toning", "zicon-color", false, menu.bleachBypassToningOptions, 80));
        break;
    }
    rows.push_back(chip(ic, "ricohGrainEffect", "Grain Effect", "zicon-grain", false, menu.grainEffects, 80));
    if (v.grainSize) rows.push_back(chip(ic, "ricohGrainSize", "Grain Size", "zicon-grain", false, RicohEditor::grainSizeOptions(), 80));

    const std::string corr = "Corrections";
    rows.push_back(chip(corr, "highlightCorrection", "Highlight Corr.", "zicon-highlight", false, menu.highlightCorrectionOptions, 60));
    rows.push_back(chip(corr, "shadowCorrection", "Shadow Corr.", "zicon-shadow", false, menu.shadowCorrectionOptions, 70));
    rows.push_back(chip(corr, "peripheralIllumination", "Peripheral Illum.", "circle.dotted.and.circle", true,
                        menu.peripheralIlluminationOptions, 60));
    rows.push_back(chip(corr, "ricohNoiseReduction", "Noise Reduction", "zicon-noise", false, menu.noiseReductionOptions, 70));

    const std::string wb = "White Balance";
    rows.push_back(chip(wb, "ricohWhiteBalance", "White Balance", "zicon-wb", false, menu.whiteBalanceModes, 150));
    if (v.kelvin) {
        // The nullopt keeps the step of the kelvin range; only the width differs from the default,
        // 60 instead of 36.
        auto kelvin = stepper(wb, "whiteBalanceKelvin", "Kelvin", "zicon-wb", false, range("kelvin"), std::nullopt, 60);
        kelvin.kelvin = true;
        rows.push_back(kelvin);
    }
    // The escape is the left-right arrow, written so that the source stays plain ASCII.
    rows.push_back(stepper(wb, "wbCompensationGM", "Shift M\u2194G", "zicon-wbshift", false, range("wbCompensation")));
    rows.push_back(stepper(wb, "wbCompensationAB", "Shift A\u2194B", "zicon-wbshift", false, range("wbCompensation")));
    return rows;
}

// Returns a copy of the text. The result is nullopt when the name is unknown, belongs to the other
// brand or is a number field: "contrast" gives nullopt here and a value from numberField.
std::optional<std::string> textField(const RecipeEditorForm& form, CameraBrand brand, std::string_view field) {
    if (brand == CameraBrand::fujifilm) {
        if (const auto m = find(kFujifilmTexts, field)) return form.fujifilm.*m;
    } else if (const auto m = find(kRicohTexts, field)) {
        return form.ricoh.*m;
    }
    return std::nullopt;
}

// False means that no such text field exists for the brand and the form is untouched. The comma
// expression assigns first and then yields true. The value is not compared with the row's options,
// so it is stored as passed.
bool setTextField(RecipeEditorForm& form, CameraBrand brand, std::string_view field, std::string value) {
    if (brand == CameraBrand::fujifilm) {
        if (const auto m = find(kFujifilmTexts, field)) return (form.fujifilm.*m = std::move(value), true);
    } else if (const auto m = find(kRicohTexts, field)) {
        return (form.ricoh.*m = std::move(value), true);
    }
    return false;
}

// The counterpart of textField for steppers. It also returns the number of an optional field that
// is switched off, so callers need optionalEnabled to tell an unset saturation from a real 0.
std::optional<double> numberField(const RecipeEditorForm& form, CameraBrand brand, std::string_view field) {
    if (brand == CameraBrand::fujifilm) {
        if (const auto m = find(kFujifilmNumbers, field)) return form.fujifilm.*m;
    } else if (const auto m = find(kRicohNumbers, field)) {
        return form.ricoh.*m;
    }
    return std::nullopt;
}

// Stores the number as given, without applying the row's min, max or step; a caller that wants it
// clamped does so beforehand.
bool setNumberField(RecipeEditorForm& form, CameraBrand brand, std::string_view field, double value) {
    if (brand == CameraBrand::fujifilm) {
        if (const auto m = find(kFujifilmNumbers, field)) return (form.fujifilm.*m = value, true);
    } else if (const auto m = find(kRicohNumbers, field)) {
        return (form.ricoh.*m = value, true);
    }
    return false;
}

// Has three outcomes: nullopt for a field that is not optional, otherwise whether it is switched
// on. Both optional fields belong to Ricoh, so no brand is needed.
std::optional<bool> optionalEnabled(const RecipeEditorForm& form, std::string_view field) {
    if (field == "saturation") return form.ricoh.saturationEnabled;
    if (field == "hue") return form.ricoh.hueEnabled;
    return std::nullopt;
}

// Returns false, changing nothing, for names other than saturation and hue.
bool setOptionalEnabled(RecipeEditorForm& form, std::string_view field, bool enabled) {
    bool* flag = field == "saturation" ? &form.ricoh.saturationEnabled : field == "hue" ? &form.ricoh.hueEnabled : nullptr;
    double* value = field == "saturation" ? &form.ricoh.saturation : field == "hue" ? &form.ricoh.hue : nullptr;
    // Both pointers are chosen by the same tests, so a non-null flag means that value is non-null
    // too.
    if (!flag) return false;
    *flag = enabled;
    // Clearing also resets the number, so adding the value again starts from 0: a saturation of 2
    // switched off and on reads 0, not 2. Switching on leaves the number alone.
    if (!enabled) *value = 0;
    return true;
}

} // namespace zarid::RecipeEditor
