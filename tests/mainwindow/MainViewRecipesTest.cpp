// The main window's side of the editor inspector's Recipes panel, without
// QML: the panel describes the photo open in the editor against the store's
// recipes, Create queues a prefill and opens the recipes mode, and a chosen
// match opens its detail page alone.
#include <gtest/gtest.h>

#include "mainwindow/MainViewFixture.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"

using namespace zarid;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;

namespace fs = std::filesystem;

namespace {

using Case = InspectorRecipesMatch::MatchState::Case;

class MainViewRecipesTest : public MainViewFixture {
protected:
    MainView& makeWithStore() {
        MainView::Services s =
            test::servicesOf({*library, document, *session, *layout, *settings, clipboard, *photos, clock});
        s.recipeStore = recipes.store.get();
        view = std::make_unique<MainView>(std::move(s));
        session->setActivePanel(InspectorPanel::recipes);
        return *view;
    }
    InspectorRecipesPanelModel& panel() { return *view->recipes()->recipesPanel(); }
    bool settledOn(Case kind) {
        return QmlHarness::waitFor([&] { return panel().state().kind == kind; }, 5000);
    }

    test::StoreFixture recipes;
};

TEST_F(MainViewRecipesTest, ThePanelDescribesThePhotoOpenInTheEditorAgainstTheStoresRecipes) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"},
                                            {"other/mei_Canon_PowerShot_G11.jpg", "b.jpg"}});
    MainView& v = makeWithStore();
    library->selectImage(0);
    EXPECT_TRUE(panel().photo().isEmpty()) << "nothing is read outside the editor";

    openInEditor(0);
    EXPECT_EQ(panel().photo(), QUrl::fromLocalFile(QString::fromStdString((folder / "a.jpg").string())));
    ASSERT_TRUE(settledOn(Case::noMatches)) << "a Fujifilm photo and no recipes yet";
    EXPECT_TRUE(panel().showsCreate());

    // The store's lists are followed: a recipe with the photo's own settings matches.
    const auto metadata = ImageMetadata::read(folder / "a.jpg");
    ASSERT_TRUE(metadata && metadata->fujifilm);
    recipes.repo->published = {test::recipeFromPhoto(*metadata->fujifilm, "Own settings")};
    ASSERT_TRUE(recipes.load());
    ASSERT_TRUE(settledOn(Case::matches));
    ASSERT_EQ(panel().rows().size(), 1);
    EXPECT_EQ(panel().rows()[0].toMap().value("name").toString(), "Own settings");

    // Another photo in the editor: its own verdict.
    v.navigateEditor(1);
    ASSERT_TRUE(settledOn(Case::unsupportedMake));
    EXPECT_EQ(panel().state().makeName, "Canon");
    EXPECT_FALSE(panel().showsCreate());

    // Another inspector panel: nothing is read or matched until the Recipes panel is back.
    session->setActivePanel(InspectorPanel::light);
    EXPECT_TRUE(panel().photo().isEmpty());
    session->setActivePanel(InspectorPanel::recipes);
    ASSERT_TRUE(settledOn(Case::unsupportedMake));

    // Leaving the editor lets go of the photo.
    v.setViewMode(MainView::ViewMode::library);
    EXPECT_TRUE(panel().photo().isEmpty());
}

TEST_F(MainViewRecipesTest, CreateQueuesThePhotosPrefillAndOpensTheRecipesMode) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"},
                                            {"other/mei_Canon_PowerShot_G11.jpg", "b.jpg"}});
    MainView& v = makeWithStore();
    // A photo without Fujifilm or Ricoh settings starts nothing.
    const auto canon = ImageMetadata::read(folder / "b.jpg");
    ASSERT_TRUE(canon);
    EXPECT_FALSE(v.recipes()->createRecipeFromPhoto(folder / "b.jpg", *canon));
    EXPECT_FALSE(v.recipesMode()->hasPendingPhotoPrefill());

    openInEditor(0);
    ASSERT_TRUE(settledOn(Case::noMatches));
    v.recipesMode()->setShowCompareView(true);
    panel().createRecipe();
    EXPECT_TRUE(panel().isCreating()) << "busy from the click on";
    ASSERT_TRUE(QmlHarness::waitFor([&] { return v.viewMode() == MainView::ViewMode::recipes; }));
    EXPECT_FALSE(panel().isCreating());
    EXPECT_FALSE(v.recipesMode()->showCompareView());
    const auto& prefill = v.recipesMode()->pendingPhotoPrefill();
    ASSERT_TRUE(prefill);
    EXPECT_EQ(prefill->photoURL, folder / "a.jpg");
    EXPECT_EQ(prefill->brand, CameraBrand::fujifilm);
    const auto metadata = ImageMetadata::read(folder / "a.jpg");
    ASSERT_TRUE(prefill->fujifilm && metadata && metadata->fujifilm);
    EXPECT_EQ(prefill->fujifilm->filmSimulation, metadata->fujifilm->filmSimulation);
}

TEST_F(MainViewRecipesTest, AChosenMatchOpensItsDetailAloneInTheRecipesMode) {
    MainView& v = makeWithStore();
    v.setViewMode(MainView::ViewMode::editor);
    RecipesModeState& mode = *v.recipesMode();
    mode.pushRecipe(RecipeValue(test::fujiRecipe(1)));
    mode.pushRecipe(RecipeValue(test::fujiRecipe(2)));
    mode.setShowCompareView(true);

    v.recipes()->openRecipeDetail(RecipeValue());
    EXPECT_EQ(v.viewMode(), MainView::ViewMode::editor) << "no recipe, no change";

    v.recipes()->openRecipeDetail(RecipeValue(test::fujiRecipe(3, "Chosen")));
    EXPECT_EQ(v.viewMode(), MainView::ViewMode::recipes);
    EXPECT_FALSE(mode.showCompareView());
    ASSERT_EQ(mode.navDepth(), 1);
    EXPECT_EQ(mode.navDest(0).recipe().name(), "Chosen");
}

} // namespace
