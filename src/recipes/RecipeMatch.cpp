/*
 * Scores recipes against the camera settings of a photo and ranks those that reach a threshold.
 * Two row walkers, one per brand, send one entry per setting to a sink, and the sink's type
 * decides what comes out: the fields, a bare sum, a sum with label lists, or the lists alone.
 * Fujifilm photo values are looked up once and then only read, so a whole recipe list can share
 * them. Ranking a list takes two walks: a cheap one that scores, then, after sorting, one that
 * fills the lists of the recipes that were kept.
 */
#include "recipes/RecipeMatch.hpp"

#include <algorithm>
#include <array>

#include "core/WorkerPool.hpp"
#include "recipes/FieldSinks.hpp"
#include "recipes/RicohRows.hpp"
#include "recipes/ScoringRules.hpp"

namespace zarid {

namespace {

// substr shortens its count at the end of the text, so a text shorter than the prefix simply
// compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The catalogue texts other than the photo's own that score above 0 against
// it on a family or ordinal row, with their scores, found once per photo.
// Few texts are related, so a recipe's text is scored by a short scan rather
// than a table lookup; without a list (never prepared, or too many related
// texts) the rule itself scores.
struct RelatedTexts {
    // The seventeenth related text makes prepare() give up, which bounds the scan in score() to
    // sixteen comparisons.
    static constexpr std::size_t kMaxTexts = 16;
    std::vector<std::pair<std::string_view, double>> scores;
    bool prepared = false;

    // Meant to run once per object. The stored views point to the catalogue's keys, so the tables
    // must outlive this list.
    template <typename Keys, typename Rule>
    void prepare(std::string_view own, const Keys& keys, Rule&& rule) {
        for (const auto& entry : keys) {
            const std::string_view key = entry.first;
            // The photo's own text is left out because score() answers it with 1 before it scans.
            if (key == own) continue;
            const double score = rule(key);
            // Dropping zero scores is what lets score() read a missing text as 0. This rests on
            // the rule giving 0 to a differing text that is not a catalogue key.
            if (score > 0) scores.emplace_back(key, score);
            // Returning here leaves `prepared` false, so score() calls the rule each time instead
            // of trusting a partial list.
            if (scores.size() > kMaxTexts) {
                scores.clear();
                return;
            }
        }
        prepared = true;
    }
    // The rule's score of `text` against `own`: 1 for the same text, else
    // the listed score or 0.
    template <typename Rule>
    double score(std::string_view own, std::string_view text, Rule&& rule) const {
        // This test comes first because an unprepared list is empty, and scanning it would turn
        // each differing text into 0.
        if (!prepared) return rule(text);
        if (text == own) return 1.0;
        for (const auto& [related, value] : scores)
            if (related == text) return value;
        return 0.0;
    }
};

// The photo's Fujifilm values, looked up once for a whole recipe list.
struct PreparedFujifilmPhoto {
    std::optional<std::string> film; // "Bleach Bypass" read as "Eterna Bleach Bypass"
    std::optional<PreparedText> filmSimulation, dynamicRange, grainEffect, colorChromeEffect, colorChromeFXBlue,
        whiteBalance, highlight, shadow, sharpness, noiseReduction, clarity;
    RelatedTexts filmRelated, dynamicRangeRelated, grainRelated, chromeRelated, fxBlueRelated;

    PreparedFujifilmPhoto(const FujifilmSettings& p, const MatchingTables& t) : film(p.filmSimulation) {
        // The rename must come before filmSimulation is prepared, since that value views the
        // string in `film`. Changing `film` afterwards would leave the view on old or freed text.
        if (film && *film == "Bleach Bypass") film = "Eterna Bleach Bypass";
        using namespace scoring;
        // An absent photo value stays absent here, and that is what later marks its row as not
        // applicable.
        auto prep = [](const std::optional<std::string>& v, auto&& how) -> std::optional<PreparedText> {
            if (!v) return std::nullopt;
            return how(*v);
        };
        filmSimulation = prep(film, [&](const std::string& v) { return prepareFamily(v, t.fujifilmFamilies); });
        dynamicRange = prep(p.dynamicRange, [&](const std::string& v) { return prepareOrdinal(v, t.dynamicRangeScale); });
        grainEffect = prep(p.grainEffect, [&](const std::string& v) { return prepareOrdinal(v, t.grainScale); });
        colorChromeEffect = prep(p.colorChromeEffect, [&](const std::string& v) { return prepareOrdinal(v, t.chromeScale); });
        colorChromeFXBlue = prep(p.colorChromeFXBlue, [&](const std::string& v) { return prepareOrdinal(v, t.chromeScale); });
        whiteBalance = prep(p.whiteBalance, [](const std::string& v) { return prepareExact(v); });
        highlight = prep(p.highlightTone, [](const std::string& v) { return prepareNumber(v); });
        shadow = prep(p.shadowTone, [](const std::string& v) { return prepareNumber(v); });
        sharpness = prep(p.sharpness, [](const std::string& v) { return prepareNumber(v); });
        noiseReduction = prep(p.noiseReduction, [](const std::string& v) { return prepareNumber(v); });
        clarity = prep(p.clarity, [](const std::string& v) { return prepareNumber(v); });
        auto relate = [](RelatedTexts& related, const std::optional<PreparedText>& own, const auto& keys,
                         auto&& rule) {
            // An absent value gets no list. Its row never asks for one, because the row checks the
            // photo value first.
            if (own) related.prepare(own->text, keys, [&](std::string_view key) { return rule(*own, key); });
        };
        relate(filmRelated, filmSimulation, t.fujifilmFamilies,
               [&](const PreparedText& a, std::string_view b) { return family(a, b, t.fujifilmFamilies); });
        // The returned rule refers to the scale inside the tables rather than copying it.
        auto onScale = [](const MatchingTables::Scale& scale) {
            return [&scale](const PreparedText& a, std::string_view b) { return ordinal(a, b, scale); };
        };
        relate(dynamicRangeRelated, dynamicRange, t.dynamicRangeScale.ranks, onScale(t.dynamicRangeScale));
        relate(grainRelated, grainEffect, t.grainScale.ranks, onScale(t.grainScale));
        // The two chrome settings share a scale but need a list each, because the scores are
        // relative to the photo's own text, which can differ between them.
        relate(chromeRelated, colorChromeEffect, t.chromeScale.ranks, onScale(t.chromeScale));
        relate(fxBlueRelated, colorChromeFXBlue, t.chromeScale.ranks, onScale(t.chromeScale));
    }
    PreparedFujifilmPhoto(const PreparedFujifilmPhoto&) = delete; // the views point into `film`
    PreparedFujifilmPhoto& operator=(const PreparedFujifilmPhoto&) = delete;
};

// The eleven Fujifilm rows, in order. A photo value that is absent makes its
// row not applicable (score 0, no texts, weight kept).
template <typename Sink>
void fujifilmRows(const RecipeSettings& r, const PreparedFujifilmPhoto& p, const MatchingTables& t, Sink& sink) {
    const auto& w = t.fujifilm;
    // Handles the three cases in order: without a photo value the rule is not called; a sink that
    // reads no scores gets 0.0 as a filler and the rule is skipped; otherwise the rule compares
    // the recipe's text with the prepared photo value. The second case makes the list-only walk
    // cheaper, so its 0.0 must not be taken for a real score.
    auto row = [&](const char* label, double weight, const std::optional<PreparedText>& photo, const std::string& recipe,
                   auto&& rule) {
        if (!photo) sink.text(label, weight, 0.0, false, {}, {});
        else if constexpr (!sinks::readsScores<Sink>()) sink.text(label, weight, 0.0, true, photo->text, recipe);
        else sink.text(label, weight, rule(*photo, recipe), true, photo->text, recipe);
    };
    // Uses the photo's list of related films and falls back to the full family rule only when that
    // list was not prepared.
    auto family = [&](const PreparedText& a, const std::string& b) {
        return p.filmRelated.score(a.text, b,
                                   [&](std::string_view x) { return scoring::family(a, x, t.fujifilmFamilies); });
    };
    // Binds a scale to the related texts found on it. The two arguments must belong to the same
    // setting, or a recipe would be scored against another setting's neighbours.
    auto ordinal = [](const MatchingTables::Scale& scale, const RelatedTexts& related) {
        return [&scale, &related](const PreparedText& a, const std::string& b) {
            return related.score(a.text, b, [&](std::string_view x) { return scoring::ordinal(a, x, scale); });
        };
    };
    auto step = [](double n) {
        return [n](const PreparedText& a, const std::string& b) { return scoring::textStep(a, b, n); };
    };
    auto exact = [](const PreparedText& a, const std::string& b) { return scoring::exact(a.text, b); };
    row("Film Simulation", w.filmSimulation, p.filmSimulation, r.filmSimulation, family);
    row("Dynamic Range", w.dynamicRange, p.dynamicRange, r.dynamicRange,
        ordinal(t.dynamicRangeScale, p.dynamicRangeRelated));
    row("Grain Effect", w.grainEffect, p.grainEffect, r.grainEffect, ordinal(t.grainScale, p.grainRelated));
    row("Color Chrome", w.colorChromeEffect, p.colorChromeEffect, r.colorChromeEffect,
        ordinal(t.chromeScale, p.chromeRelated));
    row("CC FX Blue", w.ccFXBlue, p.colorChromeFXBlue, r.colorChromeFXBlue, ordinal(t.chromeScale, p.fxBlueRelated));
    row("White Balance", w.whiteBalance, p.whiteBalance, r.whiteBalance, exact);
    row("Highlight", w.highlightTone, p.highlight, r.highlight, step(6));
    row("Shadow", w.shadowTone, p.shadow, r.shadow, step(6));
    row("Sharpness", w.sharpness, p.sharpness, r.sharpness, step(8));
    row("Noise Reduction", w.noiseReduction, p.noiseReduction, r.noiseReduction, step(8));
    row("Clarity", w.clarity, p.clarity, r.clarity, step(10));
}

// The fifteen Ricoh rows, in order.
template <typename Sink>
void ricohRows(const RicohRecipeSettings& r, const RicohSettings& p, const MatchingTables& t, Sink& sink) {
    const auto& w = t.ricoh;
    // A gap on the photo's side and a gap on the recipe's side are treated differently. If the
    // photo has no value, the row is not applicable; if the photo has 2 and the recipe nothing,
    // the row applies with score 0.
    auto integer = [&](const char* label, double weight, const std::optional<std::int64_t>& photo,
                       const std::optional<std::int64_t>& recipe, double step) {
        if (!photo) sink.integers(label, weight, 0.0, false, photo, recipe);
        else if (!recipe) sink.integers(label, weight, 0.0, true, photo, recipe);
        else sink.integers(label, weight, scoring::integerStep(*photo, *recipe, step), true, photo, recipe);
    };
    // A photo's "Off" and a recipe that says nothing count as nothing to compare, so that row is
    // not applicable. Any other photo text against a silent recipe applies with score 0 and shows
    // "--" for the recipe. This test must stay ahead of the plain missing-recipe case, which would
    // otherwise score "Off" as a difference.
    auto optionalText = [&](const char* label, double weight, const std::optional<std::string>& photo,
                            const std::optional<std::string>& recipe) {
        if (!photo || (!recipe && *photo == "Off")) sink.text(label, weight, 0.0, false, {}, {});
        else if (!recipe) sink.text(label, weight, 0.0, true, *photo, "--");
        else sink.text(label, weight, scoring::exact(*photo, *recipe), true, *photo, *recipe);
    };
    // Only the photo's image control can be absent. The family rule works on the raw text here, as
    // Ricoh photo values are not prepared in advance, and it is skipped for sinks that ignore
    // scores.
    if (!p.imageControl) sink.text("Image Control", w.imageControl, 0.0, false, {}, {});
    else
        sink.text("Image Control", w.imageControl,
                  sinks::readsScores<Sink>() ? scoring::family(*p.imageControl, r.imageControl, t.ricohFamilies) : 0.0,
                  true, *p.imageControl, r.imageControl);
    integer("Saturation", w.saturation, p.saturation, r.saturation, 8);
    integer("Hue", w.hue, p.hue, r.hue, 8);
    // The same accessor reads the photo and the recipe, so a row cannot compare two different
    // settings by mistake.
    auto plain = [&](const char* label, double weight, double step, auto field) {
        integer(label, weight, field(p), field(r), step);
    };
    ricohrows::forEachPlainInteger(w, plain);
    optionalText("Filter Effect", w.filterEffect, p.filterEffect, r.filterEffect);
    optionalText("Toning", w.toning, p.toning, r.toning);
    // The text to compare depends on the recipe as well as the photo, so it is worked out on each
    // walk.
    const auto whiteBalance =
        RecipeMatch::ricohWhiteBalanceText(p.whiteBalance, p.whiteBalanceKelvin, r.whiteBalance);
    // Also taken when the photo has a white balance in Kelvin that cannot be set against this
    // recipe's text, so the recipe is not scored 0 for it.
    if (!whiteBalance) sink.text("White Balance", w.whiteBalance, 0.0, false, {}, {});
    else
        sink.text("White Balance", w.whiteBalance, scoring::exact(*whiteBalance, r.whiteBalance), true, *whiteBalance,
                  r.whiteBalance);
    ricohrows::forEachWhiteBalanceShift(w, plain);
}

// Gathers a match's lists while the rows are walked, so that each list is
// allocated once at its final size: the photo's text (left) is the actual
// value, the recipe's (right) the expected one. One buffer serves many
// recipes in turn.
struct MatchLists {
    // Must be at least the row count of the longest walk, the fifteen Ricoh rows. Entries beyond
    // it are dropped without a sign, so a new row there needs a larger value.
    static constexpr std::size_t kMaxRows = 15;
    struct Differing {
        const char* label;
        std::string photo, recipe;
    };
    // Labels are held as bare pointers until moveInto() copies them, so they must stay valid that
    // long, as string literals do.
    std::array<const char*, kMaxRows> matchedRows{};
    std::array<Differing, kMaxRows> differingRows{};
    std::size_t matchedCount = 0, differingCount = 0;

    void matched(const char* label) {
        if (matchedCount < kMaxRows) matchedRows[matchedCount++] = label;
    }
    void differ(const char* label, std::string_view photo, std::string_view recipe) {
        if (differingCount == kMaxRows) return;
        Differing& row = differingRows[differingCount++];
        row.label = label;
        row.photo.assign(photo);
        row.recipe.assign(recipe);
    }
    // Appends to the match, which is expected to come with empty lists, and leaves this buffer
    // ready for the next recipe.
    void moveInto(RecipeMatch& match) {
        match.matchedLabels.reserve(matchedCount);
        for (std::size_t i = 0; i < matchedCount; ++i) match.matchedLabels.emplace_back(matchedRows[i]);
        match.mismatchedLabels.reserve(differingCount);
        for (std::size_t i = 0; i < differingCount; ++i) {
            Differing& row = differingRows[i];
            // The order changes here: rows arrive as photo then recipe, while the mismatch takes
            // the expected text, the recipe's, before the actual one.
            match.mismatchedLabels.push_back({row.label, std::move(row.recipe), std::move(row.photo)});
        }
        // Without this reset the next recipe's match would begin with the labels of this one.
        matchedCount = differingCount = 0;
    }
};
using MatchSink = sinks::Listing<MatchLists>;
// For a match whose percentage is known: the lists only.
using MatchLabelsSink = sinks::Listing<MatchLists, false>;

template <typename Rows>
void fillMatch(RecipeMatch& match, MatchSink& sink, Rows&& rows) {
    // Clears the sum of any earlier walk; the lists need no such step because moveInto() empties
    // them.
    sink.sum = {};
    rows(sink);
    match.percentage = sink.sum.percentage();
    sink.collect.moveInto(match);
}

template <typename Rows>
RecipeMatch scoreWith(const Recipe& recipe, Rows&& rows) {
    RecipeMatch match{recipe, 0.0, {}, {}};
    MatchSink sink;
    fillMatch(match, sink, rows);
    return match;
}

// Recipes scored per chunk, and kept matches built per chunk: a chunk is a
// fraction of a millisecond of work, so that idle cores can share a long
// list while the cost of handing out chunks stays small.
constexpr std::size_t kRecipesPerChunk = 512;
constexpr std::size_t kMatchesPerChunk = 64;

// Scores every recipe of the brand with the sum sink first and orders the
// kept ones by score (stable, so ties keep list order); only then are the
// kept recipes copied, once each, and their rows walked again for the lists
// (texts only; the percentage is that of the first pass). Both
// passes run in chunks shared with the worker pool; every chunk writes only
// its own slots, so the result does not depend on the scheduling.
template <typename Rows>
std::vector<RecipeMatch> matchesOf(const std::vector<Recipe>& recipes, std::string_view brand, double threshold,
                                   Rows&& rows) {
    // What the first pass remembers of a recipe: its position in the input instead of a copy, and
    // whether it had settings to walk.
    struct Kept {
        double percentage;
        std::size_t index;
        bool scored;
    };
    WorkerPool& pool = WorkerPool::shared();
    // Rounds up so that a partly filled last chunk gets a slot: 1000 recipes give 1511 / 512 = 2
    // slots, and an empty list gives none.
    std::vector<std::vector<Kept>> keptPerChunk((recipes.size() + kRecipesPerChunk - 1) / kRecipesPerChunk);
    pool.forEachChunk(recipes.size(), kRecipesPerChunk, [&](std::size_t begin, std::size_t end) {
        // A chunk finds its slot from its first position, so a chunk starting at 512 writes to
        // slot 1. This needs the same chunk size here, in the slot count and in the call.
        auto& kept = keptPerChunk[begin / kRecipesPerChunk];
        kept.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            const Recipe& recipe = recipes[i];
            // Compared exactly, and ahead of the threshold, so recipes of another brand are left
            // out even at a threshold of 0.
            if (recipe.cameraBrand != brand) continue;
            sinks::Sum sum;
            // False means the recipe has no settings for this brand. It then counts as 0 and is
            // kept only if the threshold is 0 or lower.
            const bool scored = rows(recipe, sum);
            const double percentage = scored ? sum.percentage() : 0.0;
            if (percentage >= threshold) kept.push_back({percentage, i, scored});
        }
    });
    std::vector<Kept> kept;
    std::size_t total = 0;
    for (const auto& part : keptPerChunk) total += part.size();
    kept.reserve(total);
    // Joining the parts in slot order restores the list order whichever chunk finished first; the
    // stable sort needs this to keep ties in place.
    for (const auto& part : keptPerChunk) kept.insert(kept.end(), part.begin(), part.end());
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.percentage > b.percentage; });

    // Sized in advance so that chunks can fill entries by index at the same time; appending would
    // need a lock.
    std::vector<RecipeMatch> out(kept.size());
    pool.forEachChunk(kept.size(), kMatchesPerChunk, [&](std::size_t begin, std::size_t end) {
        // One buffer per chunk, never shared between chunks, and reused for each match in it.
        MatchLabelsSink sink;
        for (std::size_t j = begin; j < end; ++j) {
            const Recipe& recipe = recipes[kept[j].index];
            RecipeMatch& match = out[j];
            match.recipe = recipe;
            match.percentage = kept[j].percentage;
            // The match keeps its percentage of 0 and its empty lists, as there are no rows to
            // walk.
            if (!kept[j].scored) continue;
            rows(recipe, sink);
            sink.collect.moveInto(match);
        }
    });
    return out;
}

} // namespace

std::vector<ScoredField> RecipeMatch::fujifilmFields(const RecipeSettings& recipe, const FujifilmSettings& photo,
                                                     const MatchingTables& t) {
    const PreparedFujifilmPhoto prepared(photo, t);
    sinks::Fields sink;
    fujifilmRows(recipe, prepared, t, sink);
    // A member of a local object is not moved implicitly on return, so without std::move the
    // fields would be copied.
    return std::move(sink.fields);
}

std::vector<ScoredField> RecipeMatch::ricohFields(const RicohRecipeSettings& recipe, const RicohSettings& photo,
                                                  const MatchingTables& t) {
    sinks::Fields sink;
    ricohRows(recipe, photo, t, sink);
    return std::move(sink.fields);
}

// Gives the photo's white balance in the form the recipe uses, so that the two can be compared
// exactly. A photo at "Kelvin" with 5200 becomes "CT 5200K" for a recipe "CT 5000K", which
// differs, and would equal "CT 5200K".
std::optional<std::string> RecipeMatch::ricohWhiteBalanceText(const std::optional<std::string>& photoWhiteBalance,
                                                              const std::optional<std::int64_t>& photoKelvin,
                                                              const std::string& recipeWhiteBalance) {
    if (!photoWhiteBalance) return std::nullopt;
    if (*photoWhiteBalance != "Kelvin") return photoWhiteBalance;
    // A recipe that names no temperature matches any Kelvin photo: its own text is returned, so
    // the exact comparison succeeds.
    if (recipeWhiteBalance == "Kelvin" || recipeWhiteBalance == "Color Temperature") return recipeWhiteBalance;
    if (startsWith(recipeWhiteBalance, "CT ") && photoKelvin) return "CT " + std::to_string(*photoKelvin) + "K";
    // Reached by a Kelvin photo when the recipe names another kind of white balance, or names a
    // temperature while the photo's number is absent.
    return std::nullopt;
}

// Looks the photo up anew on each call, so a whole list is better given to fujifilmMatches(). The
// recipe's brand is not checked here.
RecipeMatch RecipeMatch::scoreFujifilm(const Recipe& recipe, const FujifilmSettings& photo, const MatchingTables& t) {
    const PreparedFujifilmPhoto prepared(photo, t);
    return scoreWith(recipe, [&](auto& sink) { fujifilmRows(recipe.settings, prepared, t, sink); });
}

RecipeMatch RecipeMatch::scoreRicoh(const Recipe& recipe, const RicohSettings& photo, const MatchingTables& t) {
    // Same outcome as in ricohMatches(): a recipe without Ricoh settings scores 0 and lists no
    // labels.
    if (!recipe.ricoh) return RecipeMatch{recipe, 0.0, {}, {}};
    return scoreWith(recipe, [&](auto& sink) { ricohRows(*recipe.ricoh, photo, t, sink); });
}

std::vector<RecipeMatch> RecipeMatch::fujifilmMatches(const std::vector<Recipe>& recipes, const FujifilmSettings& photo,
                                                      double threshold, const MatchingTables& t) {
    // Prepared before the chunks start and only read by them, so they can share it without a lock.
    const PreparedFujifilmPhoto prepared(photo, t);
    return matchesOf(recipes, "fujifilm", threshold, [&](const Recipe& r, auto& sink) {
        fujifilmRows(r.settings, prepared, t, sink);
        return true;
    });
}

std::vector<RecipeMatch> RecipeMatch::ricohMatches(const std::vector<Recipe>& recipes, const RicohSettings& photo,
                                                   double threshold, const MatchingTables& t) {
    return matchesOf(recipes, "ricoh", threshold, [&](const Recipe& r, auto& sink) {
        if (!r.ricoh) return false; // scores 0 with empty lists
        ricohRows(*r.ricoh, photo, t, sink);
        return true;
    });
}

// Uses the same order as matchesOf(), so matches with equal percentages keep the order they came
// in.
void sortByScoreDescending(std::vector<RecipeMatch>& matches) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const RecipeMatch& a, const RecipeMatch& b) { return a.percentage > b.percentage; });
}

} // namespace zarid
