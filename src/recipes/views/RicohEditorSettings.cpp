/*
 * Converts between the editor's Ricoh fields, which hold doubles and menu texts, and the settings
 * stored in a recipe, and decides which rows the form shows. The image control drives most
 * choices: it selects colour or monochrome rows and, together with the monotone toning kind, the
 * one toning field that counts. Building, loading and prefilling all ask toningControl for that
 * field, so they agree with the row on screen. Loading replaces every toning field, whereas a
 * prefill overlays a photo's values on the existing fields and must set the image control before
 * the toning.
 */
#include "recipes/views/RicohEditorSettings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Numbers.hpp"
#include "metadata/SpecData.hpp"

namespace zarid::RicohEditor {

namespace {

using Kind = RicohOptions::MonotoneToningKind;

// Drops the fraction on either side of zero: 1.9 gives 1 and -1.9 gives -1. The value must be
// finite and fit in 64 bits, as the cast is undefined otherwise.
std::int64_t towardZero(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

bool holds(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

const std::string kOff = "Off";
const std::string kNoGrainSize = "\u2014";

// Colour when the toning is absent, empty or not an integer.
Kind kindOfToning(const std::optional<std::string>& toning) {
    return RicohOptions::isNonNumericToning(toning).value_or(true) ? Kind::color : Kind::strength;
}

// The number of a toning strength once every "+" is removed.
std::optional<double> strengthNumber(const std::string& text) {
    // Undoes the plus sign that toningStrengthText writes: "+2" is parsed as "2", while "-1" goes
    // through unchanged.
    std::string digits;
    for (char c : text)
        if (c != '+') digits += c;
    return parseDouble(digits);
}

} // namespace

// The kind is passed on merely as a colour-or-not flag, and the answer comes from the image
// control's own toning rule. It matters here just for the monotone case, where it separates a
// named colour from a numeric strength.
ToningControl toningControl(const std::string& imageControl, Kind kind) {
    const auto t = RicohOptions::toningKind(imageControl, kind == Kind::color);
    switch (t.kind) {
    case RicohOptions::ToningKind::Case::bleachBypass: return ToningControl::bleachBypass;
    case RicohOptions::ToningKind::Case::cinema: return ToningControl::cinema;
    case RicohOptions::ToningKind::Case::monotone:
        return t.monotone == Kind::color ? ToningControl::monotoneColor : ToningControl::monotoneStrength;
    case RicohOptions::ToningKind::Case::none: break;
    }
    return ToningControl::none;
}

bool isMonochrome(const std::string& imageControl) {
    const auto& set = SpecData::ricohMenu().monotoneImageControls;
    return set.find(imageControl) != set.end();
}

const std::vector<std::string>& monotoneToningColors() {
    static const std::vector<std::string> list = {"Off", "Sepia", "Red", "Green", "Blue", "Purple"};
    return list;
}

const std::vector<std::string>& cinemaToningPositions() {
    static const std::vector<std::string> list = {"1", "2", "3"};
    return list;
}

std::vector<std::string> grainSizeOptions() {
    // The dash heads the list as the choice for no size; ricohSettings leaves the size out when it
    // is chosen.
    std::vector<std::string> list = {kNoGrainSize};
    const auto& sizes = SpecData::ricohMenu().grainSizes;
    list.insert(list.end(), sizes.begin(), sizes.end());
    return list;
}

RowVisibility rowVisibility(const RicohEditorFields& f) {
    RowVisibility v;
    const bool mono = isMonochrome(f.imageControl);
    v.saturationAndHue = !mono;
    v.filterEffect = mono;
    v.toning = toningControl(f.imageControl, f.monotoneToningKind);
    // Anything but the exact text "Off" counts as an effect, the same test ricohSettings uses
    // before it stores a grain size.
    v.grainSize = f.grainEffect != kOff;
    v.kelvin = f.whiteBalance == SpecData::ricohMenu().kelvinWhiteBalanceMode;
    return v;
}

// Derives the rows from rowVisibility, so labels and visibility cannot drift apart. A colour
// control without toning or grain effect gives 11 rows: Image Control, Saturation, Hue, the seven
// fixed ones and Grain Effect. The Kelvin flag is not used, as it adds no row to this section.
std::vector<std::string> imageControlRowLabels(const RicohEditorFields& f) {
    const auto v = rowVisibility(f);
    std::vector<std::string> rows = {"Image Control"};
    if (v.saturationAndHue) rows.insert(rows.end(), {"Saturation", "Hue"});
    rows.insert(rows.end(), {"Key", "Contrast", "Highlight", "Shadow", "Sharpness", "Shading", "Clarity"});
    if (v.filterEffect) rows.push_back("Filter Effect");
    if (v.toning != ToningControl::none) rows.push_back("Toning");
    rows.push_back("Grain Effect");
    if (v.grainSize) rows.push_back("Grain Size");
    return rows;
}

std::string kelvinText(double value) { return std::to_string(towardZero(value)) + "K"; }

std::string toningStrengthText(double value) {
    const auto n = towardZero(value);
    // The sign is chosen after the cut, so 0.6 becomes "0" and not "+0".
    return (n > 0 ? "+" : "") + std::to_string(n);
}

// Stores what applies to the current image control and leaves the other optional settings unset,
// even if their hidden fields still hold values from an earlier choice. A monochrome control, for
// example, drops saturation and hue although their switches are on.
RicohRecipeSettings ricohSettings(const RicohEditorFields& f) {
    const bool mono = isMonochrome(f.imageControl);
    RicohRecipeSettings s;
    s.imageControl = f.imageControl;
    if (!mono && f.saturationEnabled) s.saturation = towardZero(f.saturation);
    if (!mono && f.hueEnabled) s.hue = towardZero(f.hue);
    s.contrast = towardZero(f.contrast);
    s.contrastHighlight = towardZero(f.contrastHighlight);
    s.contrastShadow = towardZero(f.contrastShadow);
    s.sharpness = towardZero(f.sharpness);
    s.shading = towardZero(f.shading);
    s.clarity = towardZero(f.clarity);
    s.key = towardZero(f.key);
    s.whiteBalance = f.whiteBalance;
    // Outside the Kelvin mode the temperature is not stored, so loading the recipe again shows the
    // 5500 default.
    if (f.whiteBalance == SpecData::ricohMenu().kelvinWhiteBalanceMode) s.whiteBalanceKelvin = towardZero(f.whiteBalanceKelvin);
    // The form shows both compensation axes with the opposite sign to the stored one: a field of 3
    // is saved as -3, and loadRicohFields turns it back into 3. Both directions and the prefill
    // must keep the same flip.
    s.wbCompensationAB = -towardZero(f.wbCompensationAB);
    s.wbCompensationGM = -towardZero(f.wbCompensationGM);
    if (mono) s.filterEffect = RicohOptions::filterColorName(f.filterEffect);
    switch (toningControl(f.imageControl, f.monotoneToningKind)) {
    case ToningControl::none: break;
    case ToningControl::monotoneStrength: s.toning = toningStrengthText(f.toningStrength); break;
    case ToningControl::monotoneColor:
        // "Off" is stored as no toning at all. Loading reads an absent toning as the colour kind
        // set to "Off", so the choice survives the round trip.
        if (f.monotoneToningColor != kOff) s.toning = f.monotoneToningColor;
        break;
    case ToningControl::cinema: s.toning = f.cinemaToningPosition; break;
    case ToningControl::bleachBypass:
        if (f.bleachBypassToningColor != kOff) s.toning = f.bleachBypassToningColor;
        break;
    }
    if (f.grainEffect != kOff) {
        s.grainEffect = f.grainEffect;
        // A size is kept only under an active effect, and neither an empty text nor the dash
        // counts as one.
        if (!f.grainSize.empty() && f.grainSize != kNoGrainSize) s.grainSize = f.grainSize;
    }
    s.highlightCorrection = f.highlightCorrection;
    // Shadow correction is left unset for "Off", and loading restores "Off" from its absence. The
    // neighbouring corrections are stored whatever their text.
    if (f.shadowCorrection != kOff) s.shadowCorrection = f.shadowCorrection;
    s.peripheralIllumination = f.peripheralIllumination;
    s.noiseReduction = f.noiseReduction;
    return s;
}

// The Fujifilm builder fills the recipe from the form first; its settings are then replaced by the
// placeholder, and the real values go into ricoh. These assignments must follow the builder call,
// which would otherwise supply the whole result.
Recipe buildRicohRecipe(const RecipeEditorForm& form, Uuid id, const std::optional<std::string>& author) {
    Recipe r = RecipeEditor::buildFujifilmRecipe(form, id, author);
    r.settings = RecipeSettings::ricohPlaceholder();
    r.ricoh = ricohSettings(form.ricoh);
    r.cameraBrand = "ricoh";
    return r;
}

void loadRicohFields(RicohEditorFields& f, const RicohRecipeSettings& s) {
    // Set before the toning switch below, which picks its case from this field.
    f.imageControl = s.imageControl;
    f.saturation = static_cast<double>(s.saturation.value_or(0));
    f.saturationEnabled = s.saturation.has_value();
    f.hue = static_cast<double>(s.hue.value_or(0));
    f.hueEnabled = s.hue.has_value();
    f.contrast = static_cast<double>(s.contrast);
    f.contrastHighlight = static_cast<double>(s.contrastHighlight);
    f.contrastShadow = static_cast<double>(s.contrastShadow);
    f.sharpness = static_cast<double>(s.sharpness);
    f.shading = static_cast<double>(s.shading);
    f.clarity = static_cast<double>(s.clarity);
    f.key = static_cast<double>(s.key);
    f.whiteBalance = s.whiteBalance;
    // 5500 is the starting temperature for a recipe saved without one.
    f.whiteBalanceKelvin = static_cast<double>(s.whiteBalanceKelvin.value_or(5500));
    f.wbCompensationAB = static_cast<double>(-s.wbCompensationAB);
    f.wbCompensationGM = static_cast<double>(-s.wbCompensationGM);
    f.filterEffect = RicohOptions::filterColorLabel(s.filterEffect.value_or(kOff));
    f.grainEffect = s.grainEffect.value_or(kOff);
    f.grainSize = s.grainSize.value_or(kNoGrainSize);
    f.highlightCorrection = s.highlightCorrection.value_or("Auto");
    f.shadowCorrection = s.shadowCorrection.value_or(kOff);
    f.peripheralIllumination = s.peripheralIllumination.value_or(kOff);
    f.noiseReduction = s.noiseReduction.value_or("Auto");
    f.monotoneToningKind = kindOfToning(s.toning);
    // All four toning fields go back to their defaults before one is filled, so nothing from a
    // previously loaded recipe remains in the rows now hidden. A toning text that its list does
    // not hold leaves the default in place.
    f.toningStrength = 0;
    f.monotoneToningColor = kOff;
    f.cinemaToningPosition = "1";
    f.bleachBypassToningColor = kOff;
    const std::string toning = s.toning.value_or("");
    switch (toningControl(f.imageControl, f.monotoneToningKind)) {
    case ToningControl::monotoneColor:
        if (s.toning && holds(monotoneToningColors(), toning)) f.monotoneToningColor = toning;
        break;
    case ToningControl::cinema:
        if (s.toning && holds(cinemaToningPositions(), toning)) f.cinemaToningPosition = toning;
        break;
    case ToningControl::bleachBypass:
        if (s.toning && holds(SpecData::ricohMenu().bleachBypassToningOptions, toning)) f.bleachBypassToningColor = toning;
        break;
    // "+2" loads as 2, and a text that does not parse loads as 0.
    case ToningControl::monotoneStrength: f.toningStrength = strengthNumber(s.toning.value_or("0")).value_or(0); break;
    case ToningControl::none: break;
    }
}

void applyRicohPrefillValues(RicohEditorFields& f, const RicohSettings& p) {
    const auto take = [](double& field, const std::optional<std::int64_t>& value) {
        if (value) field = static_cast<double>(*value);
    };
    // A value in the photo also switches its row on, since ricohSettings ignores saturation and
    // hue while they are disabled. Without one, both the number and the switch stay as they were.
    if (p.saturation) {
        f.saturation = static_cast<double>(*p.saturation);
        f.saturationEnabled = true;
    }
    if (p.hue) {
        f.hue = static_cast<double>(*p.hue);
        f.hueEnabled = true;
    }
    take(f.contrast, p.contrast);
    take(f.contrastHighlight, p.contrastHighlight);
    take(f.contrastShadow, p.contrastShadow);
    take(f.sharpness, p.sharpness);
    take(f.shading, p.shading);
    take(f.clarity, p.clarity);
    take(f.key, p.key);
    take(f.whiteBalanceKelvin, p.whiteBalanceKelvin);
    // These two bypass take because the sign must flip, as it does in loadRicohFields.
    if (p.wbCompensationAB) f.wbCompensationAB = static_cast<double>(-*p.wbCompensationAB);
    if (p.wbCompensationGM) f.wbCompensationGM = static_cast<double>(-*p.wbCompensationGM);
}

void applyRicohPrefillChoices(RicohEditorFields& f, const RicohSettings& p) {
    const auto& menu = SpecData::ricohMenu();
    const auto choose = [](std::string& field, const std::optional<std::string>& value, const std::vector<std::string>& list) {
        // A text missing from the menu list is ignored, so the field never receives a choice from
        // the photo that its menu cannot show.
        if (value && holds(list, *value)) field = *value;
    };
    choose(f.imageControl, p.imageControl, menu.imageControls);
    choose(f.whiteBalance, p.whiteBalance, menu.whiteBalanceModes);
    choose(f.highlightCorrection, p.highlightCorrection, menu.highlightCorrectionOptions);
    choose(f.shadowCorrection, p.shadowCorrection, menu.shadowCorrectionOptions);
    choose(f.peripheralIllumination, p.peripheralIllumination, menu.peripheralIlluminationOptions);
    choose(f.noiseReduction, p.noiseReduction, menu.noiseReductionOptions);
    // Only "Off" is taken over from the photo. Any other effect, or none recorded, leaves the
    // grain fields as they were.
    if (p.grainEffect == kOff) f.grainEffect = kOff;
}

void applyRicohPrefillToning(RicohEditorFields& f, const RicohSettings& p) {
    if (p.filterEffect) f.filterEffect = RicohOptions::filterColorLabel(*p.filterEffect);
    // The kind is replaced even when the photo has no toning, in which case it becomes the colour
    // kind.
    f.monotoneToningKind = kindOfToning(p.toning);
    // The field's image control decides here, not the photo's: if the photo's was not in the menu,
    // the one already in the form selects the case.
    switch (toningControl(f.imageControl, f.monotoneToningKind)) {
    case ToningControl::monotoneColor:
        if (p.toning && holds(monotoneToningColors(), *p.toning)) f.monotoneToningColor = *p.toning;
        break;
    case ToningControl::cinema:
        if (p.toning && holds(cinemaToningPositions(), *p.toning)) f.cinemaToningPosition = *p.toning;
        break;
    case ToningControl::bleachBypass:
        // Bleach bypass reads its own entry of the photo's settings, where the other cases read
        // toning.
        if (p.bleachBypassToning && holds(SpecData::ricohMenu().bleachBypassToningOptions, *p.bleachBypassToning))
            f.bleachBypassToningColor = *p.bleachBypassToning;
        break;
    case ToningControl::monotoneStrength:
        if (p.toning)
            if (const auto n = strengthNumber(*p.toning)) f.toningStrength = *n;
        break;
    case ToningControl::none: break;
    }
}

// Toning has to come last because it depends on the image control that the choices step may
// change. The first two steps write separate fields and do not affect each other.
void applyRicohPrefill(RicohEditorFields& fields, const RicohSettings& photo) {
    applyRicohPrefillValues(fields, photo);
    applyRicohPrefillChoices(fields, photo);
    applyRicohPrefillToning(fields, photo);
}

} // namespace zarid::RicohEditor
