/*
 * Builds the rows, sentences, labels and photo indices of the recipe detail from plain values,
 * with no state kept between calls. The sections function picks the Ricoh or the Fujifilm rows by
 * whether the recipe carries Ricoh settings, and the row builders fill icon, label and text
 * through two small helpers. Numbers without a sign format go through one decimal helper. The
 * remaining functions stand alone: gear lines feed their own accessibility label, and the
 * selection functions take and return zero-based indices.
 */
#include "recipes/views/RecipeDetailTexts.hpp"

#include <charconv>
#include <cmath>

#include "core/SignedFormat.hpp"
#include "metadata/RicohOptions.hpp"

namespace zarid {

namespace {

const char* const kEmDash = "\u2014";

// The fields are filled by position, so this order must follow RecipeSettingLine: three strings,
// then isSystemImage, then isMuted. Swapped strings would still compile.
RecipeSettingLine asset(std::string icon, std::string label, std::string value, bool muted = false) {
    return {std::move(icon), std::move(label), std::move(value), false, muted};
}
RecipeSettingLine symbol(std::string icon, std::string label, std::string value, bool muted = false) {
    return {std::move(icon), std::move(label), std::move(value), true, muted};
}

// The longest 64-bit value, the lowest negative one, takes 20 characters with its sign, so 24 are
// enough. to_chars writes no terminating zero, which is why the string is built up to the returned
// end.
std::string decimal(std::int64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// Compares single bytes, so multi-byte UTF-8 spaces such as the no-break space count as text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

namespace detailrows {

std::vector<RecipeSettingSection> fujifilmSections(const RecipeSettings& s) {
    return {
        {"FILM",
         {asset("zicon-film", "Film Simulation", s.filmSimulation), asset("zicon-grain", "Grain Effect", s.grainEffect),
          asset("zicon-chrome", "Color Chrome", s.colorChromeEffect),
          asset("zicon-ccfxblue", "CC FX Blue", s.colorChromeFXBlue)}},
        {"WHITE BALANCE",
         {asset("zicon-wb", "White Balance", s.whiteBalance), asset("zicon-wbshift", "WB Shift", s.whiteBalanceShift),
          asset("zicon-dr", "Dynamic Range", s.dynamicRange)}},
        {"TONE",
         {asset("zicon-highlight", "Highlight", s.highlight), asset("zicon-shadow", "Shadow", s.shadow),
          asset("zicon-color", "Color", s.color), asset("zicon-sharpness", "Sharpness", s.sharpness),
          asset("zicon-noise", "Noise Reduction", s.noiseReduction), asset("zicon-clarity", "Clarity", s.clarity)}},
    };
}

// An absent effect becomes "Off" before the test, so a size stored without an effect is not shown.
// "Low" with size "Large" gives "Low/Large". The comparison with "Off" is exact, including case.
std::string ricohGrainText(const RicohRecipeSettings& r) {
    const std::string effect = r.grainEffect.value_or("Off");
    if (!r.grainSize || effect == "Off") return effect;
    return effect + "/" + *r.grainSize;
}

std::vector<RecipeSettingLine> imageControlRows(const RicohRecipeSettings& r) {
    std::vector<RecipeSettingLine> rows;
    rows.push_back(asset("zicon-film", "Image Control", r.imageControl));
    // Absent optional settings get no row here, while correctionRows keeps its rows and mutes
    // them. Nine rows are unconditional; saturation, hue, filter effect and toning bring the count
    // to 13.
    if (r.saturation) rows.push_back(symbol("drop.halffull", "Saturation", formatSignedInt(*r.saturation)));
    if (r.hue) rows.push_back(symbol("circle.hexagongrid", "Hue", formatSignedInt(*r.hue)));
    rows.push_back(symbol("wand.and.stars", "Key", formatSignedInt(r.key)));
    rows.push_back(asset("zicon-chrome", "Contrast", formatSignedInt(r.contrast)));
    rows.push_back(asset("zicon-highlight", "Highlight", formatSignedInt(r.contrastHighlight)));
    rows.push_back(asset("zicon-shadow", "Shadow", formatSignedInt(r.contrastShadow)));
    rows.push_back(asset("zicon-sharpness", "Sharpness", formatSignedInt(r.sharpness)));
    rows.push_back(symbol("circle.dashed", "Shading", formatSignedInt(r.shading)));
    rows.push_back(asset("zicon-clarity", "Clarity", formatSignedInt(r.clarity)));
    // Shares its icon with Clarity; the different label keeps the two row ids apart.
    if (r.filterEffect) rows.push_back(asset("zicon-clarity", "Filter Effect", *r.filterEffect));
    if (r.toning) rows.push_back(asset("zicon-color", "Toning", *r.toning));
    rows.push_back(asset("zicon-grain", "Grain Effect", ricohGrainText(r)));
    return rows;
}

// The dash and the muted flag are derived from the same optional, so they must change together.
// The shadow row is the exception: absent reads like a stored "Off" and stays unmuted.
std::vector<RecipeSettingLine> correctionRows(const RicohRecipeSettings& r) {
    return {
        asset("zicon-highlight", "Highlight Corr.", r.highlightCorrection.value_or(kEmDash), !r.highlightCorrection),
        asset("zicon-shadow", "Shadow Corr.", r.shadowCorrection.value_or("Off")),
        symbol("circle.dotted.and.circle", "Peripheral Illum.", r.peripheralIllumination.value_or(kEmDash),
               !r.peripheralIllumination),
        asset("zicon-noise", "Noise Reduction", r.noiseReduction.value_or(kEmDash), !r.noiseReduction),
    };
}

std::vector<RecipeSettingLine> whiteBalanceRows(const RicohRecipeSettings& r) {
    std::vector<RecipeSettingLine> rows;
    rows.push_back(asset("zicon-wb", "White Balance", r.whiteBalance));
    if (r.whiteBalanceKelvin) rows.push_back(asset("zicon-wb", "Kelvin", decimal(*r.whiteBalanceKelvin) + "K"));
    rows.push_back(
        asset("zicon-wbshift", "WB Shift", RicohOptions::wbCompensationText(r.wbCompensationAB, r.wbCompensationGM)));
    return rows;
}

std::vector<RecipeSettingSection> sections(const Recipe& recipe) {
    // Once Ricoh settings exist, recipe.settings is not read for the rows, whatever it holds.
    if (!recipe.ricoh) return fujifilmSections(recipe.settings);
    const RicohRecipeSettings& r = *recipe.ricoh;
    return {{"IMAGE CONTROL", imageControlRows(r)}, {"CORRECTIONS", correctionRows(r)},
            {"WHITE BALANCE", whiteBalanceRows(r)}};
}

std::string compatibilityText(const Recipe& recipe) {
    if (recipe.ricoh) {
        const RicohRecipeSettings& r = *recipe.ricoh;
        return RicohOptions::compatibilityLabel({r.imageControl, r.whiteBalance, r.grainSize, r.toning});
    }
    static const char* const kRoman[] = {"I", "II", "III", "IV", "V"};
    const auto level = rawValue(recipe.settings.requiredCompatLevel());
    // The range check keeps the index inside the five entries: level 4 reads kRoman[3], "IV", and
    // a level outside 1 to 5 falls back to "I".
    const char* roman = level >= 1 && level <= 5 ? kRoman[level - 1] : "I";
    return std::string("Requires X-Trans ") + roman + " or newer";
}

// The second loop stops at begin, so a text of blanks alone ends with begin equal to end and
// yields nothing. For " a b\n" begin is 1 and end is 4, giving "a b" with the inner space kept.
std::optional<std::string> trimmedDescription(const Recipe& recipe) {
    if (!recipe.description) return std::nullopt;
    const std::string& text = *recipe.description;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    if (begin == end) return std::nullopt;
    return text.substr(begin, end - begin);
}

} // namespace detailrows

std::int64_t similarityPercent(double similarity) {
    // NaN and infinity must leave here, because converting them to an integer is undefined.
    if (!std::isfinite(similarity)) return 0;
    // The fraction is dropped; a product a hair under a whole number from
    // binary rounding (0.29 × 100 = 28.999…) still counts as that number.
    const double scaled = similarity * 100.0;
    // 0.879 scales to about 87.9; the nearest whole number, 88, is 0.1 away, far beyond the
    // tolerance, so truncation gives 87.
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < 1e-9) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::trunc(scaled));
}

std::string similarityPercentText(double similarity) { return decimal(similarityPercent(similarity)) + "%"; }

std::string differencesCountText(std::int64_t count) {
    // The string table of the count line: the keys "differences:0" and
    // "differences:%lld" with their singular and plural wordings.
    struct Entry {
        const char* key;
        const char* one;
        const char* other;
    };
    static const Entry kTable[] = {
        {"differences:0", "No differences", "No differences"},
        {"differences:%lld", "%lld difference", "%lld differences"},
    };
    // Zero must return before the replacement below: its wording has no "%lld", so find would
    // return npos and replace would throw.
    if (count == 0) return kTable[0].one;
    std::string text = count == 1 ? kTable[1].one : kTable[1].other;
    const auto at = text.find("%lld");
    text.replace(at, 4, decimal(count));
    return text;
}

// The separators keep the counts apart: 1 and 12 end in "-1-12", 11 and 2 in "-11-2".
std::string similarListKey(const Uuid& recipeID, std::size_t publishedCount, std::size_t ownCount) {
    return recipeID.toString() + "-" + decimal(static_cast<std::int64_t>(publishedCount)) + "-" +
           decimal(static_cast<std::int64_t>(ownCount));
}

std::vector<std::string> gearLines(const RecipePhotoGear* gear) {
    std::vector<std::string> lines;
    if (!gear) return lines;
    // Skips absent and empty parts and adds the separator only once something has been written, so
    // a missing aperture leaves no doubled dot between focal length and shutter speed.
    auto join = [](std::initializer_list<const std::optional<std::string>*> parts, const char* separator) {
        std::string out;
        for (const auto* part : parts) {
            if (!*part || (*part)->empty()) continue;
            if (!out.empty()) out += separator;
            out += **part;
        }
        return out;
    };
    // A line is added only if at least one of its parts has text, so the result holds zero to
    // three lines, in the order camera, lens, exposure.
    if (auto camera = join({&gear->cameraMake, &gear->cameraModel}, " "); !camera.empty()) lines.push_back(camera);
    if (gear->lensModel && !gear->lensModel->empty()) lines.push_back(*gear->lensModel);
    if (auto exposure = join({&gear->focalLength, &gear->aperture, &gear->shutterSpeed, &gear->iso}, " \u00B7 ");
        !exposure.empty())
        lines.push_back(exposure);
    return lines;
}

std::string gearAccessibilityLabel(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    std::string label = "Shot with ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) label += ", ";
        label += lines[i];
    }
    return label;
}

// The index is zero-based and the text counts from one: selected 0 of 3 photos reads "photo 1 of
// 3". The index is not clamped here.
std::string detailPhotoAccessibilityLabel(std::string_view name, std::size_t photoCount, std::size_t selected) {
    std::string label(name);
    if (photoCount < 2) return label;
    return label + ", photo " + decimal(static_cast<std::int64_t>(selected + 1)) + " of " +
           decimal(static_cast<std::int64_t>(photoCount));
}

std::string deleteConfirmationMessage(std::string_view name) {
    return "Delete \u201C" + std::string(name) + "\u201D? This cannot be undone.";
}

// Index 4 with 3 photos left becomes 2. The empty list is handled separately because 0 - 1 would
// wrap around in std::size_t.
std::size_t selectionAfterReload(bool sameRecipe, std::size_t selected, std::size_t photoCount) {
    if (!sameRecipe) return 0;
    if (selected >= photoCount) return photoCount == 0 ? 0 : photoCount - 1;
    return selected;
}

std::size_t steppedSelection(std::size_t selected, int delta, std::size_t photoCount) {
    if (photoCount == 0) return selected;
    const auto last = static_cast<std::int64_t>(photoCount) - 1;
    // Signed arithmetic lets a step back from 0 reach -1 and be clamped to 0; unsigned it would
    // wrap to a huge index. With 3 photos, a step forward from 2 gives 3 and is clamped to 2.
    auto target = static_cast<std::int64_t>(selected) + delta;
    if (target < 0) target = 0;
    if (target > last) target = last;
    return static_cast<std::size_t>(target);
}

// For a 400 by 200 layer the band runs from y 60 to 140, the left zone up to x 120 and the right
// zone from x 280. Between the two, and outside the band, both flags are false.
PhotoHoverZones photoHoverZones(double x, double y, double width, double height) {
    const bool band = y >= 0.3 * height && y <= 0.7 * height;
    return {band && x <= 0.3 * width, band && x >= 0.7 * width};
}

} // namespace zarid
