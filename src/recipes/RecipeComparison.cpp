/*
 * Scores recipes against a base recipe, row by row, and ranks lists by the result. The row
 * functions work out a weight, a score and two display values for each setting and hand them to a
 * sink, which decides what is collected. One sink only sums, for ranking; the other also gathers
 * matched labels and differences, for display. BaseScorer ties a base, its prepared values and the
 * tables together, so that a list is scored without preparing the base again for each candidate.
 * Both sinks are fed by the same rows, which keeps a ranking in step with the comparison shown.
 */
#include "recipes/RecipeComparison.hpp"

#include <algorithm>
#include <unordered_set>

#include "recipes/FieldSinks.hpp"
#include "recipes/RicohRows.hpp"

namespace zarid {

namespace {

// The base recipe's Fujifilm values, looked up once for a whole list.
struct PreparedFujifilmBase {
    // White balance and its shift have no entry here: their rows compare the two texts directly
    // and need no lookup.
    PreparedText filmSimulation, grainEffect, colorChromeEffect, colorChromeFXBlue, dynamicRange, highlight, shadow,
        color, sharpness, noiseReduction, clarity;
    // Each value must be prepared with the table its row uses later. Both chrome settings share
    // `chromeScale`, while the tone and detail settings are read as numbers and need no table.
    PreparedFujifilmBase(const RecipeSettings& b, const MatchingTables& t)
        : filmSimulation(scoring::prepareFamily(b.filmSimulation, t.fujifilmFamilies)),
          grainEffect(scoring::prepareOrdinal(b.grainEffect, t.grainScale)),
          colorChromeEffect(scoring::prepareOrdinal(b.colorChromeEffect, t.chromeScale)),
          colorChromeFXBlue(scoring::prepareOrdinal(b.colorChromeFXBlue, t.chromeScale)),
          dynamicRange(scoring::prepareOrdinal(b.dynamicRange, t.dynamicRangeScale)),
          highlight(scoring::prepareNumber(b.highlight)), shadow(scoring::prepareNumber(b.shadow)),
          color(scoring::prepareNumber(b.color)), sharpness(scoring::prepareNumber(b.sharpness)),
          noiseReduction(scoring::prepareNumber(b.noiseReduction)), clarity(scoring::prepareNumber(b.clarity)) {}
};

// The thirteen Fujifilm rows, candidate on the left, base on the right.
// Every row applies and shows the recipes' texts unchanged.
template <typename Sink>
void fujifilmRows(const RecipeSettings& c, const RecipeSettings& b, const PreparedFujifilmBase& p,
                  const MatchingTables& t, Sink& sink) {
    const auto& w = t.fujifilm;
    using namespace scoring;
    // The score is worked out by the caller of `row`, as each setting has its own rule; the `true`
    // marks the row as applicable.
    auto row = [&](const char* label, double weight, double score, const std::string& left, const std::string& right) {
        sink.text(label, weight, score, true, left, right);
    };
    row("Film Simulation", w.filmSimulation, family(p.filmSimulation, c.filmSimulation, t.fujifilmFamilies),
        c.filmSimulation, b.filmSimulation);
    row("Grain Effect", w.grainEffect, ordinal(p.grainEffect, c.grainEffect, t.grainScale), c.grainEffect,
        b.grainEffect);
    row("Color Chrome", w.colorChromeEffect, ordinal(p.colorChromeEffect, c.colorChromeEffect, t.chromeScale),
        c.colorChromeEffect, b.colorChromeEffect);
    row("CC FX Blue", w.ccFXBlue, ordinal(p.colorChromeFXBlue, c.colorChromeFXBlue, t.chromeScale),
        c.colorChromeFXBlue, b.colorChromeFXBlue);
    row("White Balance", w.whiteBalance, exact(c.whiteBalance, b.whiteBalance), c.whiteBalance, b.whiteBalance);
    row("WB Shift", w.wbShift, exact(c.whiteBalanceShift, b.whiteBalanceShift), c.whiteBalanceShift,
        b.whiteBalanceShift);
    row("Dynamic Range", w.dynamicRange, ordinal(p.dynamicRange, c.dynamicRange, t.dynamicRangeScale),
        c.dynamicRange, b.dynamicRange);
    // The numeric rows differ in their last argument: 6 for the two tone rows, 8 for the next
    // three and 10 for clarity.
    row("Highlight", w.highlightTone, textStep(p.highlight, c.highlight, 6), c.highlight, b.highlight);
    row("Shadow", w.shadowTone, textStep(p.shadow, c.shadow, 6), c.shadow, b.shadow);
    row("Color", w.color, textStep(p.color, c.color, 8), c.color, b.color);
    row("Sharpness", w.sharpness, textStep(p.sharpness, c.sharpness, 8), c.sharpness, b.sharpness);
    row("Noise Reduction", w.noiseReduction, textStep(p.noiseReduction, c.noiseReduction, 8), c.noiseReduction,
        b.noiseReduction);
    row("Clarity", w.clarity, textStep(p.clarity, c.clarity, 10), c.clarity, b.clarity);
}

// The fifteen Ricoh rows. Optional values: both absent, not applicable; one
// absent, score 0 against "--"; both present, the row's rule.
template <typename Sink>
void ricohRows(const RicohRecipeSettings& c, const RicohRecipeSettings& b, const MatchingTables& t, Sink& sink) {
    const auto& w = t.ricoh;
    auto integer = [&](const char* label, double weight, std::int64_t left, std::int64_t right, double step) {
        sink.integers(label, weight, scoring::integerStep(left, right, step), true, left, right);
    };
    // Passes the optionals themselves to the sink when a side is absent. Two absent values are
    // marked not applicable, which sets them apart from a real mismatch: that also scores 0 but is
    // applicable. With 2 on the left and nothing on the right, the row applies with score 0.
    auto optionalInteger = [&](const char* label, double weight, const std::optional<std::int64_t>& left,
                               const std::optional<std::int64_t>& right) {
        if (!left && !right) sink.integers(label, weight, 0.0, false, left, right);
        else if (left && right) integer(label, weight, *left, *right, 8);
        else sink.integers(label, weight, 0.0, true, left, right);
    };
    auto optionalText = [&](const char* label, double weight, const std::optional<std::string>& left,
                            const std::optional<std::string>& right) {
        // Neither side gets the "--" here, since the row does not apply; it stands in only for a
        // single missing value.
        if (!left && !right) sink.text(label, weight, 0.0, false, {}, {});
        else if (left && right) sink.text(label, weight, scoring::exact(*left, *right), true, *left, *right);
        else sink.text(label, weight, 0.0, true, left ? std::string_view(*left) : "--",
                       right ? std::string_view(*right) : "--");
    };
    sink.text("Image Control", w.imageControl, scoring::family(c.imageControl, b.imageControl, t.ricohFamilies), true,
              c.imageControl, b.imageControl);
    optionalInteger("Saturation", w.saturation, c.saturation, b.saturation);
    optionalInteger("Hue", w.hue, c.hue, b.hue);
    // `field` is an accessor called on both recipes, so one callback serves every required integer
    // and the two sides cannot read different settings. The weight, step and label come from the
    // row lists in `ricohrows`.
    auto plain = [&](const char* label, double weight, double step, auto field) {
        integer(label, weight, field(c), field(b), step);
    };
    ricohrows::forEachPlainInteger(w, plain);
    optionalText("Filter Effect", w.filterEffect, c.filterEffect, b.filterEffect);
    optionalText("Toning", w.toning, c.toning, b.toning);
    sink.text("White Balance", w.whiteBalance, scoring::exact(c.whiteBalance, b.whiteBalance), true, c.whiteBalance,
              b.whiteBalance);
    // Kept apart from the other integers so that the shift rows follow the white balance row.
    ricohrows::forEachWhiteBalanceShift(w, plain);
}

// Scores one candidate against a prepared base into any sink.
struct BaseScorer {
    // Both are references, so the base recipe and the tables must outlive the scorer.
    const Recipe& base;
    const MatchingTables& t;
    PreparedFujifilmBase prepared;
    // The Fujifilm values are prepared for a Ricoh base too, because a candidate without Ricoh
    // settings is still scored by the Fujifilm rows.
    BaseScorer(const Recipe& b, const MatchingTables& tables) : base(b), t(tables), prepared(b.settings, tables) {}

    template <typename Sink>
    void rows(const Recipe& candidate, Sink& sink) const {
        // Ricoh rows need the Ricoh settings on both sides. If only one recipe has them, the
        // comparison falls back to `settings`, which every recipe carries.
        if (candidate.ricoh && base.ricoh) ricohRows(*candidate.ricoh, *base.ricoh, t, sink);
        else fujifilmRows(candidate.settings, base.settings, prepared, t, sink);
    }
    RecipeComparison compare(const Recipe& candidate) const {
        sinks::Combine sink;
        rows(candidate, sink);
        CombinedScore combined = sink.finish();
        return {candidate, combined.percentage, std::move(combined.matchedLabels), std::move(combined.differences)};
    }
};

} // namespace

// Prepares the base anew on every call, which suits a single pair; for a list, `rankSimilar`
// prepares it once.
CombinedScore RecipeComparison::compareFujifilm(const RecipeSettings& candidate, const RecipeSettings& base,
                                                const MatchingTables& t) {
    const PreparedFujifilmBase prepared(base, t);
    sinks::Combine sink;
    fujifilmRows(candidate, base, prepared, t, sink);
    return sink.finish();
}

CombinedScore RecipeComparison::compareRicoh(const RicohRecipeSettings& candidate, const RicohRecipeSettings& base,
                                             const MatchingTables& t) {
    sinks::Combine sink;
    ricohRows(candidate, base, t, sink);
    return sink.finish();
}

// The temporary scorer lives until the end of the full expression, long enough for `compare` to
// use its references.
RecipeComparison RecipeComparison::compare(const Recipe& candidate, const Recipe& base, const MatchingTables& t) {
    return BaseScorer(base, t).compare(candidate);
}

// Returns positions in `recipes` with their scores, without building labels or differences. The
// pointers are dereferenced unchecked, so none may be null.
std::vector<RecipeComparison::Ranked> RecipeComparison::rankSimilar(const std::vector<const Recipe*>& recipes,
                                                                   double minimum, const Recipe& base,
                                                                   const MatchingTables& t) {
    const BaseScorer scorer(base, t);
    // Starting with the base's own id keeps the base out of its own results.
    std::unordered_set<Uuid> seen{base.id};
    std::vector<Ranked> kept;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const Recipe& recipe = *recipes[i];
        // Comes before the id is recorded, so a recipe of another brand does not use up its id.
        // One that scores below the minimum does: a later recipe with the same id is skipped.
        if (recipe.cameraBrand != base.cameraBrand) continue;
        if (!seen.insert(recipe.id).second) continue;
        // A new sum for each candidate, so that no score carries over from the one before.
        sinks::Sum sum;
        scorer.rows(recipe, sum);
        if (sum.percentage() >= minimum) kept.push_back({i, sum.percentage()});
    }
    // Equal scores keep their input order. With a minimum of 70 and scores 65, 90, 70, 90, the
    // result is the indexes 1, 3, 2: the first is dropped and 70 itself is kept.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) { return a.similarity > b.similarity; });
    return kept;
}

std::vector<RecipeComparison> RecipeComparison::similarRecipes(const std::vector<Recipe>& recipes, double minimum,
                                                               const Recipe& base, const MatchingTables& t) {
    std::vector<const Recipe*> refs;
    refs.reserve(recipes.size());
    // One pointer per recipe in the same order, so an index from the ranking is also valid in
    // `recipes`.
    for (const Recipe& r : recipes) refs.push_back(&r);
    const BaseScorer scorer(base, t);
    std::vector<RecipeComparison> out;
    // Only the recipes that passed the minimum are scored a second time, now with labels and
    // differences, and they come out in ranked order.
    for (const Ranked& k : rankSimilar(refs, minimum, base, t)) out.push_back(scorer.compare(recipes[k.index]));
    return out;
}

// Keeps every recipe in input order, with no filter for brand, id or score. An empty `compare`
// throws `std::bad_function_call` at the first recipe, but goes unnoticed for an empty list.
std::vector<RecipeComparison> mapRecipesToComparisons(
    const std::vector<Recipe>& recipes, const std::function<RecipeComparison(const Recipe&)>& compare) {
    std::vector<RecipeComparison> out;
    out.reserve(recipes.size());
    for (const auto& r : recipes) out.push_back(compare(r));
    return out;
}

// Follows the same rule as `rankSimilar`: highest first, ties in their earlier order. The
// comparison must stay strict, since `>=` would break the ordering that the sort requires.
void sortByScoreDescending(std::vector<RecipeComparison>& comparisons) {
    std::stable_sort(comparisons.begin(), comparisons.end(),
                     [](const RecipeComparison& a, const RecipeComparison& b) { return a.similarity > b.similarity; });
}

} // namespace zarid
