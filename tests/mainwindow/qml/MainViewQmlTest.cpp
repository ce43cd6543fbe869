// The main window's QML over real services on a temporary folder: every mode
// loads without a warning; real keys and clicks reach the window's state.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include "backend/services/AuthService.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/ProfileService.hpp"
#include "backend/services/SessionStore.hpp"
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
#include "support/QmlModules.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {
namespace {

using test::centreOf;
namespace fs = std::filesystem;

// The texts drawn under `item`, in tree order.
QStringList shownTexts(QQuickItem* item) {
    QStringList out;
    if (!item || !item->isVisible()) return out;
    if (item->inherits("QQuickText")) out << item->property("text").toString();
    for (QQuickItem* child : item->childItems()) out << shownTexts(child);
    return out;
}

// The gallery's cells as drawn (a list keeps rows it does not show, hidden).
std::vector<QQuickItem*> drawnCells(QQuickItem* item) {
    std::vector<QQuickItem*> out;
    if (!item || !item->isVisible()) return out;
    if (item->objectName().startsWith("cell") && item->inherits("zarid::ThumbnailItem")) return {item};
    for (QQuickItem* child : item->childItems())
        for (QQuickItem* cell : drawnCells(child)) out.push_back(cell);
    return out;
}

struct NoDevices : UsbDeviceBrowser {
    void start() override {}
    UsbPtpLinkFactory linkFactory() override { return {}; }
};

class MainViewQmlTest : public test::LibraryQmlFixture {
protected:
    void SetUp() override {
        LibraryQmlFixture::SetUp();
        test::setUpMainWindowModules(harness.engine());
        test::setUpCameraModules(harness.engine(), &cameras);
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
        account.reset();
        profiles.reset();
        auth.reset();
        backend.reset();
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
        account = std::make_unique<AccountViewModel>(AccountViewModel::Services{auth.get(), profiles.get(), nullptr});
        s.account = account.get();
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
                          {"commands", QVariant::fromValue(&commands)},
                          {"account", QVariant::fromValue(account.get())}};
        root = harness.view(R"(
import Zarid.MainWindow
Item {
    id: host
    property var mainView
    property var gallery
    property var navigator
    property var preview
    property var commands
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

    ImageDocument document;
    std::unique_ptr<EditorSession> session;
    EditorCommands commands;
    std::unique_ptr<AccountViewModel> account; // over the services signIn() made, if any
    std::unique_ptr<MainView> view;
    CameraConnectionStore cameras{std::make_unique<NoDevices>()};
    QTemporaryDir photoCacheDir;
    std::unique_ptr<RecipePhotoCache> photoCache;
    RecipeStore::PhotoUploadResult uploadResult;
    std::unique_ptr<TemplateState> templateState; // set before make() to give the window one
    // Set by signIn() before make(): the account services over an
    // address where nothing answers.
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ProfileService> profiles;
    void signIn() {
        QString error;
        auto config = BackendConfig::make("http://127.0.0.1:9", "offline-key", &error);
        BackendClient::Options options;
        options.sessionStore = std::make_shared<InMemorySessionStore>();
        backend = std::make_unique<BackendClient>(*config, options);
        auth = std::make_unique<AuthService>(*backend);
        backend->auth().start();
        profiles = std::make_unique<ProfileService>(*backend, false);
    }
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
    view->dialogs()->setShowResetAlert(true);
    key(Qt::Key_5);
    key(Qt::Key_P);
    EXPECT_EQ(library->ratingStore()->ratingOf(QString::fromStdString(name)), 3);
    EXPECT_TRUE(library->ratingStore()->flagOf(QString::fromStdString(name)).isEmpty());
}

// Return after a click on a photo opens the photo, also right after a
// folder was clicked in the sidebar (whose own Return renames its folder):
// the click takes the keys from the sidebar.
TEST_F(MainViewQmlTest, ReturnAfterAClickInTheGalleryOpensThePhotoNotTheFolderRename) {
    const fs::path root = mkdir("lib");
    const fs::path trips = mkdir("lib/Trips");
    for (int i = 0; i < 2; ++i) writePhoto(trips / ("IMG_000" + std::to_string(i) + ".jpg"));
    sources->addSource(root, true);
    settle();
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return folderRow("lib") != nullptr; }));
    click(folderRow("lib"));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return folderRow("Trips") != nullptr; }));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    click(folderRow("Trips"));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return library->currentFolderURL() == trips && find("cell1") != nullptr; }));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("navigatorView")->hasActiveFocus(); }));
    click(find("cell1"));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return library->selectedIndexOrNone() == 1; }));
    key(Qt::Key_Return);
    EXPECT_TRUE(navigator->renamingFolder().isEmpty()) << "Return renamed the folder";
    EXPECT_EQ(view->viewModeText(), "editor");
    EXPECT_EQ(document.fileURL(), QUrl::fromLocalFile(QString::fromStdString(photo(1).string())));
}

// "Rename" with the preview hidden shows the preview and its field, which
// takes the keys while it is there; as soon as it goes the window's keys
// act again. A rename left pending for a photo no longer selected (no field
// shows) holds no key.
TEST_F(MainViewQmlTest, RenameWithThePreviewHiddenShowsTheFieldAndNeverLeavesTheKeysDead) {
    const fs::path folder = openPhotos("f", 3);
    layout->setShowLibraryPreview(false);
    // As the application wires it: the gallery's Rename goes to the preview.
    QObject::connect(gallery->actions(), &GalleryItemActions::renameFileRequested, preview.get(),
                     &PreviewPanelViewModel::setRenamingFile);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("cell1") != nullptr; }));
    EXPECT_EQ(find("previewPanel"), nullptr);
    const auto rating = [&](int i) { return library->ratingStore()->ratingOf(QString::fromStdString(photo(i).filename().string())); };
    const auto renameFromTheMenu = [&](const char* cell) {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        click(find(cell), Qt::NoModifier, Qt::RightButton);
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("rename") && find("rename")->isVisible(); }));
        click(find("rename"));
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("renamePhotoField") != nullptr; }));
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("renamePhotoField")->hasActiveFocus(); }));
    };
    renameFromTheMenu("cell1");
    EXPECT_TRUE(layout->showLibraryPreview());
    EXPECT_NE(find("previewPanel"), nullptr);
    EXPECT_EQ(library->selectedIndexOrNone(), 1);
    key(Qt::Key_3); // typed into the field
    EXPECT_EQ(rating(1), 0);
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("renamePhotoField") == nullptr; }));
    EXPECT_TRUE(preview->renamingFile().isEmpty());
    key(Qt::Key_3);
    EXPECT_EQ(rating(1), 3);
    key(Qt::Key_Right);
    EXPECT_EQ(library->selectedIndexOrNone(), 2);

    // Return in the field renames the photo, and opens nothing.
    renameFromTheMenu("cell0");
    key(Qt::Key_A, Qt::ControlModifier);
    type("Beach");
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return fs::exists(folder / "Beach.jpg"); }));
    settle();
    EXPECT_EQ(view->viewModeText(), "library");
    EXPECT_TRUE(preview->renamingFile().isEmpty());

    // Pending for a photo that is not selected: no field, and the keys act.
    library->selectImage(1);
    preview->setRenamingFile(QString::fromStdString((folder / "Beach.jpg").string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("renamePhotoField") == nullptr; }));
    EXPECT_FALSE(view->isModalPresented());
    const int before = library->selectedIndexOrNone();
    key(Qt::Key_5);
    EXPECT_EQ(rating(before), 5);
}

TEST_F(MainViewQmlTest, ATabClickAndEscapeInTheEditorAskForTheMode) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("tab-editor")));
    ASSERT_EQ(view->viewModeText(), "editor");
    find("mainWindow")->forceActiveFocus();
    key(Qt::Key_Escape);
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
    EXPECT_GT(view->libraryRow()->navigatorFraction(), 1.0 / 6 + 0.01);
    EXPECT_DOUBLE_EQ(settings->value("navigatorFraction").toDouble(), view->libraryRow()->navigatorFraction());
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
    EXPECT_TRUE(view->recipesMode()->editorSessionID().isEmpty());
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !scrim->isVisible(); }));
}

// The values a property of `item` passes through until `done` holds (or
// two seconds pass), read on every turn of the event loop.
std::vector<double> follow(QQuickItem* item, const char* property, const std::function<bool()>& done) {
    std::vector<double> seen;
    test::QmlHarness::waitFor([&] {
        seen.push_back(item->property(property).toDouble());
        return done();
    }, 2000);
    return seen;
}
bool passesBetween(const std::vector<double>& seen, double low, double high) {
    return std::any_of(seen.begin(), seen.end(), [&](double v) { return v > low && v < high; });
}

// A sheet blurs the window in and out rather than at once; the add-to-recipe
// toast slides up from below as it fades in and leaves the same way, with
// its message.
TEST_F(MainViewQmlTest, TheSheetBlurAndTheLibraryToastMoveInAndOut) {
    openPhotos("f", 1);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QQuickItem* backdrop = find("sheetBackdrop");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->property("blurRadius").toDouble(), 0);
    // The blur reaches `radius` through the values between.
    const auto blurGlidesTo = [&](double radius) {
        const auto seen = follow(backdrop, "blurRadius", [&] { return backdrop->property("blurRadius").toDouble() == radius; });
        return seen.back() == radius && passesBetween(seen, 0, 8);
    };
    view->recipesMode()->setEditorSession(RecipeEditorSession::blank());
    EXPECT_TRUE(blurGlidesTo(8)) << "the blur came at once";
    key(Qt::Key_Escape);
    EXPECT_TRUE(blurGlidesTo(0)) << "the blur went at once";

    QQuickItem* toast = find("librarySuccessToast");
    ASSERT_NE(toast, nullptr);
    const double below = toast->height() + 60;
    EXPECT_FALSE(toast->isVisible());
    uploadResult.storedNames = {"IMG_0000.jpg"};
    Recipe recipe;
    recipe.name = "Velvia";
    view->recipes()->libraryPhotos()->add(std::vector<QUrl>{}, recipe);
    std::vector<std::pair<double, double>> steps; // offset, opacity
    test::QmlHarness::waitFor([&] {
        steps.emplace_back(toast->property("offset").toDouble(), toast->opacity());
        return steps.back() == std::pair{0.0, 1.0};
    }, 2000);
    ASSERT_EQ(steps.back(), (std::pair{0.0, 1.0}));
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const auto& s) {
        return s.first > 0 && s.first < below && s.second > 0 && s.second < 1;
    })) << "the toast did not slide up as it faded in";
    const QString said = test::findItem(toast, "toastText")->property("text").toString();
    EXPECT_EQ(said, "Added to Velvia");

    view->recipes()->libraryPhotos()->modeChanged(); // a mode change ends the toast
    const auto seen = follow(toast, "offset", [&] {
        EXPECT_EQ(test::findItem(toast, "toastText")->property("text").toString(), said) << "the message left first";
        return !toast->isVisible();
    });
    EXPECT_TRUE(passesBetween(seen, 0, below)) << "the toast did not slide down";
}

TEST_F(MainViewQmlTest, RefusedAndFailedUploadsAreToldAndReturnDismissesThem) {
    openPhotos("f", 1);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    uploadResult.storedNames = {"IMG_0000.jpg"};
    using Failure = RecipePhotoValidator::Failure;
    uploadResult.refusals = {
        RecipePhotoValidator::Rejection{"file:///x/b%20copy.jpg", Failure{Failure::Case::wrongBrand, "RICOH", "fujifilm", {}}},
        RecipePhotoValidator::Rejection{"file:///x/d.png", Failure{Failure::Case::unsupportedFormat, {}, {}, {}}}};
    uploadResult.failures = {RecipeStore::PhotoFailure{"file:///x/c.jpg", "Timed out", nullptr}};
    Recipe recipe;
    recipe.name = "Velvia";
    view->recipes()->libraryPhotos()->add(std::vector<QUrl>{}, recipe);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("libraryMismatchDialog") != nullptr; }));
    EXPECT_EQ(view->recipes()->libraryPhotos()->successMessage(), "Added to Velvia");
    EXPECT_EQ(find("libraryUploadErrorAlert"), nullptr); // after the refusals
    // The dialog names each refused photo with its reason.
    harness.render(root.get(), {1200, 800});
    const QStringList shown = shownTexts(find("libraryMismatchDialog"));
    for (const char* text : {"2 photos couldn't be added", "b copy.jpg",
                             "This is a RICOH photo, but the recipe is for Fujifilm.", "d.png",
                             "Not a JPEG. Recipes only accept JPEGs straight from a Fujifilm or Ricoh camera."})
        EXPECT_TRUE(shown.contains(text)) << text << " not in " << shown.join(" | ").toStdString();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("libraryUploadErrorAlert") != nullptr; }));
    EXPECT_EQ(view->recipes()->libraryPhotos()->rejectionCount(), 0);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return view->recipes()->libraryPhotos()->uploadError().isEmpty(); }));
    EXPECT_FALSE(view->isModalPresented());
}

TEST_F(MainViewQmlTest, DownAndUpMoveOneRowOfTheGalleryAsItIsDrawn) {
    openPhotos("f", 14);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    // The columns the grid draws: the cells level with the first.
    auto drawnColumns = [&] {
        const auto cells = drawnCells(find("galleryView"));
        QQuickItem* first = nullptr;
        for (QQuickItem* c : cells)
            if (c->objectName() == "cell0") first = c;
        if (!first) return 0;
        int n = 0;
        for (QQuickItem* c : cells) n += std::abs(c->mapToScene({0, 0}).y() - first->mapToScene({0, 0}).y()) < 0.5;
        return n;
    };
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return drawnColumns() > 1; }));
    const int columns = drawnColumns();
    library->selectImage(0);
    key(Qt::Key_Down);
    EXPECT_EQ(library->selectedIndexOrNone(), columns);
    key(Qt::Key_Up);
    EXPECT_EQ(library->selectedIndexOrNone(), 0);
    // Larger thumbnails, fewer columns: the next Down follows the grid.
    for (int i = 0; i < 4; ++i) key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return drawnColumns() > 0 && drawnColumns() < columns; }));
    const int zoomed = drawnColumns();
    key(Qt::Key_Down);
    EXPECT_EQ(library->selectedIndexOrNone(), zoomed);
    // The justified layout steps by the length of the selected photo's row.
    layout->setGridMode("justified");
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("justifiedList") != nullptr; }));
    library->selectImage(0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return drawnColumns() > 0; }));
    const int row = drawnColumns();
    key(Qt::Key_Down);
    EXPECT_EQ(library->selectedIndexOrNone(), row);
}

TEST_F(MainViewQmlTest, RewrittenPhotosShowTheirNewPicturesInTheGalleryAndTheFilmstrip) {
    // Real decodes, which a busy machine may keep waiting for seconds.
    constexpr int kDecodeWait = 15000;
    openPhotos("f", 2);
    decodeForReal = true;
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    auto cell = [&](const char* name) -> QQuickItem* {
        for (QQuickItem* c : drawnCells(find("galleryView")))
            if (c->objectName() == name) return c;
        return nullptr;
    };
    auto aspect = [](QQuickItem* picture) {
        const QSize size = picture ? picture->property("pictureSize").toSize() : QSize();
        return size.isEmpty() ? 0.0 : double(size.width()) / size.height();
    };
    // The file is rewritten as an apply does it: its thumbnails are forgotten,
    // the window's thumbnail version rises.
    auto rewrite = [&](int w, int h) {
        writePhoto(photo(0), w, h);
        cache->invalidate(QString::fromStdString(photo(0).string()));
        view->libraryRow()->bumpThumbnailVersion();
    };
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return aspect(cell("cell0")) > 1.2; }, kDecodeWait));
    rewrite(20, 40);
    EXPECT_TRUE(test::QmlHarness::waitFor([&] { return aspect(cell("cell0")) > 0 && aspect(cell("cell0")) < 0.8; }, kDecodeWait))
        << aspect(cell("cell0"));

    view->openImage(0);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("filmstrip") != nullptr; }));
    auto stripPicture = [&] {
        QQuickItem* strip = find("filmstrip");
        QQuickItem* first = strip ? test::findItem(strip, "cell_0") : nullptr;
        return first ? test::findItem(first, "thumbnail") : nullptr;
    };
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return aspect(stripPicture()) > 0 && aspect(stripPicture()) < 0.8; }, kDecodeWait));
    rewrite(60, 20);
    EXPECT_TRUE(test::QmlHarness::waitFor([&] { return aspect(stripPicture()) > 2.5; }, kDecodeWait)) << aspect(stripPicture());
}

TEST_F(MainViewQmlTest, DeleteAsksAndTheAlertsGiveTheKeysBack) {
    openPhotos("f", 2);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    library->selectImage(0);
    key(Qt::Key_Delete);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return view->dialogs()->showDeleteAlert(); }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !view->dialogs()->showDeleteAlert(); }));
    EXPECT_EQ(library->imageCount(), 2);
    // The apply dialog's cancel, then the keys act again.
    view->batchApply()->requestApply();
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
    EXPECT_EQ(view->templateSlots()->templateSlotSourceURL(1), photo(2));
    EXPECT_EQ(view->templateSlots()->editingSlotIndex(), -1);
    // Again, and Escape closes it with the slot unchanged.
    find("mainWindow")->forceActiveFocus();
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("slot-1")));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("slotPickerSheet") == nullptr; }));
    EXPECT_EQ(view->templateSlots()->templateSlotSourceURL(1), photo(2));
    EXPECT_FALSE(view->isModalPresented());
}

TEST_F(MainViewQmlTest, TheFolderDialogsShowInTheWindowsDialogLayer) {
    const std::filesystem::path folder = openPhotos("f", 2);
    librarySources = sources;
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    // New subfolder: a name typed, Return creates it (and opens it).
    view->folders()->requestNewSubfolder(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("subfolderName") != nullptr; }));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("subfolderName")->hasActiveFocus(); }));
    type("Trips");
    key(Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("newSubfolderDialog") == nullptr; }));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Trips"));
    // Split by date and the download: each shows until its Escape.
    view->folders()->requestSplitByDate(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") != nullptr; }));
    EXPECT_TRUE(view->isModalPresented());
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") == nullptr; }));
    view->folders()->requestFolderDownload(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("downloadDialog") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("downloadDialog") == nullptr; }));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !view->isModalPresented(); }));
    // The window's keys act again.
    key(Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_TRUE(view->dialogs()->showShortcutOverlay());
}

// The sidebar's requests are the window's own: while a delete, new-subfolder
// or split request of the window is pending (asked from the sidebar or not),
// the sidebar's shortcuts wait; once its dialog closes they act again.
TEST_F(MainViewQmlTest, SidebarShortcutsWaitWhileTheWindowHasAFolderRequest) {
    const std::filesystem::path folder = openPhotos("f", 1);
    const QString path = QString::fromStdString(folder.string());
    librarySources = sources;
    make("library");
    view->folders()->followNavigator(*navigator);
    navigator->setListSelection(path);
    const int newSubfolderKeys = Qt::ControlModifier | Qt::ShiftModifier;

    // Ctrl+Shift+N asks the window for the new-subfolder dialog.
    EXPECT_TRUE(navigator->handleKey(Qt::Key_N, newSubfolderKeys));
    EXPECT_EQ(view->folders()->newSubfolderParent(), path);
    EXPECT_EQ(navigator->newSubfolderParent(), path);
    // While it is pending, neither shortcut asks for anything.
    EXPECT_FALSE(navigator->handleKey(Qt::Key_N, newSubfolderKeys));
    EXPECT_FALSE(navigator->handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_TRUE(view->folders()->folderPendingDelete().isEmpty());
    // Cancelled: the request is gone on both sides and Ctrl+Delete asks.
    view->folders()->cancelNewSubfolder();
    EXPECT_TRUE(navigator->newSubfolderParent().isEmpty());
    EXPECT_TRUE(navigator->handleKey(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(view->folders()->folderPendingDelete(), path);
    EXPECT_FALSE(navigator->handleKey(Qt::Key_N, newSubfolderKeys));
    view->folders()->cancelFolderDelete();
    EXPECT_TRUE(navigator->folderPendingDelete().isEmpty());

    // A split asked from elsewhere holds the sidebar's keys as well.
    view->folders()->requestSplitByDate(path);
    EXPECT_EQ(navigator->splitByDateTarget(), path);
    EXPECT_FALSE(navigator->handleKey(Qt::Key_N, newSubfolderKeys));
    ASSERT_NE(showWindow(), nullptr);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("splitByDateDialog") == nullptr; }));
    EXPECT_TRUE(navigator->splitByDateTarget().isEmpty());
    EXPECT_TRUE(navigator->handleKey(Qt::Key_N, newSubfolderKeys));
    EXPECT_EQ(view->folders()->newSubfolderParent(), path);

    // The window goes (a sign-out): the sidebar keeps nothing pending.
    root.reset();
    view.reset();
    EXPECT_TRUE(navigator->newSubfolderParent().isEmpty());
}

// The window stacks its layers by the layer table: the sheets over the
// backdrop (the recipe editor on top of the account sheet and the camera
// picker), a confirmation over the sheets, a dialog over the confirmation,
// the export's prompts over the dialogs (so over every sheet).
TEST_F(MainViewQmlTest, TheLayersStackInTheWindowsOrder) {
    const std::filesystem::path folder = openPhotos("f", 1);
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    QQuickItem* mainWindow = find("mainWindow");
    const auto layerZ = [&](QQuickItem* item) {
        while (item && item->parentItem() != mainWindow) item = item->parentItem();
        return item ? item->z() : -1.0;
    };
    view->dialogs()->setShowResetAlert(true);
    view->folders()->setFolderPendingDelete(QString::fromStdString(folder.string()));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("deleteFolderDialog") && find("confirmationAlert"); }));
    const QStringList bottomToTop{"mainContent",      "sheetBackdrop",    "accountSheetLayer",
                                  "cameraPickerLayer", "slotPickerLoader", "recipeSheetHost",
                                  "windowAlertLayer",  "dialogLayer",      "exportDialogsLayer",
                                  "libraryFeedbackLayer"};
    for (qsizetype i = 1; i < bottomToTop.size(); ++i) {
        QQuickItem* lower = find(bottomToTop[i - 1].toUtf8().constData());
        QQuickItem* upper = find(bottomToTop[i].toUtf8().constData());
        ASSERT_TRUE(lower && upper) << bottomToTop[i].toStdString();
        EXPECT_LT(lower->z(), upper->z()) << bottomToTop[i].toStdString();
    }
    // What the signed-in content lays over the column is content too.
    EXPECT_EQ(layerZ(find("contentOverlay")), find("mainContent")->z());
    EXPECT_EQ(layerZ(find("confirmationAlert")), find("windowAlertLayer")->z());
    EXPECT_EQ(layerZ(find("deleteFolderDialog")), find("dialogLayer")->z());
    // Both are up: the dialog lies over the alert.
    EXPECT_GT(layerZ(find("deleteFolderDialog")), layerZ(find("confirmationAlert")));
}

// "Add Camera" in the account sheet lays the picker over it and covers the
// card; however the picker closes (Escape, its cancel), the card comes back
// uncovered with its own keys, and the button opens the picker again.
TEST_F(MainViewQmlTest, ThePickerFromTheAccountSheetCoversTheCardUntilItCloses) {
    openPhotos("f", 1);
    signIn();
    make("library");
    ASSERT_NE(showWindow(), nullptr);
    account->setShowProfile(true);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("addCameraButton") != nullptr; }));
    QQuickItem* card = find("accountCard");
    QQuickItem* cover = find("pickerCoverScrim");
    ASSERT_TRUE(card && cover);
    const auto covered = [&] { return cover->opacity() == 1.0 && card->property("coverBlur").toDouble() == 8.0; };
    const auto uncovered = [&] { return !cover->isVisible() && card->property("coverBlur").toDouble() == 0.0; };
    for (const char* closing : {"Escape", "cancel"}) {
        QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(find("addCameraButton")));
        EXPECT_TRUE(account->showCameraPicker()) << closing;
        ASSERT_TRUE(test::QmlHarness::waitFor([&] { return find("cameraPicker") != nullptr && covered(); })) << closing;
        if (std::string(closing) == "Escape")
            key(Qt::Key_Escape);
        else
            QMetaObject::invokeMethod(find("cameraPicker"), "cancel");
        EXPECT_FALSE(account->showCameraPicker()) << closing;
        EXPECT_TRUE(account->showProfile()) << closing;
        EXPECT_TRUE(test::QmlHarness::waitFor(uncovered)) << closing;
        EXPECT_FALSE(find("accountSheet")->property("isCovered").toBool()) << closing;
    }
    // Once the closed picker is gone (not only hidden), with its Escape, the
    // card's own Escape closes the account sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    key(Qt::Key_Escape);
    EXPECT_FALSE(account->showProfile());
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
