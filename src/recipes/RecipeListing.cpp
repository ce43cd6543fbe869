#include "recipes/RecipeListing.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include "metadata/SpecData.hpp"
#include "recipes/LocalizedText.hpp"

namespace zarid {
namespace {

const std::vector<Recipe>& sourceList(const RecipeLists& lists, RecipeTab tab, std::vector<Recipe>& storage) {
    switch (tab) {
    case RecipeTab::community: return lists.published;
    case RecipeTab::myRecipes: return lists.custom;
    case RecipeTab::favourites: break;
    }
    storage = favouriteRecipes(lists);
    return storage;
}

double dateKey(const std::optional<Date>& date, double absent) { return date ? date->secondsSince2001 : absent; }

template <typename Key, typename Before>
std::vector<Recipe> sortByKey(std::vector<Recipe> recipes, Key key, Before before) {
    using K = decltype(key(recipes.front()));
    std::vector<std::pair<K, std::size_t>> keyed;
    keyed.reserve(recipes.size());
    for (std::size_t i = 0; i < recipes.size(); ++i) keyed.emplace_back(key(recipes[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return before(a.first, b.first); });
    std::vector<Recipe> sorted;
    sorted.reserve(recipes.size());
    for (auto& [k, i] : keyed) sorted.push_back(std::move(recipes[i]));
    return sorted;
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
        const std::string_view control = recipe.ricoh ? std::string_view(recipe.ricoh->imageControl) : std::string_view();
        return monotone.find(control) != monotone.end();
    }
    return false;
}

std::vector<Recipe> favouriteRecipes(const RecipeLists& lists) {
    std::vector<Recipe> kept;
    if (lists.favouriteIDs.empty()) return kept;
    std::unordered_set<Uuid> seen;
    auto walk = [&](const std::vector<Recipe>& list) {
        for (const auto& r : list)
            if (lists.favouriteIDs.contains(r.id) && seen.insert(r.id).second) kept.push_back(r);
    };
    walk(lists.published);
    walk(lists.custom);
    return kept;
}

std::vector<Recipe> sortRecipes(std::vector<Recipe> recipes, RecipeSort sort) {
    if (recipes.size() < 2) return recipes;
    constexpr double past = -std::numeric_limits<double>::infinity();
    constexpr double future = std::numeric_limits<double>::infinity();
    switch (sort) {
    case RecipeSort::mostPopular:
        return sortByKey(std::move(recipes), [](const Recipe& r) { return r.favoriteCount; }, std::greater<>());
    case RecipeSort::newest:
        return sortByKey(std::move(recipes), [&](const Recipe& r) { return dateKey(r.createdAt, past); },
                         std::greater<>());
    case RecipeSort::oldest:
        return sortByKey(std::move(recipes), [&](const Recipe& r) { return dateKey(r.createdAt, future); },
                         std::less<>());
    case RecipeSort::recentlyUpdated:
        return sortByKey(std::move(recipes), [&](const Recipe& r) { return dateKey(r.updatedAt, past); },
                         std::greater<>());
    case RecipeSort::nameAZ:
        return sortByKey(std::move(recipes), [](const Recipe& r) { return localizedCaseInsensitiveSortKey(r.name); },
                         std::less<>());
    }
    return recipes;
}

std::vector<Recipe> browserRecipes(const RecipeLists& lists, RecipeTab tab, std::string_view searchText,
                                   bool bwOnly, RecipeSort sort) {
    std::vector<Recipe> storage;
    const auto& source = sourceList(lists, tab, storage);
    std::vector<Recipe> kept;
    kept.reserve(bwOnly || !searchText.empty() ? 0 : source.size());
    for (const auto& r : source) {
        if (bwOnly && !isBlackAndWhiteRecipe(r)) continue;
        if (!searchText.empty() && !localizedCaseInsensitiveContains(r.name, searchText)) continue;
        kept.push_back(r);
    }
    return sortRecipes(std::move(kept), sort);
}

RecipeUpsert upsertRecipe(std::vector<Recipe>& custom, std::vector<Recipe>& published, const Recipe& fetched) {
    RecipeUpsert outcome;
    const auto sameID = [&](const Recipe& r) { return r.id == fetched.id; };
    if (auto it = std::find_if(custom.begin(), custom.end(), sameID); it != custom.end()) {
        *it = fetched;
        outcome.customChanged = true;
    }
    const bool isPublished = fetched.visibility == "published";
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
