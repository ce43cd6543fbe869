// The editor inspector's Recipes panel and the recipe editor sheet in the
// main window's QML, over a recipe store on an in-memory repository: the
// panel shows in the editor for the open photo, its Create opens the
// recipes mode with the editor sheet prefilled from the photo, and an
// Escape the sheet keeps never reaches the window.
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "camera/services/CameraConnectionStore.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/views/qml/LibraryQmlFixture.hpp"
#include "mainwindow/MainView.hpp"
#include "mainwindow/MainViewServices.hpp"
#include "mainwindow/MainWindowSetup.hpp"
#include "metadata/ImageMetadata.hpp"
#include "platform/UsbDeviceBrowser.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/RecipeEditorFields.hpp"
#include "recipes/views/RecipeEditorHost.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlModules.hpp"

namespace zarid {
namespace {

using test::centreOf;
using test::QmlHarness;
namespace fs = std::filesystem;

// Stored photos land as files under the photo cache's base (a folder
// address here), where the sheet's tiles and preview read them.
struct FileStoringRepository : test::MemoryRepository {
    // Must be set before the first upload. SetUp points it at the folder whose file address the
    // photo cache gets as its base, so a photo written here can be read back through the cache.
    QString base;
    QFuture<void> uploadPhoto(Uuid recipe, std::string name, QByteArray bytes) override {
        // Each photo is written twice, once under `object` and once under `render/image`, so a
        // reader finds the same bytes by either form of address. For recipe R and name n.jpg the
        // first file is base/storage/v1/object/public/recipe-photos/r/n.jpg, with the id in lower
        // case.
        for (const char* kind : {"object", "render/image"}) {
            const QString folder = base + "/storage/v1/" + kind + "/public/recipe-photos/" +
                                   QString::fromStdString(recipe.toLowerString());
            // QFile creates the file but not its folders, so the whole path is made first. A
            // second photo of the same recipe finds the folder there, which mkpath counts as
            // success.
            QDir().mkpath(folder);
            QFile file(folder + "/" + QString::fromStdString(name));
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
        return readyFuture();
    }
};

// Starting this browser does nothing and its link factory is empty, so no camera attached to the
// machine can change what the window shows.
struct NoCameras : UsbDeviceBrowser {
    void start() override {}
    UsbPtpLinkFactory linkFactory() override { return {}; }
};

class MainViewRecipesQmlTest : public test::LibraryQmlFixture {
protected:
    // The base fixture goes first because the harness and the settings used below come from it.
    // The QML modules are set up on the engine here, before showLibrary loads a document that
    // imports them.
    void SetUp() override {
        LibraryQmlFixture::SetUp();
        test::setUpMainWindowModules(harness.engine());
        test::setUpCameraModules(harness.engine(), &cameras);
        RecipePhotoCache::Options options;
        // The cache gets the folder as a file address, while the repository below gets the plain
        // path of the same folder. The two must name one folder, or uploads would land where the
        // cache does not look.
        options.baseURL = QUrl::fromLocalFile(photoCacheDir.path()).toString();
        options.cacheDir = (photoCacheDir.path() + "/cache").toStdString();
        options.followMemoryPressure = false;
        photoCache = std::make_unique<RecipePhotoCache>(options);
        // The cache is registered as a bare pointer and stays owned by the fixture, which is why
        // TearDown clears the registration before it destroys the cache.
        setViewPhotoCache(photoCache.get());
        session = std::make_unique<EditorSession>();
        session->setDocument(&document);
        session->setSettings(settings.get());
        repo->base = photoCacheDir.path();
        RecipeStore::Options storeOptions;
        storeOptions.folder = (photoCacheDir.path() + "/store").toStdString();
        storeOptions.photoService = std::make_shared<test::ScriptedPhotos>();
        // The store shares the repository with the fixture, so a test can fill `mine` before a
        // load and read `deleted` afterwards.
        store = std::make_unique<RecipeStore>(repo, storeOptions);
    }
    // Users go before what they use: first the QML tree, whose properties point at the view, the
    // account and the store, then the view, which was given the account, session and store. The
    // base fixture comes last, since the library, settings and gallery objects passed to the
    // window belong to it.
    void TearDown() override {
        root.reset();
        view.reset();
        account.reset();
        session.reset();
        setViewPhotoCache(nullptr);
        photoCache.reset();
        store.reset();
        LibraryQmlFixture::TearDown();
    }
    // The main window in the library over `folder`, with the store and the
    // gallery's actions.
    QQuickItem* showLibrary(const fs::path& folder) {
        sources->addSource(folder, false);
        sources->openFolder(folder);
        settle();
        settings->setValue("lastBrowseTab", "library");
        MainView::Services s =
            test::servicesOf({*library, document, *session, *layout, *settings, clipboard, *operations, clock});
        // The services carry bare pointers, so the store, the gallery actions and the account must
        // outlive the view built from them.
        s.recipeStore = store.get();
        s.galleryActions = actionsPtr.get();
        account = std::make_unique<AccountViewModel>(AccountViewModel::Services{});
        s.account = account.get();
        view = std::make_unique<MainView>(std::move(s));
        // The keys must match the properties declared on the host item below. The host passes them
        // on as `host.mainView` and so on, because a plain `mainView: mainView` inside MainView
        // would bind the property to itself.
        QVariantMap props{{"mainView", QVariant::fromValue(view.get())},
                          {"account", QVariant::fromValue(account.get())},
                          {"gallery", QVariant::fromValue(gallery.get())},
                          {"navigator", QVariant::fromValue(navigator.get())},
                          {"preview", QVariant::fromValue(preview.get())},
                          {"store", QVariant::fromValue<QObject*>(store.get())}};
        root = harness.view(R"(
import Zarid.MainWindow
Item {
    id: host
    property var mainView
    property var gallery
    property var navigator
    property var preview
    property var store
    property var account
    anchors.fill: parent
    MainView {
        objectName: "mainWindow"
        anchors.fill: parent
        account: host.account
        mainView: host.mainView
        gallery: host.gallery
        navigator: host.navigator
        preview: host.preview
    }
})",
                            props);
        if (!root) return nullptr;
        harness.render(root.get(), {1200, 800});
        // Activation is asynchronous, and key events need an active window for its items to hold
        // active focus. The result is dropped, so a window that stays inactive does not fail here
        // but in the checks that follow.
        root->window()->requestActivate();
        (void)QTest::qWaitForWindowActive(root->window());
        return root.get();
    }
    // A window in the editor on a Fujifilm sample, with the Recipes panel active.
    QQuickItem* showEditorOnFujifilmSample() {
        const fs::path folder = mkdir("photos");
        fs::copy_file(test::samplesDir() / "fujifilm" / "X-S10-Clarity-5.JPG", folder / "a.jpg");
        // Chosen before the window is built, so the inspector comes up on the Recipes panel
        // without a click.
        session->setActivePanel(InspectorPanel::recipes);
        if (!showLibrary(folder)) return nullptr;
        view->openImage(0);
        // Opening a photo finishes later, so this waits until the document has an image and is no
        // longer loading, for 10 seconds at most. A timeout gives null, like a failed load.
        if (!QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }, 10000)) return nullptr;
        harness.render(root.get(), {1200, 800});
        return root.get();
    }
    // Whether `a` is drawn above `b`, both laid in the window's sheet layer.
    bool drawnAbove(QQuickItem* a, QQuickItem* b) {
        QQuickItem* layer = find("recipeSheetHost");
        auto underLayer = [layer](QQuickItem* item) {
            while (item && item->parentItem() != layer) item = item->parentItem();
            return item;
        };
        QQuickItem* la = underLayer(a);
        QQuickItem* lb = underLayer(b);
        if (!la || !lb || la == lb) return false;
        if (la->z() != lb->z()) return la->z() > lb->z();
        const auto children = layer->childItems();
        return children.indexOf(la) > children.indexOf(lb);
    }
    // Null until the recipes view exists, and also when its property holds no host, so callers
    // poll this or check it before use.
    RecipeEditorHost* editorHost() {
        QQuickItem* recipesView = find("recipesView");
        return recipesView ? recipesView->property("editorHost").value<RecipeEditorHost*>() : nullptr;
    }

    // Declared before the session and the view, which are given its address, so it is destroyed
    // after them.
    ImageDocument document;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<AccountViewModel> account; // no account services
    std::unique_ptr<MainView> view;
    CameraConnectionStore cameras{std::make_unique<NoCameras>()};
    // Holds the uploaded photos, the cache's files and the store's folder, and is deleted with its
    // contents. Being declared before the cache and the store, it outlasts both.
    QTemporaryDir photoCacheDir;
    std::unique_ptr<RecipePhotoCache> photoCache;
    std::shared_ptr<FileStoringRepository> repo = std::make_shared<FileStoringRepository>();
    std::unique_ptr<RecipeStore> store;
};

TEST_F(MainViewRecipesQmlTest, CreateInTheRecipesPanelOpensTheEditorSheetPrefilledFromThePhoto) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "fujifilm" / "X-S10-Clarity-5.JPG");
    ASSERT_NE(showEditorOnFujifilmSample(), nullptr) << harness.warnings().join("\n").toStdString();
    ASSERT_EQ(view->viewModeText(), "editor");

    // The panel is hosted in the inspector and fed the open photo.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("recipesPanel") != nullptr; }));
    QQuickItem* message = find("panelMessage");
    // The panel exists before its matching is done, so the text is polled. This test puts no
    // recipe in the repository, hence the expected message.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return message->property("text").toString() == "No matching recipes found"; }))
        << message->property("text").toString().toStdString();
    // The click point is computed from the button's geometry, so the window is laid out once more
    // after the panel's content has changed.
    harness.render(root.get(), {1200, 800});
    QQuickItem* create = find("createButton");
    ASSERT_TRUE(create && create->isVisible());

    // Create: the recipes mode, the editor sheet over the window on the photo's settings.
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(create));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return view->viewModeText() == "recipes"; }));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("recipeEditorSheet") != nullptr; }));
    EXPECT_TRUE(view->recipesMode()->editorSessionID().startsWith("fromPhoto-"));
    // The prefill is handed over once: when the sheet is up, the mode must no longer hold it, or
    // it could be applied again.
    EXPECT_FALSE(view->recipesMode()->hasPendingPhotoPrefill());
    RecipeEditorHost* host = editorHost();
    ASSERT_TRUE(host && host->editor());
    RecipeEditorModel* editor = host->editor();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !editor->isBootstrapping(); }));
    // The expected film simulation is read from the copied file itself, apart from the editor.
    // Every optional on the way is checked before it is dereferenced.
    const auto metadata = ImageMetadata::read(dir.path() / "photos" / "a.jpg");
    ASSERT_TRUE(metadata && metadata->fujifilm && metadata->fujifilm->filmSimulation);
    EXPECT_EQ(editor->selectedBrand(), CameraBrand::fujifilm);
    EXPECT_EQ(editor->form().fujifilm.filmSimulation, *metadata->fujifilm->filmSimulation);
    harness.render(root.get(), {1200, 800});

    // The sheet lies in the window's sheet layer, over the toolbar.
    QQuickItem* layer = find("recipeEditorSheet");
    while (layer && layer->objectName() != "recipeSheetHost") layer = layer->parentItem();
    EXPECT_NE(layer, nullptr);

    // "Add photos": the picker stands above the sheet; Escape closes only the picker.
    host->openPicker();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("photoPickerSheet") != nullptr; }));
    harness.render(root.get(), {1200, 800});
    EXPECT_TRUE(drawnAbove(find("photoPickerSheet"), find("recipeEditorSheet")));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("photoPickerSheet") == nullptr; }));
    // The sheet's session outliving this key press shows that the picker used up the Escape
    // instead of passing it on to the sheet below.
    EXPECT_TRUE(view->recipesMode()->hasEditorSession());

    // Escape cancels the sheet (its draft goes); the window's keys are not reached.
    library->selectImage(0);
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !view->recipesMode()->hasEditorSession(); }));
    EXPECT_EQ(view->viewModeText(), "recipes");
    EXPECT_EQ(library->selectedIndexOrNone(), 0);
    // Opening the sheet had stored a draft, and cancelling deletes it. The deletion may finish
    // after the session is gone, so it is waited for.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return repo->deleted.size() == 1; }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST_F(MainViewRecipesQmlTest, EscapeOverTheRefusedPhotosDialogKeepsTheEditorOpen) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "fujifilm" / "X-S10-Clarity-5.JPG");
    ASSERT_NE(showEditorOnFujifilmSample(), nullptr) << harness.warnings().join("\n").toStdString();
    view->setViewMode(MainView::ViewMode::recipes);
    // Starts a blank session directly, without the Create button, so no photo settings are
    // involved.
    view->recipesMode()->setEditorSession(RecipeEditorSession::blank());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return editorHost() && editorHost()->editor(); }));
    RecipeEditorModel* editor = editorHost()->editor();
    // Uploads are filed under a recipe's id, so the photo is not added until the editor has one.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return editor->hasRecipeID(); }));

    // A photo without camera settings is refused: the dialog shows over the sheet.
    const fs::path plain = dir.path() / "plain.jpg";
    // An image painted in memory and saved as JPEG carries no camera settings, which is what gets
    // it refused.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(QString::fromStdString(plain.string()), "JPG"));
    editor->uploadPhotoURLs({QUrl::fromLocalFile(QString::fromStdString(plain.string()))});
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("mismatchDialog") != nullptr; }));
    harness.render(root.get(), {1200, 800});

    // It stands above the sheet's card.
    QQuickItem* dialogLayer = find("mismatchDialog")->parentItem();
    // Siblings other than loaders must have a strictly lower z. Unlike in drawnAbove, a tie fails
    // here even if the dialog is the later child.
    for (QQuickItem* sibling : dialogLayer->parentItem()->childItems())
        if (sibling != dialogLayer && !sibling->inherits("QQuickLoader")) {
            EXPECT_GT(dialogLayer->z(), sibling->z()) << sibling->metaObject()->className();
        }

    // Nothing is expected to change, so there is no condition to wait for; a render pass gives the
    // key press time to take effect before the checks. The dialog stays open as well, and the
    // draft is not deleted, in contrast to the Escape over the bare sheet.
    QTest::keyClick(window(), Qt::Key_Escape);
    harness.render(root.get(), {1200, 800});
    EXPECT_TRUE(view->recipesMode()->hasEditorSession()) << "the window's Escape did not drop the editor";
    EXPECT_NE(find("mismatchDialog"), nullptr);
    EXPECT_TRUE(repo->deleted.empty());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// The gallery's "Add to Recipe…": the store's own recipe is offered (matched
// for the photo it was made from, greyed for another), and choosing it for
// both uploads one and names the other with its reason in the mismatch dialog.
TEST_F(MainViewRecipesQmlTest, TheGallerysAddToRecipeOffersOwnRecipesAndNamesTheRefusedPhotos) {
    const fs::path samples = test::samplesDir() / "fujifilm";
    ZARID_REQUIRE_SAMPLE(samples / "X-S10-Clarity-5.JPG");
    ZARID_REQUIRE_SAMPLE(samples / "X-T50-Clarity+5.JPG");
    const fs::path folder = mkdir("photos");
    fs::copy_file(samples / "X-S10-Clarity-5.JPG", folder / "a.jpg");
    fs::copy_file(samples / "X-T50-Clarity+5.JPG", folder / "b.jpg");
    const auto a = ImageMetadata::read(folder / "a.jpg");
    const auto b = ImageMetadata::read(folder / "b.jpg");
    ASSERT_TRUE(a && a->fujifilm && b);
    // An own recipe made from a.jpg's settings.
    RecipeEditorForm form;
    form.name = "Soft Negative";
    form.visibility = RecipeVisibility::personal;
    RecipeEditor::applyFujifilmPrefill(form.fujifilm, *a->fujifilm);
    const Recipe mine = RecipeEditor::buildRecipe(form, CameraBrand::fujifilm, Uuid::random(), std::nullopt);
    // The validator returns a reason when it refuses a photo and nothing when it accepts it. These
    // two lines make sure the samples really differ, so that one acceptance and one refusal can be
    // expected later.
    ASSERT_FALSE(RecipePhotoValidator::validate(*a, mine));
    ASSERT_TRUE(RecipePhotoValidator::validate(*b, mine));
    // Must be in place before the load, which is where the store picks up the user's own recipes.
    repo->mine = {mine};
    ASSERT_TRUE(test::await(store->load()));
    ASSERT_EQ(store->customRecipes().size(), 1u);

    ASSERT_NE(showLibrary(folder), nullptr) << harness.warnings().join("\n").toStdString();

    const QString pathA = QString::fromStdString((folder / "a.jpg").string());
    const QString pathB = QString::fromStdString((folder / "b.jpg").string());
    // Returns a value, so it can use only the non-fatal EXPECT checks, and it falls back to an
    // empty row when there is none. The notice is dereferenced only when its check fails, which
    // means that it has a value.
    auto rowOf = [&](const QString& path, qint64 index) {
        const GalleryMenuFacts facts = actionsPtr->menuFacts(path.toStdString(), index);
        EXPECT_FALSE(facts.recipeNotice.has_value()) << *facts.recipeNotice;
        EXPECT_EQ(facts.recipeRows.size(), 1u);
        return facts.recipeRows.empty() ? gallery::RecipeRow{} : facts.recipeRows.front().second;
    };
    const gallery::RecipeRow forA = rowOf(pathA, 0);
    EXPECT_EQ(forA.title, "Soft Negative (0/10)");
    EXPECT_TRUE(forA.matched);
    EXPECT_TRUE(forA.enabled);
    const gallery::RecipeRow forB = rowOf(pathB, 1);
    EXPECT_FALSE(forB.enabled);
    EXPECT_TRUE(forB.help.starts_with("Settings differ: ")) << forB.help;

    // Both chosen: the menu's row adds them; b.jpg comes back refused.
    library->selectImage(0);
    // Toggling adds b.jpg to the selected a.jpg. The menu is then opened on a.jpg, which is part
    // of the selection, so it covers both photos and counts 2.
    library->toggleSelection(folder / "b.jpg");
    QSignalSpy menus(actionsPtr.get(), &GalleryItemActions::menuReady);
    actionsPtr->openMenu(pathA, 0);
    // The spy was attached before the call, and its count is checked without waiting, so the menu
    // must be ready by the time openMenu returns. The menu is the first argument of that one
    // signal.
    ASSERT_EQ(menus.size(), 1);
    auto* menu = menus.front().front().value<GalleryItemMenu*>();
    ASSERT_EQ(menu->count(), 2);
    menu->addToRecipe(QString::fromStdString(mine.id.toString()));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("libraryMismatchDialog") != nullptr; }, 10000));
    // One refusal does not undo the rest: the success message for a.jpg and the single rejection
    // row for b.jpg stand side by side.
    EXPECT_EQ(view->recipes()->libraryPhotos()->successMessage(), "Added to Soft Negative");
    const QVariantList rows = view->recipes()->libraryPhotos()->rejectionRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().toMap().value("fileName").toString(), "b.jpg");
    EXPECT_TRUE(rows.front().toMap().value("reason").toString().contains(": recipe "));
    EXPECT_EQ(view->recipes()->libraryPhotos()->rejectionsTitle(), "1 photo couldn't be added");
    harness.render(root.get(), {1200, 800});
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("gotIt")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return find("libraryMismatchDialog") == nullptr; }));
    // Closing the dialog must also clear the view's modal state, not just remove the item from the
    // window.
    EXPECT_FALSE(view->isModalPresented());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
