#include "recipes/RecipeMatch.hpp"

#include <algorithm>

#include "recipes/ScoringRules.hpp"
#include "recipes/SignedFormat.hpp"

namespace zarid {

namespace {

ScoredField notApplicable(const char* label, double weight) { return {label, weight, 0.0, false, {}, {}}; }

// A row whose photo value may be absent: not applicable then.
template <typename Rule>
ScoredField textRow(const char* label, double weight, const std::optional<std::string>& photo,
                    const std::string& recipe, Rule&& rule) {
    if (!photo) return notApplicable(label, weight);
    return {label, weight, rule(*photo, recipe), true, *photo, recipe};
}

ScoredField integerRow(const char* label, double weight, const std::optional<std::int64_t>& photo,
                       const std::optional<std::int64_t>& recipe, double step) {
    if (!photo) return notApplicable(label, weight);
    if (!recipe) return {label, weight, 0.0, true, formatSignedInt(*photo), "--"};
    return {label, weight, scoring::integerStep(*photo, *recipe, step), true, formatSignedInt(*photo),
            formatSignedInt(*recipe)};
}

ScoredField optionalTextRow(const char* label, double weight, const std::optional<std::string>& photo,
                            const std::optional<std::string>& recipe) {
    if (!photo) return notApplicable(label, weight);
    if (recipe) return {label, weight, scoring::exact(*photo, *recipe), true, *photo, *recipe};
    if (*photo == "Off") return notApplicable(label, weight);
    return {label, weight, 0.0, true, *photo, "--"};
}

RecipeMatch fromCombined(const Recipe& recipe, CombinedScore&& combined) {
    RecipeMatch match{recipe, combined.percentage, std::move(combined.matchedLabels), {}};
    match.mismatchedLabels.reserve(combined.differences.size());
    for (auto& d : combined.differences)
        match.mismatchedLabels.push_back({std::move(d.label), std::move(d.rightValue), std::move(d.leftValue)});
    return match;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

std::vector<ScoredField> RecipeMatch::fujifilmFields(const RecipeSettings& recipe, const FujifilmSettings& photo,
                                                     const MatchingTables& t) {
    const auto& w = t.fujifilm;
    std::optional<std::string> film = photo.filmSimulation;
    if (film && *film == "Bleach Bypass") film = "Eterna Bleach Bypass";
    auto family = [&](const std::string& a, const std::string& b) { return scoring::family(a, b, t.fujifilmFamilies); };
    auto ordinal = [](const MatchingTables::Scale& scale) {
        return [&scale](const std::string& a, const std::string& b) { return scoring::ordinal(a, b, scale); };
    };
    auto step = [](double n) {
        return [n](const std::string& a, const std::string& b) { return scoring::textStep(a, b, n); };
    };
    auto exact = [](const std::string& a, const std::string& b) { return scoring::exact(a, b); };
    return {
        textRow("Film Simulation", w.filmSimulation, film, recipe.filmSimulation, family),
        textRow("Dynamic Range", w.dynamicRange, photo.dynamicRange, recipe.dynamicRange, ordinal(t.dynamicRangeScale)),
        textRow("Grain Effect", w.grainEffect, photo.grainEffect, recipe.grainEffect, ordinal(t.grainScale)),
        textRow("Color Chrome", w.colorChromeEffect, photo.colorChromeEffect, recipe.colorChromeEffect,
                ordinal(t.chromeScale)),
        textRow("CC FX Blue", w.ccFXBlue, photo.colorChromeFXBlue, recipe.colorChromeFXBlue, ordinal(t.chromeScale)),
        textRow("White Balance", w.whiteBalance, photo.whiteBalance, recipe.whiteBalance, exact),
        textRow("Highlight", w.highlightTone, photo.highlightTone, recipe.highlight, step(6)),
        textRow("Shadow", w.shadowTone, photo.shadowTone, recipe.shadow, step(6)),
        textRow("Sharpness", w.sharpness, photo.sharpness, recipe.sharpness, step(8)),
        textRow("Noise Reduction", w.noiseReduction, photo.noiseReduction, recipe.noiseReduction, step(8)),
        textRow("Clarity", w.clarity, photo.clarity, recipe.clarity, step(10)),
    };
}

std::optional<std::string> RecipeMatch::ricohWhiteBalanceText(const std::optional<std::string>& photoWhiteBalance,
                                                              const std::optional<std::int64_t>& photoKelvin,
                                                              const std::string& recipeWhiteBalance) {
    if (!photoWhiteBalance) return std::nullopt;
    if (*photoWhiteBalance != "Kelvin") return photoWhiteBalance;
    if (recipeWhiteBalance == "Kelvin" || recipeWhiteBalance == "Color Temperature") return recipeWhiteBalance;
    if (startsWith(recipeWhiteBalance, "CT ") && photoKelvin) return "CT " + std::to_string(*photoKelvin) + "K";
    return std::nullopt;
}

std::vector<ScoredField> RecipeMatch::ricohFields(const RicohRecipeSettings& recipe, const RicohSettings& photo,
                                                  const MatchingTables& t) {
    const auto& w = t.ricoh;
    const auto whiteBalance = ricohWhiteBalanceText(photo.whiteBalance, photo.whiteBalanceKelvin, recipe.whiteBalance);
    auto exact = [](const std::string& a, const std::string& b) { return scoring::exact(a, b); };
    return {
        textRow("Image Control", w.imageControl, photo.imageControl, recipe.imageControl,
                [&](const std::string& a, const std::string& b) { return scoring::family(a, b, t.ricohFamilies); }),
        integerRow("Saturation", w.saturation, photo.saturation, recipe.saturation, 8),
        integerRow("Hue", w.hue, photo.hue, recipe.hue, 8),
        integerRow("Key", w.key, photo.key, recipe.key, 8),
        integerRow("Contrast", w.contrast, photo.contrast, recipe.contrast, 8),
        integerRow("Contrast Highlight", w.contrastHighlight, photo.contrastHighlight, recipe.contrastHighlight, 8),
        integerRow("Contrast Shadow", w.contrastShadow, photo.contrastShadow, recipe.contrastShadow, 8),
        integerRow("Sharpness", w.sharpness, photo.sharpness, recipe.sharpness, 8),
        integerRow("Shading", w.shading, photo.shading, recipe.shading, 8),
        integerRow("Clarity", w.clarity, photo.clarity, recipe.clarity, 8),
        optionalTextRow("Filter Effect", w.filterEffect, photo.filterEffect, recipe.filterEffect),
        optionalTextRow("Toning", w.toning, photo.toning, recipe.toning),
        textRow("White Balance", w.whiteBalance, whiteBalance, recipe.whiteBalance, exact),
        integerRow("WB Shift A-B", w.wbShiftAB, photo.wbCompensationAB, recipe.wbCompensationAB, 28),
        integerRow("WB Shift G-M", w.wbShiftGM, photo.wbCompensationGM, recipe.wbCompensationGM, 28),
    };
}

RecipeMatch RecipeMatch::scoreFujifilm(const Recipe& recipe, const FujifilmSettings& photo, const MatchingTables& t) {
    return fromCombined(recipe, combineScoredFields(fujifilmFields(recipe.settings, photo, t)));
}

RecipeMatch RecipeMatch::scoreRicoh(const Recipe& recipe, const RicohSettings& photo, const MatchingTables& t) {
    if (!recipe.ricoh) return RecipeMatch{recipe, 0.0, {}, {}};
    return fromCombined(recipe, combineScoredFields(ricohFields(*recipe.ricoh, photo, t)));
}

namespace {

template <typename Score>
std::vector<RecipeMatch> matchesOf(const std::vector<Recipe>& recipes, std::string_view brand, double threshold,
                                   Score&& score) {
    std::vector<RecipeMatch> out;
    for (const auto& recipe : recipes) {
        if (recipe.cameraBrand != brand) continue;
        RecipeMatch match = score(recipe);
        if (match.percentage >= threshold) out.push_back(std::move(match));
    }
    sortByScoreDescending(out);
    return out;
}

} // namespace

std::vector<RecipeMatch> RecipeMatch::fujifilmMatches(const std::vector<Recipe>& recipes, const FujifilmSettings& photo,
                                                      double threshold, const MatchingTables& t) {
    return matchesOf(recipes, "fujifilm", threshold, [&](const Recipe& r) { return scoreFujifilm(r, photo, t); });
}

std::vector<RecipeMatch> RecipeMatch::ricohMatches(const std::vector<Recipe>& recipes, const RicohSettings& photo,
                                                   double threshold, const MatchingTables& t) {
    return matchesOf(recipes, "ricoh", threshold, [&](const Recipe& r) { return scoreRicoh(r, photo, t); });
}

void sortByScoreDescending(std::vector<RecipeMatch>& matches) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const RecipeMatch& a, const RecipeMatch& b) { return a.percentage > b.percentage; });
}

} // namespace zarid
