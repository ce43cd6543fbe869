/*
 * Builds the lists the recipe views show by passing around addresses of recipes instead of copies.
 * Filtering collects pointers into the caller's lists, sorting yields positions into that pointer
 * list, and recipes are copied or moved only in a last step. The pointers stay good only while
 * those lists are unchanged, and the merge of a fetched recipe does change them. The name sort
 * also keeps a cache of collation keys between calls, one per thread.
 */
#include "recipes/RecipeListing.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "metadata/SpecData.hpp"
#include "recipes/LocalizedText.hpp"

namespace zarid {
namespace {

// The favourite recipes in `lists`: published ones first, then own ones,
// each id once.
std::vector<const Recipe*> favouriteRefs(const RecipeLists& lists) {
    std::vector<const Recipe*> kept;
    if (lists.favouriteIDs.empty()) return kept;
    std::unordered_set<Uuid> seen;
    auto walk = [&](const std::vector<Recipe>& list) {
        for (const auto& r : list)
            if (lists.favouriteIDs.contains(r.id) && seen.insert(r.id).second) kept.push_back(&r);
    };
    // The order of the two walks decides which entry wins: with published A, B and own B, C, all
    // favourites, the result is A, the published B, then C.
    walk(lists.published);
    walk(lists.custom);
    return kept;
}

std::vector<Recipe> copiesOf(const std::vector<const Recipe*>& refs) {
    std::vector<Recipe> out;
    out.reserve(refs.size());
    for (const Recipe* r : refs) out.push_back(*r);
    return out;
}

// The caller picks `absent` so that undated recipes end up last: minus infinity for a descending
// sort, plus infinity for an ascending one.
double dateKey(const std::optional<Date>& date, double absent) { return date ? date->secondsSince2001 : absent; }

// The positions of `recipes` in the order of their keys; recipes with equal
// keys keep their input order.
template <typename Key, typename Before>
std::vector<std::size_t> orderByKey(const std::vector<const Recipe*>& recipes, Key key, Before before) {
    using K = decltype(key(*recipes.front()));
    // Pairing each key with its position computes the key once per recipe rather than in each
    // comparison.
    std::vector<std::pair<K, std::size_t>> keyed;
    keyed.reserve(recipes.size());
    for (std::size_t i = 0; i < recipes.size(); ++i) keyed.emplace_back(key(*recipes[i]), i);
    // Only the keys are compared. Comparing whole pairs would let the position break ties, and
    // with std::greater that would reverse equal recipes.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return before(a.first, b.first); });
    // Entry k is the input position of the recipe shown at place k: keys 5, 9, 5 under
    // std::greater give 1, 0, 2.
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) order.push_back(entry.second);
    return order;
}

// Collation keys of recipe names, kept per thread: the browser sorts the same
// catalogue by name again and again (each search keystroke). Emptied before a
// sort once it holds more names than several catalogues.
std::unordered_map<std::string, std::string>& nameKeys() {
    thread_local std::unordered_map<std::string, std::string> keys;
    return keys;
}
constexpr std::size_t kMaxCachedNameKeys = 50'000;

// The view points into the string stored in this thread's map, so it is valid until that map is
// cleared. The collation key is computed only when the name is not there yet.
std::string_view nameKey(const std::string& name) {
    auto& keys = nameKeys();
    auto it = keys.find(name);
    if (it == keys.end()) it = keys.emplace(name, localizedCaseInsensitiveSortKey(name)).first;
    return it->second;
}

std::vector<std::size_t> sortedOrder(const std::vector<const Recipe*>& recipes, RecipeSort sort) {
    // With no or one recipe there is nothing to compare, so no keys are computed: the result is
    // empty or just 0.
    if (recipes.size() < 2) {
        std::vector<std::size_t> order(recipes.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    constexpr double past = -std::numeric_limits<double>::infinity();
    constexpr double future = std::numeric_limits<double>::infinity();
    switch (sort) {
    case RecipeSort::mostPopular:
        return orderByKey(recipes, [](const Recipe& r) { return r.favoriteCount; }, std::greater<>());
    case RecipeSort::newest:
        return orderByKey(recipes, [&](const Recipe& r) { return dateKey(r.createdAt, past); }, std::greater<>());
    case RecipeSort::oldest:
        return orderByKey(recipes, [&](const Recipe& r) { return dateKey(r.createdAt, future); }, std::less<>());
    case RecipeSort::recentlyUpdated:
        return orderByKey(recipes, [&](const Recipe& r) { return dateKey(r.updatedAt, past); }, std::greater<>());
    case RecipeSort::nameAZ:
        // Clearing has to happen before the keys are taken, because the sort holds views into the
        // map. The size is not checked again during the sort, so one long list may take the map
        // past the limit.
        if (nameKeys().size() > kMaxCachedNameKeys) nameKeys().clear();
        // Views into the cache: its nodes stay where they are while it grows.
        return orderByKey(recipes, [](const Recipe& r) { return nameKey(r.name); }, std::less<>());
    }
    // Reached only by a sort value that none of the cases names; the input order is kept.
    std::vector<std::size_t> order(recipes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

} // namespace

const std::unordered_set<std::string>& monochromeFilmSimulations() {
    static const std::unordered_set<std::string> names = {"Acros",      "Acros+R",      "Acros+G",      "Acros+Ye",
                                                          "Monochrome", "Monochrome+R", "Monochrome+G", "Monochrome+Ye"};
    return names;
}

bool isBlackAndWhiteRecipe(const Recipe& recipe) {
    if (recipe.cameraBrand == "fujifilm") return monochromeFilmSimulations().contains(recipe.settings.filmSimulation);
    if (recipe.cameraBrand == "ricoh") {
        const auto& monotone = SpecData::ricohMenu().monotoneImageControls;
        // Both arms are views, so the recipe's text is looked up without being copied.
        const std::string_view control = recipe.ricoh ? std::string_view(recipe.ricoh->imageControl) : std::string_view();
        return monotone.find(control) != monotone.end();
    }
    return false;
}

std::vector<Recipe> favouriteRecipes(const RecipeLists& lists) { return copiesOf(favouriteRefs(lists)); }

std::vector<Recipe> sortRecipes(std::vector<Recipe> recipes, RecipeSort sort) {
    std::vector<const Recipe*> refs;
    refs.reserve(recipes.size());
    for (const auto& r : recipes) refs.push_back(&r);
    std::vector<Recipe> sorted;
    sorted.reserve(recipes.size());
    // The whole order is computed before the loop starts, so names and dates are read before
    // anything is moved. Each position occurs once in it, so no recipe is moved from twice.
    for (const auto i : sortedOrder(refs, sort)) sorted.push_back(std::move(recipes[i]));
    return sorted;
}

std::vector<Recipe> browserRecipes(const RecipeLists& lists, RecipeTab tab, std::string_view searchText,
                                   bool bwOnly, RecipeSort sort) {
    return copiesOf(browserRecipeRefs(lists, tab, searchText, bwOnly, sort));
}

std::vector<const Recipe*> browserRecipeRefs(const RecipeLists& lists, RecipeTab tab, std::string_view searchText,
                                             bool bwOnly, RecipeSort sort) {
    std::vector<const Recipe*> kept;
    // Takes the recipe by reference, so the address stored is that of the entry in `lists`.
    auto keep = [&](const Recipe& r) {
        if (bwOnly && !isBlackAndWhiteRecipe(r)) return;
        if (!searchText.empty() && !localizedCaseInsensitiveContains(r.name, searchText)) return;
        kept.push_back(&r);
    };
    switch (tab) {
    case RecipeTab::community:
    case RecipeTab::myRecipes: {
        const auto& source = tab == RecipeTab::community ? lists.published : lists.custom;
        // The final size is known only when no filter is active; otherwise the vector grows as
        // recipes pass.
        kept.reserve(bwOnly || !searchText.empty() ? 0 : source.size());
        for (const auto& r : source) keep(r);
        break;
    }
    case RecipeTab::favourites:
        for (const Recipe* r : favouriteRefs(lists)) keep(*r);
        break;
    }
    std::vector<const Recipe*> shown;
    shown.reserve(kept.size());
    // The positions refer to `kept`, not to the tab's source list.
    for (const auto i : sortedOrder(kept, sort)) shown.push_back(kept[i]);
    return shown;
}

std::vector<Recipe> RecipeSelection::copies() const { return copiesOf(recipes_); }

RecipeUpsert upsertRecipe(std::vector<Recipe>& custom, std::vector<Recipe>& published, const Recipe& fetched) {
    RecipeUpsert outcome;
    const auto sameID = [&](const Recipe& r) { return r.id == fetched.id; };
    // The flag means that an entry with this id was overwritten, even if the new content equals
    // the old.
    if (auto it = std::find_if(custom.begin(), custom.end(), sameID); it != custom.end()) {
        *it = fetched;
        outcome.customChanged = true;
    }
    const bool isPublished = fetched.visibility == "published";
    // With published A, B: an unpublished B leaves A, a published C gives C, A, B, and an
    // unpublished C changes nothing. Erasing or inserting makes addresses taken earlier from this
    // list unusable.
    auto it = std::find_if(published.begin(), published.end(), sameID);
    if (it != published.end()) {
        if (isPublished)
            *it = fetched;
        else
            published.erase(it);
        outcome.publishedChanged = true;
    } else if (isPublished) {
        published.insert(published.begin(), fetched);
        outcome.publishedChanged = true;
    }
    return outcome;
}

} // namespace zarid
