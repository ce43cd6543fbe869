/*
 * Checks how recipes are listed, merged and prefilled from a photo's metadata. Small builders make
 * recipes whose ids come from a number, so the tests can state an expected list as plain integers
 * and compare contents and order at once. The browser tests pick a source list by tab, narrow it
 * by search text and the black-and-white filter, then sort it. Because the sorts are stable, the
 * input order shows through wherever recipes tie, and many expected lists here depend on that.
 */
#include "recipes/RecipeListing.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "core/Json.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/LocalizedText.hpp"
#include "recipes/RecipePrefill.hpp"

namespace zarid {
namespace {

// Puts the number into the last two bytes, high byte first: 300 becomes 1 in bytes[14] and 44 in
// bytes[15]. The same number gives an equal id, which is how the tests build duplicates; numbers
// above 65535 would lose their upper bits and collide.
Uuid idOf(int n) {
    Uuid u;
    u.bytes[15] = static_cast<std::uint8_t>(n);
    u.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return u;
}

// A published Fujifilm recipe. Without a name it is called after its number, so recipe(2) is
// "Recipe 2"; later tests rely on that text to tell an unchanged recipe from a renamed one.
Recipe recipe(int n, std::string name = {}, std::string filmSimulation = "Classic Chrome") {
    Recipe r;
    r.id = idOf(n);
    r.name = name.empty() ? "Recipe " + std::to_string(n) : std::move(name);
    r.author = "Ada";
    r.settings.filmSimulation = std::move(filmSimulation);
    r.cameraBrand = "fujifilm";
    r.visibility = "published";
    return r;
}

Recipe ricoh(int n, std::optional<std::string> imageControl) {
    Recipe r = recipe(n);
    r.cameraBrand = "ricoh";
    // With nullopt the recipe is branded ricoh but carries no Ricoh settings, and its film
    // simulation is still the default "Classic Chrome".
    if (imageControl) {
        RicohRecipeSettings s;
        s.imageControl = *imageControl;
        r.ricoh = s;
    }
    return r;
}

// Reverses idOf, so 1 and 44 give 300 again. Order and duplicates are kept, and the comparisons
// rely on both.
std::vector<int> ids(const std::vector<Recipe>& list) {
    std::vector<int> out;
    for (const auto& r : list) out.push_back(r.id.bytes[15] | (r.id.bytes[14] << 8));
    return out;
}

TEST(RecipeSortTest, RawValuesRoundTripAndRejectOthers) {
    for (auto sort : kAllRecipeSorts) {
        EXPECT_EQ(recipeSortFromRaw(rawValue(sort)), sort);
        EXPECT_EQ(recipeSortFromJson(toJson(sort)), sort);
    }
    EXPECT_EQ(rawValue(RecipeSort::recentlyUpdated), "recentlyUpdated");
    // Raw values are matched by exact case, so a capital N is refused. From text the failure is an
    // empty result; from JSON of the wrong type it is an exception.
    EXPECT_FALSE(recipeSortFromRaw("NameAZ"));
    EXPECT_THROW(recipeSortFromJson(nlohmann::json(3)), json::DecodeError);
    for (auto tab : kAllRecipeTabs) EXPECT_EQ(recipeTabFromRaw(rawValue(tab)), tab);
}

struct SortCase {
    const char* what;
    RecipeSort sort;
    std::vector<Recipe> input;
    std::vector<int> expected;
};

Recipe withCount(int n, std::int64_t count) {
    auto r = recipe(n);
    r.favoriteCount = count;
    return r;
}
Recipe created(int n, std::optional<double> at) {
    auto r = recipe(n);
    // Leaving the date unset is different from a date of 0: the sorts put unset dates last, while
    // -5 counts as a real date before 10.
    if (at) r.createdAt = Date{*at};
    return r;
}
Recipe updated(int n, std::optional<double> at) {
    auto r = recipe(n);
    if (at) r.updatedAt = Date{*at};
    return r;
}

TEST(RecipeSortTest, OrdersAreStableAndPutMissingDatesLast) {
    // Oldest is not newest reversed: the undated recipes 1 and 3 close both lists in input order.
    // Newest gives 30, then the two 10s as 2 and 5, then 1 and 3. In the name case "Éclair" falls
    // between "Beta" and "Kodak", which a comparison of UTF-8 bytes would not give, as É starts
    // with a byte above the ASCII letters.
    const std::vector<SortCase> cases = {
        {"popular, ties keep input order", RecipeSort::mostPopular, {withCount(1, 5), withCount(2, 9), withCount(3, 5)}, {2, 1, 3}},
        {"newest, missing last in input order", RecipeSort::newest,
         {created(1, std::nullopt), created(2, 10), created(3, std::nullopt), created(4, 30), created(5, 10)},
         {4, 2, 5, 1, 3}},
        {"oldest, missing last too", RecipeSort::oldest,
         {created(1, std::nullopt), created(2, 10), created(3, std::nullopt), created(4, 30), created(5, -5)},
         {5, 2, 4, 1, 3}},
        {"recently updated, missing last", RecipeSort::recentlyUpdated,
         {updated(1, std::nullopt), updated(2, 10), updated(3, 20)}, {3, 2, 1}},
        {"name ignores case, equal names keep order", RecipeSort::nameAZ,
         {recipe(1, "Kodak"), recipe(2, "Beta"), recipe(3, "alpha"), recipe(4, "kodak"), recipe(5, "Éclair")},
         {3, 2, 5, 1, 4}},
        {"empty", RecipeSort::nameAZ, {}, {}},
        {"one", RecipeSort::newest, {created(7, std::nullopt)}, {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(sortRecipes(c.input, c.sort)), c.expected) << c.what;
}

TEST(LocalizedTextTest, ComparesAndSearchesWithoutCase) {
    EXPECT_LT(localizedCaseInsensitiveCompare("alpha", "Beta"), 0);
    EXPECT_EQ(localizedCaseInsensitiveCompare("Kodak", "kodak"), 0);
    // Case is ignored but accents are not.
    EXPECT_NE(localizedCaseInsensitiveCompare("resume", "résumé"), 0);
    // Sort keys must order texts as the direct comparison does, so that either can be used for
    // sorting.
    EXPECT_LT(localizedCaseInsensitiveSortKey("alpha"), localizedCaseInsensitiveSortKey("Beta"));
    EXPECT_EQ(localizedCaseInsensitiveSortKey("ÄRGER"), localizedCaseInsensitiveSortKey("ärger"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Summer Chrome", "chrome"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("CHROME 64", "chrome"));
    // Folding can change the length of a text: ß matches "SS", so a search can't compare letter by
    // letter at fixed offsets.
    EXPECT_TRUE(localizedCaseInsensitiveContains("Große Straße", "STRASSE"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("ÉTÉ doré", "été"));
    EXPECT_FALSE(localizedCaseInsensitiveContains("Chrome", "chromes"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("anything", ""));
}

struct BrowserFixture {
    std::vector<Recipe> published;
    std::set<Uuid> favourites;
    std::vector<Recipe> custom;
    // The lists refer to the fixture's own vectors, as the address check on browserRecipeRefs
    // shows. The fixture must therefore outlive the result, and its vectors must not grow while
    // such pointers are in use.
    RecipeLists lists() const { return {published, favourites, custom}; }
};

TEST(BrowserRecipesTest, SourceListsByTab) {
    BrowserFixture f;
    f.published = {withCount(1, 3), withCount(2, 7), withCount(3, 1)};
    auto own = withCount(2, 0); // published and own: the catalogue's copy counts
    own.name = "own copy";
    f.custom = {recipe(4), own, recipe(5)};
    // Catalogue recipes come first in catalogue order, so 2 and 3, then own recipes not yet taken,
    // so 5. The order of the id set plays no part, and 99 belongs to no recipe and drops out.
    f.favourites = {idOf(2), idOf(5), idOf(3), idOf(99)};

    // Community equals the catalogue before sorting (input order decides ties).
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, "", false, RecipeSort::nameAZ)),
              (std::vector<int>{1, 2, 3}));
    // None of these has a creation date, so the sort leaves the order of the own recipes as it is.
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::myRecipes, "", false, RecipeSort::oldest)),
              (std::vector<int>{4, 2, 5}));
    const auto favourites = favouriteRecipes(f.lists());
    EXPECT_EQ(ids(favourites), (std::vector<int>{2, 3, 5}));
    // The name and count tell the two copies of recipe 2 apart: the own copy is called "own copy"
    // and has a count of 0.
    EXPECT_EQ(favourites[0].name, "Recipe 2");
    EXPECT_EQ(favourites[0].favoriteCount, 7);
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::favourites, "", false, RecipeSort::mostPopular)),
              (std::vector<int>{2, 3, 5}));
    // By reference: the lists' own recipes, the catalogue's copy of one that is also own.
    const auto refs = browserRecipeRefs(f.lists(), RecipeTab::favourites, "", false, RecipeSort::mostPopular);
    EXPECT_EQ(refs, (std::vector<const Recipe*>{&f.published[1], &f.published[2], &f.custom[2]}));

    BrowserFixture empty;
    for (auto tab : kAllRecipeTabs)
        for (auto sort : kAllRecipeSorts)
            for (bool bw : {false, true})
                EXPECT_TRUE(browserRecipes(empty.lists(), tab, bw ? "x" : "", bw, sort).empty());
}

TEST(BrowserRecipesTest, BlackAndWhiteFilterTable) {
    struct Case {
        Recipe recipe;
        bool kept;
    };
    // Has a black-and-white film, but the brand is spelt with a capital F. The brand is compared
    // exactly, so the recipe is not kept.
    auto otherBrand = recipe(9, "", "Acros");
    otherBrand.cameraBrand = "Fujifilm";
    // A Fujifilm recipe is judged by its film simulation, where a filter suffix such as "+R" is
    // accepted but lower case is not. A Ricoh recipe is judged by its image control, and without
    // Ricoh settings it is left out.
    const std::vector<Case> cases = {
        {recipe(1, "", "Acros+R"), true},
        {recipe(2, "", "Monochrome+Ye"), true},
        {recipe(3, "", "Classic Chrome"), false},
        {recipe(4, "", "acros"), false},
        {ricoh(5, "Hi-contrast B&W"), true},
        {ricoh(6, "Soft Monotone"), true},
        {ricoh(7, "Positive Film"), false},
        {ricoh(8, std::nullopt), false},
        {otherBrand, false},
    };
    BrowserFixture f;
    std::vector<int> expected;
    // Filling the catalogue and the expected ids in the same pass keeps them in the same order.
    // The favourite counts are equal, so the sort by popularity doesn't move anything.
    for (const auto& c : cases) {
        f.published.push_back(c.recipe);
        EXPECT_EQ(isBlackAndWhiteRecipe(c.recipe), c.kept) << c.recipe.settings.filmSimulation;
        if (c.kept) expected.push_back(ids({c.recipe})[0]);
    }
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, "", true, RecipeSort::mostPopular)), expected);
}

TEST(BrowserRecipesTest, SearchLooksAtNamesOnly) {
    BrowserFixture f;
    auto byAuthor = recipe(4, "Portra");
    byAuthor.author = "Chrome Fan";
    // Recipe 3 has the word in its film simulation and recipe 4 in its author, so neither may be
    // found by "chrome".
    f.published = {recipe(1, "Summer Chrome"), recipe(2, "CHROME 64"), recipe(3, "Velvia", "Classic Chrome"), byAuthor,
                   recipe(5, "NoSpace"), recipe(6, "Two Words", "Acros")};
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, "chrome", false, RecipeSort::mostPopular)),
              (std::vector<int>{1, 2}));
    // One space is a search, not trimmed away.
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, " ", false, RecipeSort::mostPopular)),
              (std::vector<int>{1, 2, 6}));
    // Search and filter both apply: of the three names with a space, just recipe 6 has a
    // black-and-white film.
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, " ", true, RecipeSort::mostPopular)),
              (std::vector<int>{6}));
    EXPECT_EQ(ids(browserRecipes(f.lists(), RecipeTab::community, "chrome", false, RecipeSort::nameAZ)),
              (std::vector<int>{2, 1}));
}

TEST(UpsertRecipeTest, MergeTable) {
    auto personal = [](Recipe r) {
        r.visibility = "personal";
        return r;
    };
    auto renamed = [](Recipe r, std::string name) {
        r.name = std::move(name);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<Recipe> custom, published;
        Recipe fetched;
        std::vector<int> customAfter, publishedAfter;
        // The first flag stands for the own recipes, the second for the catalogue.
        RecipeUpsert changed;
    };
    // An own recipe is replaced where it stands and is never added. A published one is replaced in
    // the catalogue, or put in front if it is new there: {3} becomes {1, 3}. One that is no longer
    // published leaves the catalogue.
    const std::vector<Case> cases = {
        {"own, now published: replaced and put in front", {personal(recipe(1)), recipe(2)}, {recipe(3)}, recipe(1),
         {1, 2}, {1, 3}, {true, true}},
        {"catalogue entry turned personal leaves it; own copy replaced", {recipe(4), personal(recipe(1))},
         {recipe(3), recipe(1)}, personal(renamed(recipe(1), "new")), {4, 1}, {3}, {true, true}},
        {"catalogue entry updated in place", {}, {recipe(3), recipe(1), recipe(1)}, renamed(recipe(1), "new"), {},
         {3, 1, 1}, {false, true}},
        {"unknown and unpublished changes nothing", {recipe(2)}, {recipe(3)}, personal(recipe(8)), {2}, {3},
         {false, false}},
        {"never added to own recipes", {}, {}, recipe(5), {}, {5}, {false, true}},
    };
    // Copied on purpose, since upsertRecipe changes both lists in place and the table is const.
    for (auto c : cases) {
        EXPECT_EQ(upsertRecipe(c.custom, c.published, c.fetched), c.changed) << c.what;
        EXPECT_EQ(ids(c.custom), c.customAfter) << c.what;
        EXPECT_EQ(ids(c.published), c.publishedAfter) << c.what;
        // Ids alone would not show a stale entry, so the first one with the fetched id must equal
        // the fetched recipe in full. A list without that id is skipped.
        for (const auto* list : {&c.custom, &c.published}) {
            const auto it = std::find_if(list->begin(), list->end(), [&](const Recipe& r) { return r.id == c.fetched.id; });
            if (it != list->end()) {
                EXPECT_EQ(*it, c.fetched) << c.what;
            }
        }
    }
    // Only the first catalogue entry with the id is replaced.
    std::vector<Recipe> none, catalogue = {recipe(1), recipe(1)};
    upsertRecipe(none, catalogue, renamed(recipe(1), "new"));
    EXPECT_EQ(catalogue[0].name, "new");
    EXPECT_EQ(catalogue[1].name, "Recipe 1");
}

TEST(RecipePrefillTest, FujifilmWinsAndEachPrefillIsNew) {
    ImageMetadata both;
    // The make names Ricoh, yet the Fujifilm settings decide: the brand follows from which
    // settings are present.
    both.cameraMake = "RICOH IMAGING COMPANY, LTD.";
    both.fujifilm = FujifilmSettings{};
    both.fujifilm->filmSimulation = "Velvia";
    both.ricoh = RicohSettings{};
    const auto a = RecipePrefill::make(both, "/photos/a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->brand, CameraBrand::fujifilm);
    EXPECT_EQ(a->fujifilm, both.fujifilm);
    EXPECT_FALSE(a->ricoh);
    EXPECT_EQ(a->photoURL, "/photos/a.jpg");
    const auto b = RecipePrefill::make(both, "/photos/a.jpg");
    // Equal input still gives a new id, so two prefills from one photo can be told apart.
    EXPECT_NE(a->id, b->id);

    ImageMetadata ricohOnly;
    ricohOnly.ricoh = RicohSettings{};
    ricohOnly.ricoh->imageControl = "Positive Film";
    const auto r = RecipePrefill::make(ricohOnly, "/photos/r.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->brand, CameraBrand::ricoh);
    EXPECT_FALSE(r->fujifilm);
    EXPECT_EQ(r->ricoh->imageControl, "Positive Film");

    ImageMetadata neither;
    // A known make without settings of either brand gives no prefill.
    neither.cameraMake = "FUJIFILM";
    EXPECT_FALSE(RecipePrefill::make(neither, "/photos/n.jpg"));
}

} // namespace
} // namespace zarid
