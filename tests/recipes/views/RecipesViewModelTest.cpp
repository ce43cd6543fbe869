// The recipes mode's view model: the screen models it makes carry its
// services and belong to the item they are made for; the ways into the mode
// from the editor ask for the mode only when something opens.
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QSignalSpy>

#include "platform/NetworkReachability.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/RecipesViewModel.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

struct SwitchedPath : NetworkPathSource {
    void start() override {}
    void stop() override {}
};

struct ViewModelFixture : StoreFixture {
    ViewModelFixture() {
        ensureGuiApplication();
        repo->published = {fujiRecipe(1), fujiRecipe(2)};
        load();
        auto source = std::make_unique<SwitchedPath>();
        path = source.get();
        net = std::make_unique<NetworkReachability>(std::move(source));
        viewModel = std::make_unique<RecipesViewModel>(
            recipesServices(&mode, store.get(), net.get()));
    }
    RecipesModeState mode;
    SwitchedPath* path = nullptr;
    std::unique_ptr<NetworkReachability> net;
    std::unique_ptr<RecipesViewModel> viewModel;
};

TEST(RecipesViewModelTest, ScreenModelsCarryTheServicesAndGoWithTheirOwner) {
    ViewModelFixture f;
    CompareStore basket;
    QPointer<RecipeBrowserState> browser;
    QPointer<RecipeEditorHost> host;
    QPointer<RecipeDetailModel> detail;
    QPointer<CompareViewModel> table;
    {
        QObject owner;
        browser = f.viewModel->makeBrowser(&owner);
        host = f.viewModel->makeEditorHost(&owner);
        detail = f.viewModel->makeDetail(RecipeValue(fujiRecipe(2)), &basket, &owner);
        table = f.viewModel->makeCompare(&basket, &owner);
        for (QObject* made : std::initializer_list<QObject*>{browser, host, detail, table}) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->parent(), &owner);
            EXPECT_EQ(QQmlEngine::objectOwnership(made), QQmlEngine::CppOwnership) << "the collector never deletes it";
        }
        EXPECT_EQ(browser->store(), f.store.get());
        EXPECT_EQ(browser->modeState(), &f.mode);
        EXPECT_EQ(host->store(), f.store.get());
        EXPECT_EQ(host->modeState(), &f.mode);
        EXPECT_EQ(host->reachability(), f.net.get());
        EXPECT_EQ(detail->store(), f.store.get());
        EXPECT_EQ(detail->recipe().recipe().id, fujiRecipe(2).id);
        EXPECT_EQ(detail->settingsPanel()->compareStore(), &basket);
        EXPECT_EQ(detail->settingsPanel()->recipe().recipe().id, fujiRecipe(2).id);
        EXPECT_EQ(table->compareStore(), &basket);
        // A detail page pushed for the path's recipe; no page model for an author or past the end.
        f.mode.pushRecipe(RecipeValue(fujiRecipe(1)));
        f.mode.pushAuthor(QStringLiteral("7B1C3D2E-0000-4000-8000-000000000001"));
        RecipeDetailModel* pushed = f.viewModel->makeDetailAt(0, &basket, &owner);
        ASSERT_NE(pushed, nullptr);
        EXPECT_EQ(pushed->recipe().recipe().id, fujiRecipe(1).id);
        EXPECT_EQ(pushed->parent(), &owner);
        EXPECT_EQ(f.viewModel->makeDetailAt(1, &basket, &owner), nullptr);
        EXPECT_EQ(f.viewModel->makeDetailAt(2, &basket, &owner), nullptr);
        // Two views, two browsers: each view starts its own tab, search and basket.
        RecipeBrowserState* second = f.viewModel->makeBrowser(&owner);
        EXPECT_NE(second, browser.data());
        EXPECT_NE(second->compareStore(), browser->compareStore());
    }
    EXPECT_TRUE(browser.isNull() && host.isNull() && detail.isNull() && table.isNull());
}

// The author page, the workspace pill and each cover get their models from
// the view model too: made with its services, started where they load,
// owned by the item they are made for.
TEST(RecipesViewModelTest, AuthorPagesPillsAndCoversCarryTheServicesAndGoWithTheirOwner) {
    ViewModelFixture f;
    Recipe byAuthor = fujiRecipe(7, "Harbour Fog");
    f.repo->byAuthor = {byAuthor};
    FixedProfileSource profile;
    RecipesViewModel::Services services = recipesServices(&f.mode, f.store.get());
    services.profiles = &profile;
    RecipesViewModel viewModel(std::move(services));
    const QString author = QStringLiteral("7b1c3d2e-0000-4000-8000-000000000001");
    f.mode.pushRecipe(RecipeValue(fujiRecipe(1)));
    f.mode.pushAuthor(author);

    QPointer<PublicProfileModel> page;
    QPointer<CameraSelectorModel> pill;
    QPointer<RecipeCoverLoader> cover;
    {
        QObject owner;
        page = viewModel.makeAuthorAt(1, &owner);
        pill = viewModel.makeCameraSelector(&owner);
        cover = viewModel.covers()->makeLoader(&owner);
        for (QObject* made : std::initializer_list<QObject*>{page, pill, cover}) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->parent(), &owner);
            EXPECT_EQ(QQmlEngine::objectOwnership(made), QQmlEngine::CppOwnership) << "the collector never deletes it";
        }
        // No author page for a recipe or past the end of the path.
        EXPECT_EQ(viewModel.makeAuthorAt(0, &owner), nullptr);
        EXPECT_EQ(viewModel.makeAuthorAt(2, &owner), nullptr);
        EXPECT_EQ(viewModel.makeAuthorAt(-1, &owner), nullptr);

        // The page is the path's author's, started: it lists their recipes from the store's repository.
        EXPECT_EQ(page->userID().toLower(), author);
        EXPECT_EQ(page->recipeStore(), f.store.get());
        EXPECT_EQ(page->covers()->store(), f.store.get());
        ASSERT_TRUE(QmlHarness::waitFor([&] { return page->hasLoadedRecipes(); }));
        EXPECT_EQ(page->recipeCount(), 1);

        // The pill follows the signed-in profile it was made with.
        EXPECT_EQ(pill->profileSource(), &profile);
        EXPECT_FALSE(pill->hasCameras());
        Profile withCamera;
        withCamera.cameras = {"fujifilm-x100v"};
        profile.setProfile(withCamera);
        EXPECT_TRUE(pill->hasCameras());

        // A cover's loader reads the view model's store.
        EXPECT_EQ(cover->store(), f.store.get());
        f.photos->lists[fujiRecipe(1).id] = ScriptedPhotos::named(fujiRecipe(1).id, {"x.jpg"});
        cover->setRecipe(RecipeValue(fujiRecipe(1)));
        ASSERT_TRUE(QmlHarness::waitFor([&] { return !cover->url().isEmpty(); }));
        EXPECT_TRUE(cover->url().toString().contains("x.jpg"));
    }
    EXPECT_TRUE(page.isNull() && pill.isNull() && cover.isNull());
}

TEST(RecipesViewModelTest, ReachabilityFollowsTheNetwork) {
    ViewModelFixture f;
    EXPECT_TRUE(f.viewModel->isReachable());
    QSignalSpy changed(f.viewModel.get(), &RecipesViewModel::isReachableChanged);
    emit f.path->pathChanged(false);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !f.viewModel->isReachable(); }));
    EXPECT_EQ(changed.count(), 1);

    RecipesModeState mode;
    RecipesViewModel withoutNetwork(recipesServices(&mode, f.store.get()));
    EXPECT_TRUE(withoutNetwork.isReachable());
}

TEST(RecipesViewModelTest, OpeningADetailFromElsewhereAsksForTheMode) {
    ViewModelFixture f;
    QSignalSpy shown(f.viewModel.get(), &RecipesViewModel::showRequested);
    f.viewModel->openRecipeDetail(RecipeValue());
    EXPECT_EQ(shown.count(), 0) << "no recipe, nothing opens";
    EXPECT_EQ(f.mode.navDepth(), 0);

    f.mode.setShowCompareView(true);
    f.viewModel->openRecipeDetail(RecipeValue(fujiRecipe(1)));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(f.mode.showCompareView());
    ASSERT_EQ(f.mode.navDepth(), 1);
    EXPECT_EQ(f.mode.navDest(0).recipe().recipe().id, fujiRecipe(1).id);

    // A photo without recipe settings starts no new recipe.
    EXPECT_FALSE(f.viewModel->createRecipeFromPhoto("/nowhere/a.jpg", ImageMetadata{}));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(f.mode.hasPendingPhotoPrefill());
}

} // namespace
} // namespace zarid
