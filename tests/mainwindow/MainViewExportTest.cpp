// The main window's side of the exports, without QML: the cards' captions
// come from the recipe store (published and own recipes) while the window
// lives; the inspector's Export holds the window's keys while its dialog or
// alert is up, writes into the shown folder (listed, the selection kept); the
// toast's "Show in Library" shows the file's folder with the file selected.
#include <gtest/gtest.h>

#include <QTest>

#include "library/DiskThumbnailStore.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "mainwindow/MainViewFixture.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"
#include "templates/views/ExportController.hpp"
#include "templates/views/TemplateState.hpp"

using namespace zarid;
using zarid::test::MainViewFixture;
using zarid::test::QmlHarness;

namespace fs = std::filesystem;

namespace {

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

class MainViewExportTest : public MainViewFixture {
protected:
    void SetUp() override {
        MainViewFixture::SetUp();
        ThumbnailCache::Options options;
        thumbStore = std::make_unique<DiskThumbnailStore>(dir.path() / "thumbs");
        options.diskStore = thumbStore.get();
        options.followMemoryPressure = false;
        cache = std::make_unique<ThumbnailCache>(options);
        thumbnails = cache.get();
        // Camera bodies from nowhere: the cards here need none.
        bodies = std::make_unique<CameraBodyImageLoader>(QUrl());
        TemplateState::Options o;
        o.document = &document;
        o.library = library.get();
        o.thumbnails = cache.get();
        o.bodyLoader = bodies.get();
        ownTemplateState = std::make_unique<TemplateState>(o);
        templateState = ownTemplateState.get();
        librarySources = sources;
        settings->setValue("lastBrowseTab", "library");
    }
    void TearDown() override {
        view.reset();
        ownTemplateState.reset();
        bodies.reset();
        cache.reset();
        MainViewFixture::TearDown();
    }

    MainView& makeWithStore() {
        MainView::Services s =
            test::servicesOf({*library, document, *session, *layout, *settings, clipboard, *photos, clock});
        s.templateState = templateState;
        s.thumbnails = thumbnails;
        s.sources = sources;
        s.recipeStore = recipes.store.get();
        view = std::make_unique<MainView>(std::move(s));
        return *view;
    }

    // The caption of the open photo's cards once it settled ("" for none).
    std::string captionAfterLoad() {
        EXPECT_TRUE(QmlHarness::waitFor([&] { return !templateState->isLoadingSlots(); }, 10000));
        const auto& m = templateState->recipeMatch();
        return m ? m->name : std::string();
    }
    bool offersFilmRoll() const {
        for (const auto& c : templateState->cards())
            if (c.templateID == TemplateID::layout11) return true;
        return false;
    }

    std::unique_ptr<DiskThumbnailStore> thumbStore;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<CameraBodyImageLoader> bodies;
    std::unique_ptr<TemplateState> ownTemplateState;
    test::StoreFixture recipes;
};

TEST_F(MainViewExportTest, CardsCaptionTheStoresPublishedAndOwnRecipesWhileTheWindowLives) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"}});
    const auto metadata = ImageMetadata::read(folder / "a.jpg");
    ASSERT_TRUE(metadata && metadata->fujifilm);
    makeWithStore();
    openInEditor(0);
    EXPECT_EQ(captionAfterLoad(), "") << "no recipes loaded yet";
    EXPECT_FALSE(offersFilmRoll());

    // The community catalogue: the store's load captions the card and offers the film roll.
    recipes.repo->published = {test::recipeFromPhoto(*metadata->fujifilm, "Harbour", 1)};
    ASSERT_TRUE(recipes.load());
    EXPECT_EQ(captionAfterLoad(), "Harbour");
    EXPECT_TRUE(offersFilmRoll());
    EXPECT_EQ(templateState->recipeMatch()->brandPrefix, "FUJIFILM");

    // The user's own recipe captions as well.
    recipes.repo->published = {};
    Recipe own = test::recipeFromPhoto(*metadata->fujifilm, "Mine", 2);
    own.visibility = "draft";
    recipes.repo->mine = {own};
    ASSERT_TRUE(recipes.load());
    EXPECT_EQ(captionAfterLoad(), "Mine");

    // The same card rendered without the window's recipes (signed out): no caption, no film roll.
    view.reset();
    EXPECT_FALSE(templateState->recipeMatch().has_value());
    EXPECT_FALSE(offersFilmRoll());
}

TEST_F(MainViewExportTest, ExportIntoTheShownFolderThenShowInLibrary) {
    const fs::path folder = openFolderWith({{"fujifilm/X-S10-Clarity-5.JPG", "a.jpg"},
                                            {"fujifilm/X-T50-DR-400.JPG", "b.jpg"}});
    const fs::path elsewhere = mkdir("elsewhere");
    MainView& v = makeWithStore();
    openInEditor(1);
    ExportController* exporter = v.exports()->controller();
    ASSERT_NE(exporter, nullptr);

    // The save dialog holds the window's keys until it answers.
    exporter->exportTemplate();
    ASSERT_TRUE(exporter->dialogOpen());
    EXPECT_EQ(exporter->dialogFolder(), urlOf(folder));
    EXPECT_EQ(exporter->dialogFileName(), QStringLiteral("b_post_layout1.jpg"));
    EXPECT_TRUE(v.isModalPresented());
    exporter->fileChosen(urlOf(folder / "card.jpg"));
    EXPECT_FALSE(v.isModalPresented());
    exporter->waitForIdle();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !exporter->isExporting(); }, 20000));
    EXPECT_FALSE(exporter->alertOpen()) << exporter->alertMessage().toStdString();
    const QUrl card = urlOf(folder / "card.jpg");
    EXPECT_EQ(templateState->lastSavedExportURL(), card);

    // The shown folder lists the card; the photo in the editor stays selected.
    settle();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return library->imageURLs().size() == 3; }));
    EXPECT_EQ(library->selectedImagePath(), QString::fromStdString((folder / "b.jpg").string()));

    // "Show in Library": the library, the card selected, the toast gone.
    v.exports()->revealExportInLibrary(card);
    EXPECT_EQ(v.viewMode(), MainView::ViewMode::library);
    EXPECT_TRUE(templateState->lastSavedExportURL().isEmpty());
    settle();
    EXPECT_TRUE(QmlHarness::waitFor(
        [&] { return library->selectedImagePath() == QString::fromStdString((folder / "card.jpg").string()); }));

    // A framed photo saved elsewhere: the shown folder is not rescanned; the
    // toast's time running out lets it go; Show in Library opens that folder.
    openInEditor(0);
    exporter->exportBorderedPhoto();
    ASSERT_TRUE(exporter->dialogOpen());
    EXPECT_EQ(exporter->dialogFileName(), QStringLiteral("a_border.jpg"));
    exporter->fileChosen(urlOf(elsewhere / "framed.jpg"));
    exporter->waitForIdle();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !exporter->isExporting(); }, 20000));
    ASSERT_TRUE(fs::exists(elsewhere / "framed.jpg"));
    EXPECT_EQ(library->imageURLs().size(), 3u);
    v.exports()->dismissExportToast();
    EXPECT_TRUE(templateState->lastSavedExportURL().isEmpty());
    v.exports()->revealExportInLibrary(urlOf(elsewhere / "framed.jpg"));
    settle();
    EXPECT_TRUE(QmlHarness::waitFor([&] {
        return library->selectedImagePath() == QString::fromStdString((elsewhere / "framed.jpg").string());
    }));
    ASSERT_TRUE(library->currentFolderURL());
    EXPECT_EQ(fs::canonical(*library->currentFolderURL()), fs::canonical(elsewhere));

    // A failure's alert holds the keys until it is dismissed; nothing is written.
    openInEditor(0);
    exporter->exportBorderedPhoto();
    exporter->fileChosen(urlOf(elsewhere / "missing" / "denied.jpg"));
    exporter->waitForIdle();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return exporter->alertOpen(); }, 20000));
    EXPECT_TRUE(v.isModalPresented());
    EXPECT_TRUE(templateState->lastSavedExportURL().isEmpty()) << "no toast after a failure";
    exporter->dismissAlert();
    EXPECT_FALSE(v.isModalPresented());
}

} // namespace
