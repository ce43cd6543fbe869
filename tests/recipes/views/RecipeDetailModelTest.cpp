// The detail page's state, the similar column, the cover loader, the
// settings column, the compare table's model and the share actions, over a
// store whose photo lists the test answers.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/CompareViewModel.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipeDetailModel.hpp"
#include "recipes/views/RecipeSettingsPanelModel.hpp"
#include "recipes/views/RecipeShareActions.hpp"
#include "recipes/views/RecipeSimilarModel.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// A photo cache on a closed port: addresses build, downloads fail at once.
struct CacheFixture {
    CacheFixture() {
        ensureGuiApplication();
        RecipePhotoCache::Options options;
        options.baseURL = "http://127.0.0.1:9";
        options.cacheDir = dir.path().toStdString();
        options.followMemoryPressure = false;
        options.trimAtStart = false;
        cache = std::make_unique<RecipePhotoCache>(options);
        setViewPhotoCache(cache.get());
    }
    // A destructor's body runs before the members are destroyed, so the views lose their plain
    // pointer while the cache it points to still exists.
    ~CacheFixture() { setViewPhotoCache(nullptr); }
    QTemporaryDir dir;
    std::unique_ptr<RecipePhotoCache> cache;
};

// The order of the bases matters: the cache is registered before the store and the model are
// built. On the way down the model goes first, then the store, then the cache.
struct DetailFixture : CacheFixture, StoreFixture {
    // Recipe 1 has five photos and recipe 2 has one, so both the strip and the single photo can be
    // tested; no list is scripted for recipe 3. The lists are in place before the first request
    // can ask for them.
    DetailFixture() {
        repo->published = {fujiRecipe(1), fujiRecipe(2)};
        load();
        photos->lists[recipeID(1)] = ScriptedPhotos::named(recipeID(1), {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
        photos->lists[recipeID(2)] = ScriptedPhotos::named(recipeID(2), {"x.jpg"});
        model.setStore(store.get());
    }
    // Waits for the ID of the recipe whose list arrived last. Waiting on loaded() alone could not
    // tell this recipe's answer from that of the one shown before.
    void show(int n) {
        model.setRecipe(RecipeValue(fujiRecipe(n)));
        spinUntil([this, n] { return model.lastLoadedRecipeID() == QString::fromStdString(recipeID(n).toString()); });
    }
    RecipeDetailModel model;
};

TEST(RecipeDetailModelTest, LoadsStepsAndClampsOnAShorterReload) {
    DetailFixture f;
    EXPECT_FALSE(f.model.loaded());
    f.show(1);
    ASSERT_TRUE(f.model.loaded());
    EXPECT_EQ(f.model.photoCount(), 5);
    EXPECT_TRUE(f.model.showsThumbnails());
    EXPECT_EQ(f.model.selected(), 0);
    EXPECT_FALSE(f.model.canGoBack());
    f.model.step(-1);
    EXPECT_EQ(f.model.selected(), 0);
    f.model.step(+1);
    EXPECT_EQ(f.model.largeAccessibilityLabel(), "Recipe 1, photo 2 of 5");
    EXPECT_TRUE(f.model.largeURL().toString().contains("width=1600&height=1600"));
    EXPECT_TRUE(f.model.largeURL().toString().contains("resize=contain"));
    EXPECT_TRUE(f.model.photoEntries()[0].toMap()["thumbURL"].toUrl().toString().contains("resize=cover"));
    // The selection is 1 here, so ten more steps would lead to 11; it has to stop at 4, the last
    // of five photos.
    for (int i = 0; i < 10; ++i) f.model.step(+1);
    EXPECT_EQ(f.model.selected(), 4);
    EXPECT_FALSE(f.model.canGoForward());

    // The same recipe reloads shorter: the selection moves to the new last photo.
    f.photos->lists[recipeID(1)] = ScriptedPhotos::named(recipeID(1), {"a.jpg", "b.jpg"});
    // Replacing the scripted list does nothing by itself; the invalidation makes the model ask
    // again. Index 4 does not exist in a list of two, so the selection becomes 1.
    f.store->invalidatePhotos(recipeID(1));
    spinUntil([&] { return f.model.photoCount() == 2 && f.model.selected() == 1; });
    EXPECT_EQ(f.model.selected(), 1);
    // A reload that keeps the selection in range keeps it.
    f.photos->lists[recipeID(1)] = ScriptedPhotos::named(recipeID(1), {"a.jpg", "b.jpg", "c.jpg"});
    f.store->invalidatePhotos(recipeID(1));
    spinUntil([&] { return f.model.photoCount() == 3; });
    EXPECT_EQ(f.model.selected(), 1);
    // Another recipe starts at its first photo; one photo shows no strip.
    f.show(2);
    EXPECT_EQ(f.model.selected(), 0);
    EXPECT_FALSE(f.model.showsThumbnails());
    EXPECT_EQ(f.model.largeAccessibilityLabel(), "Recipe 2");
}

TEST(RecipeDetailModelTest, AListForARecipeNoLongerShownIsDropped) {
    DetailFixture f;
    // With hold set, list requests stay open until give() answers the one for a given recipe, so
    // the test decides the order of the answers.
    f.photos->hold = true;
    f.model.setRecipe(RecipeValue(fujiRecipe(1)));
    f.model.setRecipe(RecipeValue(fujiRecipe(2)));
    // This answer arrives after recipe 2 was set. The model has to match a list to the recipe it
    // shows now, or it would present five photos of the wrong recipe.
    ASSERT_TRUE(f.photos->give(recipeID(1)));
    spinFor(50);
    EXPECT_EQ(f.model.photoCount(), 0);
    EXPECT_FALSE(f.model.loaded());
    ASSERT_TRUE(f.photos->give(recipeID(2)));
    spinUntil([&] { return f.model.loaded(); });
    EXPECT_EQ(f.model.photoCount(), 1);
    EXPECT_EQ(f.model.lastLoadedRecipeID(), QString::fromStdString(recipeID(2).toString()));
}

TEST(RecipeDetailModelTest, NoPhotosShowThePlaceholderOnlyAfterTheLoad) {
    DetailFixture f;
    f.photos->hold = true;
    // Recipe 3 has no scripted list, so its answer is empty. Until that answer is there, having no
    // photos means not known yet, and the placeholder stays hidden.
    f.model.setRecipe(RecipeValue(fujiRecipe(3)));
    EXPECT_FALSE(f.model.showsLargePlaceholder());
    f.photos->give(recipeID(3));
    spinUntil([&] { return f.model.loaded(); });
    EXPECT_TRUE(f.model.showsLargePlaceholder());
    EXPECT_TRUE(f.model.largeURL().isEmpty());
    EXPECT_TRUE(f.model.gearLines().isEmpty());
    // With no photos the last index would be -1, so the selection must stay at 0 instead of being
    // clamped to that.
    f.model.step(+1);
    EXPECT_EQ(f.model.selected(), 0);
}

TEST(RecipeDetailModelTest, HoverZonesShowArrowsOnlyWhereAStepIsPossible) {
    DetailFixture f;
    f.show(1);
    // The arguments are the pointer's x and y, then the width and height of the area. At x 10 of
    // 100 the pointer is in the left zone, but the arrow also needs a photo to go back to. Further
    // down, x 90 with y 10 shows that the zones do not reach the top.
    f.model.hoverMoved(10, 50, 100, 100);
    EXPECT_TRUE(f.model.isInLeftDetect());
    EXPECT_FALSE(f.model.showsPreviousArrow()); // at the first photo
    f.model.hoverMoved(90, 50, 100, 100);
    EXPECT_TRUE(f.model.showsNextArrow());
    f.model.hoverMoved(90, 10, 100, 100);
    EXPECT_FALSE(f.model.showsNextArrow());
    f.model.hoverMoved(90, 50, 100, 100);
    f.model.hoverLeft();
    EXPECT_FALSE(f.model.isInRightDetect());
}

// The heart follows the store: a toggle here or anywhere else, a change
// from another device, another recipe shown; other recipes' changes stay quiet.
TEST(RecipeDetailModelTest, IsFavouriteFollowsTheStore) {
    DetailFixture f;
    f.show(1);
    EXPECT_FALSE(f.model.isFavourite());
    QSignalSpy changed(&f.model, &RecipeDetailModel::isFavouriteChanged);

    f.model.toggleFavourite();
    EXPECT_TRUE(f.model.isFavourite());
    EXPECT_TRUE(f.store->isFavourite(QString::fromStdString(recipeID(1).toString())));
    EXPECT_EQ(changed.count(), 1);

    f.store->toggleFavourite(recipeID(2));
    EXPECT_EQ(changed.count(), 1) << "another recipe's heart is not this page's";

    f.store->toggleFavourite(recipeID(1));
    EXPECT_FALSE(f.model.isFavourite());
    EXPECT_EQ(changed.count(), 2);

    f.store->applyRemoteFavourite(recipeID(1), true);
    EXPECT_TRUE(f.model.isFavourite());
    EXPECT_EQ(changed.count(), 3);

    f.show(2); // a favourite too (toggled above)
    EXPECT_TRUE(f.model.isFavourite());
    // The page goes from one favourite to another, so the value stays true and no signal is sent:
    // the signal reports a changed value, not a changed recipe.
    EXPECT_EQ(changed.count(), 3);
    f.store->toggleFavourite(recipeID(2));
    EXPECT_FALSE(f.model.isFavourite());
    EXPECT_EQ(changed.count(), 4);

    f.model.setStore(nullptr);
    EXPECT_FALSE(f.model.isFavourite());
    f.model.toggleFavourite(); // nothing to toggle in
    // Four calls are the four toggles made while the store was set: recipe 1 on, recipe 2 on,
    // recipe 1 off, recipe 2 off. The remote change and the toggle without a store add none.
    EXPECT_EQ(f.repo->favouriteCalls.size(), 4u);
}

TEST(RecipeDetailModelTest, SimilarSwitchIsKeptInTheSettings) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        QSettings settings(file, QSettings::IniFormat);
        // The settings are set on the class, so the page models share them. The object lives in
        // this block and has to be withdrawn before the block ends, or the class would keep a
        // dangling pointer.
        RecipeDetailModel::setSettings(&settings);
        RecipeDetailModel first;
        RecipeDetailModel underneath; // another page of the stack follows
        EXPECT_FALSE(first.showSimilar());
        QSignalSpy changed(&first, &RecipeDetailModel::showSimilarChanged);
        QSignalSpy followed(&underneath, &RecipeDetailModel::showSimilarChanged);
        first.setShowSimilar(true);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(followed.count(), 1);
        EXPECT_TRUE(underneath.showSimilar());
        RecipeDetailModel::setSettings(nullptr);
    }
    // Leaving the block destroyed the first QSettings, which writes its pending changes, so the
    // switch has to come back through the file.
    QSettings reopened(file, QSettings::IniFormat);
    RecipeDetailModel::setSettings(&reopened);
    RecipeDetailModel second;
    EXPECT_TRUE(second.showSimilar());
    EXPECT_EQ(reopened.value("recipeDetailShowSimilar").toBool(), true);
    RecipeDetailModel::setSettings(nullptr);
}

TEST(RecipeCoverLoaderTest, KeepsOnlyTheListOfTheRecipeItHolds) {
    DetailFixture f;
    RecipeCoverLoader loader(f.store.get());
    loader.setPixelWidth(128);
    loader.setPixelHeight(192);
    f.photos->hold = true;
    loader.setRecipe(RecipeValue(fujiRecipe(1)));
    loader.setRecipe(RecipeValue(fujiRecipe(2))); // a reused delegate
    // The list of recipe 1 comes too late, as the loader holds recipe 2 by now; taking it would
    // put the wrong cover on the delegate.
    f.photos->give(recipeID(1));
    spinFor(50);
    EXPECT_TRUE(loader.url().isEmpty());
    f.photos->give(recipeID(2));
    spinUntil([&] { return !loader.url().isEmpty(); });
    EXPECT_TRUE(loader.url().toString().contains("x.jpg"));
    EXPECT_TRUE(loader.url().toString().contains("width=128&height=192"));
    EXPECT_TRUE(loader.url().toString().contains("resize=cover"));
    // A reorder elsewhere raises the version: the new first photo shows.
    f.photos->hold = false;
    f.photos->lists[recipeID(2)] = ScriptedPhotos::named(recipeID(2), {"y.jpg", "x.jpg"});
    f.store->invalidatePhotos(recipeID(2));
    spinUntil([&] { return loader.url().toString().contains("y.jpg"); });
    EXPECT_TRUE(loader.url().toString().contains("y.jpg"));
    EXPECT_EQ(loader.photoCount(), 2);
}

TEST(RecipeCoverLoaderTest, ViewsOfOneRecipeShareOneFetchAndAllGetTheList) {
    DetailFixture f;
    f.photos->hold = true;
    RecipeCoverLoader card(f.store.get());
    RecipeCoverLoader tray(f.store.get());
    RecipeDetailModel& detail = f.model;
    for (auto* loader : {&card, &tray}) loader->setRecipe(RecipeValue(fujiRecipe(1)));
    detail.setRecipe(RecipeValue(fujiRecipe(1)));
    // Three views ask for the same list while the first request is still open, so the later two
    // must join it instead of starting their own.
    EXPECT_EQ(f.photos->calls, 1);
    ASSERT_TRUE(f.photos->give(recipeID(1)));
    spinUntil([&] { return !card.url().isEmpty() && !tray.url().isEmpty() && detail.photoCount() == 5; });
    EXPECT_FALSE(card.url().isEmpty());
    EXPECT_FALSE(tray.url().isEmpty());
    EXPECT_EQ(detail.photoCount(), 5);
}

TEST(RecipeSimilarModelTest, ThresholdOrderDuplicatesAndKey) {
    ensureGuiApplication();
    StoreFixture f;
    Recipe base = fujiRecipe(1);
    Recipe same = fujiRecipe(2);     // identical settings: 1.0
    Recipe close = fujiRecipe(3);
    close.settings.highlight = "+1";
    Recipe other = ricohRecipe(4);   // other brand: never
    Recipe ownCopy = same;           // published and own: once
    ownCopy.visibility = "personal";
    Recipe tie = fujiRecipe(5);      // same score as `same`, later candidate
    // The input order cannot explain the result: the base is in the list and must not match
    // itself, and close stands before same although it ranks lower.
    f.repo->published = {base, close, same, other};
    f.repo->mine = {ownCopy, tie};
    f.load();
    RecipeSimilarModel similar;
    similar.setStore(f.store.get());
    similar.setRecipe(RecipeValue(base));
    std::vector<int> listed;
    for (const auto& hit : similar.hits()) listed.push_back(numberOf(hit.id));
    ASSERT_GE(listed.size(), 2u);
    // Recipes 2 and 5 both score 1.0, and the tie keeps the order of the candidates, published
    // ones before own ones. Recipe 2 is in both lists but appears once.
    EXPECT_EQ(listed[0], 2);
    EXPECT_EQ(listed[1], 5);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 2), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 4), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), 0);
    EXPECT_EQ(similar.rowCount(), static_cast<int>(listed.size()));
    EXPECT_EQ(similar.builtRows(), 0); // nothing built before a row is shown
    for (const auto& hit : similar.hits()) EXPECT_GE(hit.similarity, 0.45);
    EXPECT_EQ(similar.computeCount(), 1);

    // Same counts: not recomputed; another own recipe: recomputed.
    f.repo->published[1].settings.highlight = "+4";
    f.load();
    // Recipe 3 has another highlight now, but there are still four published and two own recipes,
    // so the ranking is reused.
    EXPECT_EQ(similar.computeCount(), 1);
    f.repo->mine.push_back(fujiRecipe(6));
    f.load();
    EXPECT_EQ(similar.computeCount(), 2);

    // One row open at a time.
    const QString a = QString::fromStdString(recipeID(2).toString());
    const QString b = QString::fromStdString(recipeID(5).toString());
    similar.toggleExpanded(a);
    similar.toggleExpanded(b);
    EXPECT_FALSE(similar.isExpanded(a));
    EXPECT_TRUE(similar.isExpanded(b));
    similar.toggleExpanded(b);
    EXPECT_TRUE(similar.expandedID().isEmpty());

    const QVariantMap entry = similar.entry(0);
    EXPECT_EQ(entry["percentText"].toString(), "100%");
    EXPECT_EQ(entry["countText"].toString(), "No differences");
    EXPECT_EQ(similar.data(similar.index(0), RecipeSimilarModel::NameRole).toString(), "Recipe 2");
    EXPECT_TRUE(similar.data(similar.index(1), RecipeSimilarModel::IsExpandedRole).toBool() == false);
    // Just row 0 was built, by entry and the name lookup. Asking row 1 whether it is expanded
    // builds nothing.
    EXPECT_EQ(similar.builtRows(), 1);
    // The rows show the recipes' current values: the same counts, a new name.
    f.repo->published[2].name = "Renamed";
    // Position 2 in the published list is recipe 2, the first row. The ranking is not redone, yet
    // the new name shows, so a row reads the store's current recipe. The own copy still has the
    // old name, so the published one supplies the text.
    f.load();
    EXPECT_EQ(similar.computeCount(), 2);
    EXPECT_EQ(similar.data(similar.index(0), RecipeSimilarModel::NameRole).toString(), "Renamed");
}

TEST(RecipeSimilarModelTest, ThresholdIsInclusive) {
    // 0.45 is listed, just under it is not: the model keeps what the shared
    // comparison returns for the minimum, nothing rounds.
    const Recipe base = fujiRecipe(1);
    std::vector<Recipe> published;
    // The remainders mix the settings so that the 38 recipes differ from the base in varying ways.
    // Recipe 6, for example, gets highlight 1, shadow -2, Classic Chrome and strong grain; recipe
    // 7 gets highlight 2, shadow -3, Provia and no grain.
    for (int i = 2; i < 40; ++i) {
        Recipe r = fujiRecipe(i);
        r.settings.highlight = std::to_string(i % 5);
        r.settings.shadow = std::to_string(-(i % 4));
        r.settings.filmSimulation = i % 2 ? "Provia" : "Classic Chrome";
        r.settings.grainEffect = i % 3 ? "Off" : "Strong, Large";
        published.push_back(r);
    }
    const auto listed = RecipeSimilarModel::rank(published, {}, base);
    // A minimum of 0.0 also returns the low scores, which lets the test count those at or above
    // 0.45 itself instead of relying on the filter it checks.
    const auto all = RecipeComparison::similarRecipes(published, 0.0, base);
    const auto kept = RecipeComparison::similarRecipes(published, 0.45, base);
    ASSERT_EQ(kept.size(), listed.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].recipe.id, listed[i].id);
    std::size_t expected = 0;
    for (const auto& c : all) expected += c.similarity >= 0.45 ? 1 : 0;
    EXPECT_EQ(listed.size(), expected);
}

TEST(RecipeSettingsPanelModelTest, CompareToggleShareAndAvatar) {
    ensureGuiApplication();
    CompareStore basket;
    FixedProfileSource profiles;
    RecipeSettingsPanelModel panel;
    Recipe r = fujiRecipe(1);
    // The author and the profile set below share the ID 90, so the profile's avatar takes the
    // place of the address stored with the recipe.
    r.authorUserID = recipeID(90);
    r.authorAvatarURL = "https://example.com/old.png";
    panel.setRecipe(RecipeValue(r));
    panel.setCompareStore(&basket);
    panel.setProfileSource(&profiles);
    EXPECT_FALSE(panel.hasShareURL()); // published without a slug
    EXPECT_EQ(panel.authorAvatarURL(), "https://example.com/old.png");
    Profile me;
    me.id = recipeID(90);
    me.avatarURL = "https://example.com/new.png";
    QSignalSpy avatar(&panel, &RecipeSettingsPanelModel::authorAvatarChanged);
    profiles.setProfile(me);
    EXPECT_EQ(avatar.count(), 1);
    EXPECT_EQ(panel.authorAvatarURL(), "https://example.com/new.png");

    // Full basket: the click changes nothing; after a removal elsewhere it adds.
    for (int i = 2; i <= 5; ++i) basket.add(fujiRecipe(i));
    panel.toggleCompare();
    EXPECT_FALSE(panel.isInCompare());
    QSignalSpy inCompare(&panel, &RecipeSettingsPanelModel::isInCompareChanged);
    basket.remove(recipeID(3));
    panel.toggleCompare();
    EXPECT_TRUE(panel.isInCompare());
    // Both the removal and the adding click happen while the spy listens, but just the click
    // changes this recipe's own state, so a lower bound is checked instead of an exact count.
    EXPECT_GE(inCompare.count(), 2);
    panel.toggleCompare();
    EXPECT_FALSE(panel.isInCompare());

    r.slug = "warm-tones";
    panel.setRecipe(RecipeValue(r));
    EXPECT_TRUE(panel.hasShareURL());
    EXPECT_TRUE(panel.shareURL().toString().endsWith("/r/warm-tones"));
    EXPECT_EQ(panel.compatibilityText(), "Requires X-Trans II or newer");
    EXPECT_EQ(panel.sections().size(), 3);
}

TEST(CompareViewModelTest, ColumnsRowsAndHoverHandOver) {
    ensureGuiApplication();
    CompareStore basket;
    CompareViewModel table;
    table.setCompareStore(&basket);
    EXPECT_EQ(table.columnCount(), 3);
    EXPECT_TRUE(table.flatItems().isEmpty());
    basket.add(fujiRecipe(1));
    basket.add(ricohRecipe(2));
    EXPECT_EQ(table.columnCount(), 3);
    const QVariantMap first = table.flatItems()[1].toMap();
    EXPECT_EQ(first["label"].toString(), "Film Simulation / Image Control");
    EXPECT_EQ(first["values"].toStringList(), (QStringList{"Classic Chrome", "Standard"}));
    basket.add(fujiRecipe(3));
    basket.add(fujiRecipe(4));
    EXPECT_EQ(table.columnCount(), 4);

    // The next row's enter comes before the previous row's leave.
    table.rowEntered("row.A");
    table.rowEntered("row.B");
    // A leave may clear the hover just when it names the row that is hovered now. Row B is already
    // current, so the late leave of row A has to be ignored or the highlight would vanish under
    // the pointer.
    table.rowExited("row.A");
    EXPECT_EQ(table.hoveredRowID(), "row.B");
    table.rowExited("row.B");
    EXPECT_TRUE(table.hoveredRowID().isEmpty());
}

TEST(RecipeShareActionsTest, MailAndLinksAreEncoded) {
    ensureGuiApplication();
    RecipeShareActions share;
    const QUrl link("https://zarid.app/r/warm-tones");
    // The name holds characters with a meaning in a mailto link: unescaped, its & would start a
    // second body field. Encoded, the one & left is the separator between subject and body.
    const QString name = QStringLiteral("Warm & Soft?\r\nBcc: x@example.com&body=evil");
    const QUrl mail = share.mailtoURL(name, link);
    ASSERT_EQ(mail.scheme(), "mailto");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), name);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), link.toString());
    const QByteArray encoded = mail.toEncoded();
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_FALSE(encoded.contains('\r'));
    EXPECT_EQ(encoded.count('&'), 1);

    EXPECT_TRUE(share.mailtoURL(name, QUrl("javascript:alert(1)")).isEmpty());
    EXPECT_FALSE(share.copyLink(QUrl("file:///etc/passwd")));
    ASSERT_TRUE(share.copyLink(link));
    // The clipboard owns the mime data, so the test must not delete it. The link is offered both
    // as text and as a URL list, so either kind of paste target can take it.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), link.toString());
    EXPECT_EQ(data->urls(), QList<QUrl>{link});
}

} // namespace
} // namespace zarid
