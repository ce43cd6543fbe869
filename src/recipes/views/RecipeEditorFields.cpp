/*
 * Translates between the editor form and stored recipes, in both directions. Loading and
 * prefilling turn setting texts into numbers with loadedNumber and applyWhiteBalanceShiftText,
 * while building writes them back with fujifilmValueText and whiteBalanceShiftText, so the two
 * sides have to change together or a recipe would alter on a load and save. The form holds both
 * brands' settings at once; buildRecipe and loadFields pick one half and hand the Ricoh one to
 * RicohEditor. No state is kept between calls.
 */
#include "recipes/views/RecipeEditorFields.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "core/Numbers.hpp"
#include "metadata/FujifilmOptions.hpp"
#include "recipes/views/RicohEditorSettings.hpp"

namespace zarid::RecipeEditor {

namespace {

// Length in bytes of the white-space or line-break character that starts at
// `i` (UTF-8), 0 when there is none.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    // Read as unsigned because plain char may be signed; a byte such as 0xC2 would then be
    // negative and match none of the tests below.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // The only two-byte spaces accepted are U+0085 (next line) and U+00A0 (no-break space).
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto d = static_cast<unsigned char>(s[i + 1]);
        return (d == 0x85 || d == 0xA0) ? 2 : 0;
    }
    // Keeps the reads of the next two bytes in range; a sequence cut off by the end of the text
    // counts as no space.
    if (i + 2 >= s.size()) return 0;
    const auto d = static_cast<unsigned char>(s[i + 1]);
    const auto e = static_cast<unsigned char>(s[i + 2]);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;                  // U+1680
    // The bound 0x8A ends the run of spaces at U+200A, so the zero-width space U+200B (E2 80 8B)
    // is not trimmed.
    if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3; // U+2000…200A, 2028, 2029, 202F
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;                  // U+205F
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;                  // U+3000
    return 0;
}

// Byte index where the trailing white space begins.
std::size_t trailingStart(std::string_view s, std::size_t begin) {
    // Stopping at `begin` matters for text of white space alone: trimmed() passes the text's size,
    // the loop does not run and the result is empty.
    std::size_t end = s.size();
    while (end > begin) {
        // Step back over one UTF-8 character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // The space has to fill exactly the bytes stepped over. For "a" and U+00A0 (61 C2 A0), end
        // is 3 and start goes back to 1; spaceAt gives 2, equal to 3 - 1, so end becomes 1.
        if (spaceAt(s, start) != end - start) break;
        end = start;
    }
    return end;
}

std::int64_t towardZero(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

} // namespace

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = spaceAt(text, begin);
        if (n == 0) break;
        begin += n;
    }
    return std::string(text.substr(begin, trailingStart(text, begin) - begin));
}

// Only white space starts a new word, so "x-trans IV" becomes "X-trans Iv". The first character
// uses up the word start even when it is a digit.
std::string capitalizedWords(std::string_view text) {
    std::string out(text);
    bool wordStart = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = false;
    }
    return out;
}

void resetFields(RecipeEditorForm& form) {
    // Kept aside because assigning a fresh form would set the visibility back to published.
    const auto visibility = form.visibility;
    form = RecipeEditorForm{};
    form.visibility = visibility;
}

bool hasUnsavedInput(const RecipeEditorForm& form) {
    return !trimmed(form.name).empty() || !trimmed(form.recipeDescription).empty() || !form.photoFilenames.empty();
}

bool switchLosesInput(const RecipeEditorForm& form) {
    // Whole-struct comparison, so a setting added to either brand's fields is covered without a
    // change here. A noise reduction of -4 counts as untouched because that is its starting value.
    return hasUnsavedInput(form) || form.fujifilm != FujifilmEditorFields{} || form.ricoh != RicohEditorFields{};
}

CameraBrand editedBrand(const Recipe& recipe) { return recipe.ricoh ? CameraBrand::ricoh : CameraBrand::fujifilm; }

RecipeVisibility loadedVisibility(std::string_view raw) {
    return recipeVisibilityFromRaw(raw).value_or(RecipeVisibility::personal);
}

std::string fujifilmValueText(double value) {
    // Only the plus is added by hand; a minus comes from the number formatting. A whole value such
    // as 2.0 skips this line and is written without decimals.
    if (value != std::trunc(value)) return (value > 0 ? "+" : "") + formatFixed(value, 1);
    const auto n = towardZero(value);
    return (n > 0 ? "+" : "") + std::to_string(n);
}

std::string whiteBalanceShiftText(double r, double b) {
    return FujifilmOptions::signedText("R", towardZero(r)) + " " + FujifilmOptions::signedText("B", towardZero(b));
}

void applyWhiteBalanceShiftText(FujifilmEditorFields& fields, std::string_view text) {
    // Both shifts are overwritten, so text that names only one part also clears the other's
    // earlier value.
    fields.wbShiftR = static_cast<double>(FujifilmOptions::signedValue(text, "R").value_or(0));
    fields.wbShiftB = static_cast<double>(FujifilmOptions::signedValue(text, "B").value_or(0));
}

double loadedNumber(std::string_view text, double fallback) {
    // Removes the one plus that fujifilmValueText writes. A second one ("++1") means the text is
    // not a number and gives the fallback.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return fallback;
    return parseDouble(text).value_or(fallback);
}

// Used for saving and by compatibilityText alike, so the level shown is worked out from the same
// settings a save would store.
RecipeSettings fujifilmSettings(const FujifilmEditorFields& f) {
    RecipeSettings s;
    s.filmSimulation = f.filmSimulation;
    s.grainEffect = f.grainEffect;
    s.colorChromeEffect = f.colorChromeEffect;
    s.colorChromeFXBlue = f.colorChromeFXBlue;
    s.whiteBalance = f.whiteBalance;
    s.whiteBalanceShift = whiteBalanceShiftText(f.wbShiftR, f.wbShiftB);
    s.dynamicRange = f.dynamicRange;
    s.highlight = fujifilmValueText(f.highlight);
    s.shadow = fujifilmValueText(f.shadow);
    s.color = fujifilmValueText(f.color);
    s.sharpness = fujifilmValueText(f.sharpness);
    s.noiseReduction = fujifilmValueText(f.noiseReduction);
    s.clarity = fujifilmValueText(f.clarity);
    return s;
}

std::optional<std::string> trimmedDescription(const RecipeEditorForm& form) {
    auto text = trimmed(form.recipeDescription);
    if (text.empty()) return std::nullopt;
    return text;
}

namespace {

// Fills in everything except the brand's settings. The counts and the compat level are fixed
// starting values here, not taken from a recipe being edited.
Recipe baseRecipe(const RecipeEditorForm& form, Uuid id, const std::optional<std::string>& author) {
    Recipe r;
    r.id = id;
    r.name = trimmed(form.name);
    r.author = author.value_or("You");
    r.description = trimmedDescription(form);
    r.minCompatLevel = 1;
    // Stored as text; loadedVisibility reads it back.
    r.visibility = std::string(rawValue(form.visibility));
    r.favoriteCount = 0;
    r.photoCount = 0;
    return r;
}

} // namespace

// Leaves recipe.ricoh alone, the member editedBrand and loadFields test to tell the two kinds
// apart.
Recipe buildFujifilmRecipe(const RecipeEditorForm& form, Uuid id, const std::optional<std::string>& author) {
    Recipe r = baseRecipe(form, id, author);
    r.settings = fujifilmSettings(form.fujifilm);
    r.cameraBrand = "fujifilm";
    return r;
}

void loadFujifilmFields(FujifilmEditorFields& f, const RecipeSettings& s) {
    f.filmSimulation = s.filmSimulation;
    f.grainEffect = s.grainEffect;
    f.colorChromeEffect = s.colorChromeEffect;
    f.colorChromeFXBlue = s.colorChromeFXBlue;
    f.dynamicRange = s.dynamicRange;
    f.whiteBalance = s.whiteBalance;
    applyWhiteBalanceShiftText(f, s.whiteBalanceShift);
    f.highlight = loadedNumber(s.highlight, 0);
    f.shadow = loadedNumber(s.shadow, 0);
    f.color = loadedNumber(s.color, 0);
    f.sharpness = loadedNumber(s.sharpness, 0);
    // Unreadable text falls back to -4 here, the new-recipe value, where the other numbers fall
    // back to 0.
    f.noiseReduction = loadedNumber(s.noiseReduction, -4);
    f.clarity = loadedNumber(s.clarity, 0);
}

// Unlike loadFujifilmFields, this leaves a field as it is when the photo says nothing about it.
void applyFujifilmPrefill(FujifilmEditorFields& f, const FujifilmSettings& p) {
    const auto text = [](std::string& field, const std::optional<std::string>& value) {
        if (value) field = *value;
    };
    // A missing value and an unreadable one differ: the first keeps the field, the second sets it
    // to the fallback.
    const auto number = [](double& field, const std::optional<std::string>& value, double fallback) {
        if (value) field = loadedNumber(*value, fallback);
    };
    text(f.filmSimulation, p.filmSimulation);
    text(f.grainEffect, p.grainEffect);
    text(f.colorChromeEffect, p.colorChromeEffect);
    text(f.colorChromeFXBlue, p.colorChromeFXBlue);
    text(f.dynamicRange, p.dynamicRange);
    text(f.whiteBalance, p.whiteBalance);
    if (p.whiteBalanceFineTune) applyWhiteBalanceShiftText(f, *p.whiteBalanceFineTune);
    number(f.highlight, p.highlightTone, 0);
    number(f.shadow, p.shadowTone, 0);
    number(f.color, p.color, 0);
    number(f.sharpness, p.sharpness, 0);
    number(f.noiseReduction, p.noiseReduction, -4);
    number(f.clarity, p.clarity, 0);
}

// The brand comes from the caller since the form does not record one; the other brand's fields are
// ignored.
Recipe buildRecipe(const RecipeEditorForm& form, CameraBrand brand, Uuid id, const std::optional<std::string>& author) {
    return brand == CameraBrand::ricoh ? RicohEditor::buildRicohRecipe(form, id, author)
                                       : buildFujifilmRecipe(form, id, author);
}

// The choice between the halves must agree with editedBrand, or the settings would land in fields
// the editor does not show. Photos are not loaded here; the model asks the store for them.
void loadFields(RecipeEditorForm& form, const Recipe& recipe) {
    form.name = recipe.name;
    form.recipeDescription = recipe.description.value_or("");
    form.visibility = loadedVisibility(recipe.visibility);
    if (recipe.ricoh)
        RicohEditor::loadRicohFields(form.ricoh, *recipe.ricoh);
    else
        loadFujifilmFields(form.fujifilm, recipe.settings);
}

std::string compatibilityText(const RecipeEditorForm& form, std::optional<CameraBrand> brand) {
    if (!brand) return {};
    if (*brand == CameraBrand::ricoh) {
        const auto s = RicohEditor::ricohSettings(form.ricoh);
        return RicohOptions::compatibilityLabel({s.imageControl, s.whiteBalance, s.grainSize, s.toning});
    }
    static constexpr const char* kNumerals[] = {"I", "II", "III", "IV", "V"};
    // The clamp keeps the array index valid: level 4 reads index 3, "IV", and a level above 5
    // would read "V".
    const auto level = rawValue(fujifilmSettings(form.fujifilm).requiredCompatLevel()); // 1 … 5
    return std::string("Requires X-Trans ") + kNumerals[std::clamp<std::int64_t>(level, 1, 5) - 1] + " or newer";
}

} // namespace zarid::RecipeEditor
