// The main window's QML over real services on a temporary folder: every mode
// loads without a warning; real keys and clicks reach the window's state.
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "camera/services/CameraConnectionStore.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/views/qml/LibraryQmlFixture.hpp"
#include "mainwindow/MainView.hpp"
#include "mainwindow/MainViewServices.hpp"
#include "mainwindow/MainWindowSetup.hpp"
#include "platform/UsbDeviceBrowser.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {
namespace {

using test::centreOf;

struct NoDevices : UsbDeviceBrowser {
    void start() override {}
    UsbPtpLinkFactory linkFactory() override { return {}; }
};

class MainViewQmlTest : public test::LibraryQmlFixture {
protected:
    void SetUp() override {
        LibraryQmlFixture::SetUp();
        mainwindow::setUpEngine(harness.engine());
        camera::setUpEngine(harness.engine(), &cameras);
        // Recipe photos come from a cache over an address where nothing answers.
        RecipePhotoCache::Options options;
        options.baseURL = "http://127.0.0.1:9";
        options.cacheDir = photoCacheDir.path().toStdString();
        options.followMemoryPressure = false;
        photoCache = std::make_unique<RecipePhotoCache>(options);
        setViewPhotoCache(photoCache.get());
        session = std::make_unique<EditorSession>();
        session->setDocument(&document);
        session->setSettings(settings.get());
    }
    void TearDown() override {
        root.reset();
        view.reset();
        session.reset();
        setViewPhotoCache(nullptr);
        photoCache.reset();
        LibraryQmlFixture::TearDown();
    }
    MainView& make(const char* lastTab) {
        settings->setValue("lastBrowseTab", lastTab);
        MainView::Services s =
            test::servicesOf({*library, document, *session, *layout, *settings, clipboard, *operations, clock});
        s.uploadPhotos = [this](std::vector<QUrl>, Recipe) { return QtFuture::makeReadyFuture(uploadResult); };
        s.templateState = templateState.get();
        s.thumbnails = cache.get();
        s.sources = librarySources;
        view = std::make_unique<MainView>(std::move(s));
        return *view;
    }
    // A template state over the fixture's photos, for the next make().
    void makeTemplateState() {
        TemplateState::Options options;
        options.document = &document;
        options.library = library.get();
        options.thumbnails = cache.get();
        options.readMetadata = [](const std::filesystem::path&) -> std::optional<ImageMetadata> { return std::nullopt; };
        templateState = std::make_unique<TemplateState>(options);
    }
    QQuickItem* showWindow() {
        QVariantMap props{{"mainView", QVariant::fromValue(view.get())},
                          {"gallery", QVariant::fromValue(gallery.get())},
                          {"navigator", QVariant::fromValue(navigator.get())},
                          {"preview", QVariant::fromValue(preview.get())},
                          {"commands", QVariant::fromValue(&commands)}};
        root = harness.view(R"(
import Zarid.MainWindow
Item {
    id: host
    property var mainView
    property var gallery
    property var navigator
    property var preview
    property var commands
    anchors.fill: parent
    MainView {
        objectName: "mainWindow"
        anchors.fill: parent
        mainView: host.mainView
        gallery: host.gallery
        navigator: host.navigator
        preview: host.preview
        editorCommands: host.commands
    }
})",
                            props);
        if (!root) return nullptr;
        harness.render(root.get(), {1200, 800});
        root->window()->requestActivate();
        (void)QTest::qWaitForWindowActive(root->window());
        find("mainWindow")->forceActiveFocus();
        return root.get();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window(), Qt::Key(k), mods); }
    bool requested(const std::string& name, const std::string& argument) const {
        for (const auto& r : view->requests())
            if (r.name == name && r.argument == argument) return true;
        return false;
    }

    ImageDocument document;
    std::unique_ptr<EditorSession> session;
    EditorCommands commands;
    std::unique_ptr<MainView> view;
    CameraConnectionStore cameras{std::make_unique<NoDevices>()};
    QTemporaryDir photoCacheDir;
    std::unique_ptr<RecipePhotoCache> photoCache;
    RecipeStore::PhotoUploadResult uploadResult;
    std::unique_ptr<TemplateState> templateState; // set before make() to give the window one
    LibrarySources* librarySources = nullptr;     // the folder actions fail without
};

TEST_F(MainViewQmlTest, EveryModeLoadsWithoutWarnings) {
    openPhotos("f", 3);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    EXPECT_NE(find("libraryColumn"), nullptr);
    EXPECT_NE(find("navigatorDivider"), nullptr);
    view->setViewMode(MainView::ViewMode::editor);
    ASSERT_TRUE(test::QmlHarness::waitFor([this] { return find("editorColumn") != nullptr; }));
    view->setViewMode(MainView::ViewMode::recipes);
    ASSERT_TRUE(test::QmlHarness::waitFor([this] { return find("recipesColumn") != nullptr; }));
    harness.render(root.get(), {1200, 800});
}

TEST_F(MainViewQmlTest, KeysRateAndWaitBehindADialog) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    library->selectImage(0);
    const std::string name = photo(0).filename().string();
    key(Qt::Key_3);
    EXPECT_EQ(library->ratingStore()->ratingOf(QString::fromStdString(name)), 3);
    view->setShowResetAlert(true);
    key(Qt::Key_5);
    key(Qt::Key_P);
    EXPECT_EQ(library->ratingStore()->ratingOf(QString::fromStdString(name)), 3);
    EXPECT_TRUE(library->ratingStore()->flagOf(QString::fromStdString(name)).isEmpty());
}

TEST_F(MainViewQmlTest, ATabClickAndEscapeInTheEditorAskForTheMode) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("tab-editor")));
    EXPECT_TRUE(requested("selectMode", "editor"));
    ASSERT_EQ(view->viewModeText(), "editor");
    view->clearRequests();
    find("mainWindow")->forceActiveFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(requested("selectMode", "library"));
    EXPECT_EQ(view->viewModeText(), "library");
}

TEST_F(MainViewQmlTest, ADividerDragStoresItsShare) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QQuickItem* divider = find("navigatorDivider");
    ASSERT_NE(divider, nullptr);
    const QPoint start = centreOf(divider);
    QTest::mousePress(window(), Qt::LeftButton, {}, start);
    for (int dx = 4; dx <= 60; dx += 4) QTest::mouseMove(window(), start + QPoint(dx, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_GT(view->navigatorFraction(), 1.0 / 6 + 0.01);
    EXPECT_DOUBLE_EQ(settings->value("navigatorFraction").toDouble(), view->navigatorFraction());
}

TEST_F(MainViewQmlTest, ASheetBringsTheScrimAndEscapeClosesTheTopmost) {
    openPhotos("f", 1);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QQuickItem* scrim = find("sheetScrim");
    ASSERT_NE(scrim, nullptr);
    EXPECT_FALSE(scrim->isVisible());
    view->recipesMode()->setEditorSession(RecipeEditorSession::blank()); // the recipe editor sheet
    EXPECT_TRUE(view->isSheetPresented());
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return scrim->opacity() == 1.0; }));
    key(Qt::Key_3);
    key(Qt::Key_Escape);
    EXPECT_TRUE(view->editorSessionID().isEmpty());
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !scrim->isVisible(); }));
}

TEST_F(MainViewQmlTest, RefusedAndFailedUploadsAreToldAndReturnDismissesThem) {
    openPhotos("f", 1);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    uploadResult.storedNames = {"IMG_0000.jpg"};
    uploadResult.refusals = {RecipePhotoValidator::Rejection{"file:///x/b.jpg", {}}};
    uploadResult.failures = {RecipeStore::PhotoFailure{"file:///x/c.jpg", "Timed out", nullptr}};
    Recipe recipe;
    recipe.name = "Velvia";
    view->addLibraryPhotosToRecipe(std::vector<QUrl>{}, recipe);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("libraryRejectionAlert") != nullptr; }));
    EXPECT_EQ(view->librarySuccessMessage(), "Added to Velvia");
    EXPECT_EQ(find("libraryUploadErrorAlert"), nullptr); // after the refusals
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("libraryUploadErrorAlert") != nullptr; }));
    EXPECT_EQ(view->libraryRejectionCount(), 0);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return view->libraryUploadError().isEmpty(); }));
    EXPECT_FALSE(view->isModalPresented());
}

TEST_F(MainViewQmlTest, DeleteAsksAndTheAlertsGiveTheKeysBack) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    library->selectImage(0);
    key(Qt::Key_Delete);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return view->showDeleteAlert(); }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !view->showDeleteAlert(); }));
    EXPECT_EQ(library->imageCount(), 2);
    // The apply dialog's cancel, then the keys act again.
    view->requestApply();
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("applyEditsDialog") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !view->isModalPresented(); }));
    key(Qt::Key_3);
    EXPECT_EQ(library->ratingStore()->ratingOf(QString::fromStdString(photo(0).filename().string())), 3);
}

TEST_F(MainViewQmlTest, ATemplateSlotPressOpensThePickerAndUsePhotoFillsTheSlot) {
    openPhotos("f", 3);
    makeTemplateState();
    make("library");
    session->setActivePanel(InspectorPanel::templates);
    templateState->selectTemplateCard(TemplateCard{TemplateID::layout2, std::nullopt});
    ASSERT_NE(showWindow(), nullptr);
    view->openImage(0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }, 10000));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slot-1") != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("slot-1")));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") != nullptr; }));
    EXPECT_TRUE(view->isSheetPresented());
    // The slot's photo (the next one) is picked; another one is chosen.
    const std::string next = "cell_" + photo(2).filename().string();
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find(next.c_str()) != nullptr; }, 10000));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find(next.c_str())));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("pickerConfirm")));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") == nullptr; }, 10000));
    EXPECT_EQ(view->templateSlotSourceURL(1), photo(2));
    EXPECT_EQ(view->editingSlotIndex(), -1);
    // Again, and Escape closes it with the slot unchanged.
    find("mainWindow")->forceActiveFocus();
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("slot-1")));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") == nullptr; }));
    EXPECT_EQ(view->templateSlotSourceURL(1), photo(2));
    EXPECT_FALSE(view->isModalPresented());
}

TEST_F(MainViewQmlTest, TheFolderDialogsShowInTheWindowsDialogLayer) {
    const std::filesystem::path folder = openPhotos("f", 2);
    librarySources = sources;
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    // New subfolder: a name typed, Return creates it (and opens it).
    view->requestNewSubfolder(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("subfolderName") != nullptr; }));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("subfolderName")->hasActiveFocus(); }));
    type("Trips");
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("newSubfolderDialog") == nullptr; }));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Trips"));
    // Split by date and the download: each shows until its Escape.
    view->requestSplitByDate(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") != nullptr; }));
    EXPECT_TRUE(view->isModalPresented());
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") == nullptr; }));
    view->requestFolderDownload(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("downloadDialog") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("downloadDialog") == nullptr; }));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !view->isModalPresented(); }));
    // The window's keys act again.
    key(Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_TRUE(view->showShortcutOverlay());
}

// The inspector's Export in the window: the save dialog opens on the
// photo's folder with its default name and holds the window's keys; its
// answer writes the file and a toast names it over the editor; a second
// export to the same name asks first (Return replaces), then its toast
// replaces the first; "Show in Library" opens the library on the file,
// selected.
TEST_F(MainViewQmlTest, ExportAsksForAFileAndTheToastFollowsTheLastExport) {
    const std::filesystem::path folder = openPhotos("f", 2);
    makeTemplateState();
    librarySources = sources;
    make("library");
    session->setActivePanel(InspectorPanel::border);
    ASSERT_NE(showWindow(), nullptr);
    view->openImage(0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return document.hasImage() && !document.isLoading(); }, 10000));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("exportButton") != nullptr; }));
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((folder / name).string())); };
    QObject* dialog = root->findChild<QObject*>("saveDialog");
    ASSERT_NE(dialog, nullptr);
    const auto toasts = [&] {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == QLatin1String("exportToast")) out.push_back(child);
                walk(child);
            }
        };
        walk(window()->contentItem());
        return out;
    };
    const auto savedText = [&] {
        const auto shown = toasts();
        if (shown.size() != 1) return QString();
        return test::findItem(shown.front(), "savedText")->property("text").toString();
    };
    // Export twice under the default name: the second asks before it
    // replaces the first file, and its toast replaces the first toast.
    const std::filesystem::path written = folder / "IMG_0000_border.jpg";
    QQuickItem* firstToast = nullptr;
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("exportButton")));
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return dialog->property("visible").toBool(); }));
        EXPECT_TRUE(view->isModalPresented());
        EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QString::fromStdString(folder.string())));
        EXPECT_EQ(dialog->property("selectedFile").toUrl(), url("IMG_0000_border.jpg"));
        QMetaObject::invokeMethod(dialog, "accept");
        if (round == 1) {
            // The file stays untouched until Replace.
            const auto before = std::filesystem::last_write_time(written);
            ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("replaceAlert") && find("replaceAlert")->isVisible(); }));
            EXPECT_TRUE(view->isModalPresented());
            EXPECT_EQ(std::filesystem::last_write_time(written), before);
            key(Qt::Key_Return);
        }
        EXPECT_TRUE(test::QmlHarness::waitFor([&] { return !view->isModalPresented(); }));
        ASSERT_TRUE(test::QmlHarness::waitFor(
            [&] { return savedText() == QStringLiteral("Saved IMG_0000_border.jpg") && toasts().front() != firstToast; },
            20000))
            << round;
        firstToast = toasts().front();
        EXPECT_TRUE(std::filesystem::exists(written));
    }
    // Show in Library: the library, the file selected, the toast gone.
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(test::findItem(toasts().front(), "showInLibrary")));
    EXPECT_EQ(view->viewMode(), MainView::ViewMode::library);
    EXPECT_TRUE(templateState->lastSavedExportURL().isEmpty());
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return library->selectedImagePath() == url("IMG_0000_border.jpg").toLocalFile(); }));
}

} // namespace
} // namespace zarid
