#include "recipes/RecipeComparison.hpp"

#include <algorithm>
#include <unordered_set>

#include "recipes/SignedFormat.hpp"

namespace zarid {

namespace {

ScoredField row(const char* label, double weight, double score, const std::string& left, const std::string& right) {
    return {label, weight, score, true, left, right};
}

ScoredField integerRow(const char* label, double weight, std::int64_t left, std::int64_t right, double step) {
    return row(label, weight, scoring::integerStep(left, right, step), formatSignedInt(left), formatSignedInt(right));
}

// Both absent: not applicable; one absent: score 0 against "--".
ScoredField optionalIntegerRow(const char* label, double weight, const std::optional<std::int64_t>& left,
                               const std::optional<std::int64_t>& right) {
    if (!left && !right) return {label, weight, 0.0, false, {}, {}};
    if (left && right) return integerRow(label, weight, *left, *right, 8);
    return row(label, weight, 0.0, left ? formatSignedInt(*left) : "--", right ? formatSignedInt(*right) : "--");
}

ScoredField optionalTextRow(const char* label, double weight, const std::optional<std::string>& left,
                            const std::optional<std::string>& right) {
    if (!left && !right) return {label, weight, 0.0, false, {}, {}};
    if (left && right) return row(label, weight, scoring::exact(*left, *right), *left, *right);
    return row(label, weight, 0.0, left ? *left : "--", right ? *right : "--");
}

} // namespace

CombinedScore RecipeComparison::compareFujifilm(const RecipeSettings& c, const RecipeSettings& b,
                                                const MatchingTables& t) {
    const auto& w = t.fujifilm;
    using namespace scoring;
    return combineScoredFields({
        row("Film Simulation", w.filmSimulation, family(c.filmSimulation, b.filmSimulation, t.fujifilmFamilies),
            c.filmSimulation, b.filmSimulation),
        row("Grain Effect", w.grainEffect, ordinal(c.grainEffect, b.grainEffect, t.grainScale), c.grainEffect,
            b.grainEffect),
        row("Color Chrome", w.colorChromeEffect, ordinal(c.colorChromeEffect, b.colorChromeEffect, t.chromeScale),
            c.colorChromeEffect, b.colorChromeEffect),
        row("CC FX Blue", w.ccFXBlue, ordinal(c.colorChromeFXBlue, b.colorChromeFXBlue, t.chromeScale),
            c.colorChromeFXBlue, b.colorChromeFXBlue),
        row("White Balance", w.whiteBalance, exact(c.whiteBalance, b.whiteBalance), c.whiteBalance, b.whiteBalance),
        row("WB Shift", w.wbShift, exact(c.whiteBalanceShift, b.whiteBalanceShift), c.whiteBalanceShift,
            b.whiteBalanceShift),
        row("Dynamic Range", w.dynamicRange, ordinal(c.dynamicRange, b.dynamicRange, t.dynamicRangeScale),
            c.dynamicRange, b.dynamicRange),
        row("Highlight", w.highlightTone, textStep(c.highlight, b.highlight, 6), c.highlight, b.highlight),
        row("Shadow", w.shadowTone, textStep(c.shadow, b.shadow, 6), c.shadow, b.shadow),
        row("Color", w.color, textStep(c.color, b.color, 8), c.color, b.color),
        row("Sharpness", w.sharpness, textStep(c.sharpness, b.sharpness, 8), c.sharpness, b.sharpness),
        row("Noise Reduction", w.noiseReduction, textStep(c.noiseReduction, b.noiseReduction, 8), c.noiseReduction,
            b.noiseReduction),
        row("Clarity", w.clarity, textStep(c.clarity, b.clarity, 10), c.clarity, b.clarity),
    });
}

CombinedScore RecipeComparison::compareRicoh(const RicohRecipeSettings& c, const RicohRecipeSettings& b,
                                             const MatchingTables& t) {
    const auto& w = t.ricoh;
    return combineScoredFields({
        row("Image Control", w.imageControl, scoring::family(c.imageControl, b.imageControl, t.ricohFamilies),
            c.imageControl, b.imageControl),
        optionalIntegerRow("Saturation", w.saturation, c.saturation, b.saturation),
        optionalIntegerRow("Hue", w.hue, c.hue, b.hue),
        integerRow("Key", w.key, c.key, b.key, 8),
        integerRow("Contrast", w.contrast, c.contrast, b.contrast, 8),
        integerRow("Contrast Highlight", w.contrastHighlight, c.contrastHighlight, b.contrastHighlight, 8),
        integerRow("Contrast Shadow", w.contrastShadow, c.contrastShadow, b.contrastShadow, 8),
        integerRow("Sharpness", w.sharpness, c.sharpness, b.sharpness, 8),
        integerRow("Shading", w.shading, c.shading, b.shading, 8),
        integerRow("Clarity", w.clarity, c.clarity, b.clarity, 8),
        optionalTextRow("Filter Effect", w.filterEffect, c.filterEffect, b.filterEffect),
        optionalTextRow("Toning", w.toning, c.toning, b.toning),
        row("White Balance", w.whiteBalance, scoring::exact(c.whiteBalance, b.whiteBalance), c.whiteBalance,
            b.whiteBalance),
        integerRow("WB Shift A-B", w.wbShiftAB, c.wbCompensationAB, b.wbCompensationAB, 28),
        integerRow("WB Shift G-M", w.wbShiftGM, c.wbCompensationGM, b.wbCompensationGM, 28),
    });
}

RecipeComparison RecipeComparison::compare(const Recipe& candidate, const Recipe& base, const MatchingTables& t) {
    CombinedScore combined = candidate.ricoh && base.ricoh ? compareRicoh(*candidate.ricoh, *base.ricoh, t)
                                                           : compareFujifilm(candidate.settings, base.settings, t);
    return {candidate, combined.percentage, std::move(combined.matchedLabels), std::move(combined.differences)};
}

std::vector<RecipeComparison> RecipeComparison::similarRecipes(const std::vector<Recipe>& recipes, double minimum,
                                                               const Recipe& base, const MatchingTables& t) {
    std::unordered_set<Uuid> seen{base.id};
    std::vector<RecipeComparison> out;
    for (const auto& recipe : recipes) {
        if (recipe.cameraBrand != base.cameraBrand) continue;
        if (!seen.insert(recipe.id).second) continue;
        RecipeComparison comparison = compare(recipe, base, t);
        if (comparison.similarity >= minimum) out.push_back(std::move(comparison));
    }
    sortByScoreDescending(out);
    return out;
}

std::vector<RecipeComparison> mapRecipesToComparisons(
    const std::vector<Recipe>& recipes, const std::function<RecipeComparison(const Recipe&)>& compare) {
    std::vector<RecipeComparison> out;
    out.reserve(recipes.size());
    for (const auto& r : recipes) out.push_back(compare(r));
    return out;
}

void sortByScoreDescending(std::vector<RecipeComparison>& comparisons) {
    std::stable_sort(comparisons.begin(), comparisons.end(),
                     [](const RecipeComparison& a, const RecipeComparison& b) { return a.similarity > b.similarity; });
}

} // namespace zarid
