// The recipes mode's views in a QML engine where any warning fails, driven
// by real mouse and key events, with pixel probes: the compare tray and
// table, the detail page's arrows and keys, the sidebar, the cards' hover
// and offline states, the empty states and the delete confirmation.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPromise>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "account/AccountSetup.hpp"
#include "camera/services/CameraConnectionStore.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/UsbDeviceBrowser.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/CompareStore.hpp"
#include "recipes/views/CompareViewModel.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeEditorHost.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/RecipesModeState.hpp"
#include "recipes/views/RecipesViewModel.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

struct NoDevices : UsbDeviceBrowser {
    void start() override {}
    UsbPtpLinkFactory linkFactory() override { return {}; }
};

// Photos come from a cache over an address where nothing answers: every
// image keeps its placeholder, and nothing reaches a real backend.
struct TestPhotoCache {
    TestPhotoCache() {
        RecipePhotoCache::Options options;
        options.baseURL = "http://127.0.0.1:9";
        options.cacheDir = dir.path().toStdString();
        options.followMemoryPressure = false;
        cache = std::make_unique<RecipePhotoCache>(options);
        setViewPhotoCache(cache.get());
    }
    ~TestPhotoCache() { setViewPhotoCache(nullptr); }
    QTemporaryDir dir;
    std::unique_ptr<RecipePhotoCache> cache;
};

// A detail page's model for the recipe, made the way the recipes view
// model makes it; the store owns it.
RecipeDetailModel* detailOf(const Recipe& recipe, RecipeStore& store) {
    RecipesModeState* mode = new RecipesModeState(&store);
    RecipesViewModel viewModel(recipesServices(mode, &store));
    return viewModel.makeDetail(RecipeValue(recipe), nullptr, &store);
}

// The comparison table's model over the basket, made the way the recipes
// view model makes it; the basket owns it.
CompareViewModel* compareOf(CompareStore& basket) {
    RecipesModeState mode;
    RecipesViewModel viewModel(recipesServices(&mode, nullptr));
    return viewModel.makeCompare(&basket, &basket);
}

struct ModeHarness : UiHarness {
    ModeHarness() {
        test::setUpAccountModules(engine());
        test::setUpCameraModules(engine(), &cameras);
    }
    TestPhotoCache photos;
    std::unique_ptr<QQuickItem> scene(const QByteArray& body, const QVariantMap& props = {}) {
        return item("import Zarid.Recipes\n" + body, props);
    }
    // The detail page of `recipe` filling a `size` window, drawn once; the
    // page is the root's `detail`.
    std::unique_ptr<QQuickItem> detailPage(const Recipe& recipe, RecipeStore& store, QSize size) {
        auto root = scene(QStringLiteral(R"(
Item {
    width: %1; height: %2
    property RecipeDetailModel detailModel
    property alias detail: detail
    RecipeDetailView { id: detail; anchors.fill: parent; model: detailModel }
})").arg(size.width()).arg(size.height()).toUtf8(), {{"detailModel", QVariant::fromValue(detailOf(recipe, store))}});
        if (root) render(root.get(), size);
        return root;
    }
    CameraConnectionStore cameras{std::make_unique<NoDevices>()};
};

// The named item below `root` that is shown (reused grid cells wait hidden).
QQuickItem* shownItem(QQuickItem* root, const char* name) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        if (item->objectName() == QLatin1String(name)) return item;
        if (QQuickItem* found = shownItem(item, name)) return found;
    }
    return nullptr;
}

QColor probe(QQuickItem* root, QPointF at) {
    QQuickWindow* window = root->window();
    return pixelAt(window->grabWindow(), window, at);
}
QPointF centreF(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
void hoverAt(QQuickItem* root, QPointF p) { QTest::mouseMove(root->window(), p.toPoint()); }
void clickAt(QQuickItem* root, QPointF p) { QTest::mouseClick(root->window(), Qt::LeftButton, {}, p.toPoint()); }
void press(QQuickItem* root, Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(root->window(), key, mods); }

std::vector<std::string> basketNames(const CompareStore& basket) {
    std::vector<std::string> out;
    for (const auto& r : basket.recipes()) out.push_back(r.name);
    return out;
}

// ---- Compare tray ----

class CompareTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n <= 3; ++n) basket.add(fujiRecipe(n));
        root = harness.scene(R"(
Rectangle {
    width: 600; height: 220; color: "#191919"
    property var basket
    property alias tray: tray
    property int compares: 0
    CompareTray { id: tray; x: 50; y: 40; compareStore: basket; onCompare: compares++ }
})", {{"basket", QVariant::fromValue(&basket)}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(600, 220));
        tray = root->property("tray").value<QQuickItem*>();
    }
    void TearDown() override { EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString(); }
    QQuickItem* item(const std::string& name) { return findItem(tray, name.c_str()); }

    CompareStore basket;
    ModeHarness harness;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* tray = nullptr;
};

TEST_F(CompareTrayTest, HoverShowsOnlyTheHoveredSlotsRemoveButtonAndRemovalShiftsTheSlots) {
    hoverAt(root.get(), centreF(item("traySlot1")->childItems().first()));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("trayRemove1")->opacity() == 1.0; }));
    EXPECT_EQ(item("trayRemove0")->opacity(), 0.0);
    EXPECT_EQ(item("trayRemove2")->opacity(), 0.0);
    // Moving to the third photo moves the button there.
    hoverAt(root.get(), centreF(item("traySlot2")->childItems().first()));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("trayRemove2")->opacity() == 1.0 && item("trayRemove1")->opacity() == 0.0; }));

    // Removing the first shifts the others left; the freed slot shows the placeholder.
    hoverAt(root.get(), centreF(item("traySlot0")->childItems().first()));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("trayRemove0")->opacity() == 1.0; }));
    clickAt(root.get(), centreF(item("trayRemove0")));
    EXPECT_EQ(basketNames(basket), (std::vector<std::string>{"Recipe 2", "Recipe 3"}));
    EXPECT_EQ(item("trayLabel0")->property("text").toString(), "Recipe 2");
    EXPECT_EQ(item("trayLabel1")->property("text").toString(), "Recipe 3");
    EXPECT_EQ(item("trayLabel2")->property("text").toString(), "Compare Recipe");
}

TEST_F(CompareTrayTest, CompareNeedsTwoRecipesAndCloseEmptiesTheBasket) {
    basket.remove(basket.recipes()[0].id);
    basket.remove(basket.recipes()[0].id);
    ASSERT_EQ(basket.count(), 1);
    QQuickItem* compare = item("trayCompare");
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(compare->opacity(), 0.4);
    clickAt(root.get(), centreF(compare));
    EXPECT_EQ(root->property("compares").toInt(), 0);

    basket.add(fujiRecipe(7));
    EXPECT_DOUBLE_EQ(compare->opacity(), 1.0);
    clickAt(root.get(), centreF(compare));
    EXPECT_EQ(root->property("compares").toInt(), 1);

    clickAt(root.get(), centreF(item("trayClose")));
    EXPECT_TRUE(basket.isEmpty());
}

// Without any pointer: every filled slot's remove button is listed for a
// screen reader (named after its recipe, its press action removes it), and
// Tab reaches it, shows it while it has the keyboard, and Space or Delete
// removes that recipe; the next recipe moves under the focus.
TEST_F(CompareTrayTest, RemoveReachedWithoutHoverByScreenReaderAndKeyboard) {
    std::vector<std::string> listed;
    for (const auto& said : accessibleShowing(tray))
        if (said.first.startsWith("Remove ")) listed.push_back(said.first.toStdString());
    EXPECT_EQ(listed, (std::vector<std::string>{"Remove Recipe 1 from compare", "Remove Recipe 2 from compare",
                                                 "Remove Recipe 3 from compare"}));
    EXPECT_EQ(item("trayRemove1")->opacity(), 0.0) << "drawn without hover or focus";

    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(item("trayRemoveButton1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::Button);
    ASSERT_NE(second->actionInterface(), nullptr);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(basketNames(basket), (std::vector<std::string>{"Recipe 1", "Recipe 3"}));

    root->window()->requestActivate();
    QQuickItem* first = item("trayRemoveButton0");
    for (int i = 0; i < 8 && !first->hasActiveFocus(); ++i) press(root.get(), Qt::Key_Tab);
    ASSERT_TRUE(first->hasActiveFocus()) << "Tab does not reach the first remove button";
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("trayRemove0")->opacity() == 1.0; })) << "not shown while focused";
    press(root.get(), Qt::Key_Space);
    EXPECT_EQ(basketNames(basket), (std::vector<std::string>{"Recipe 3"}));
    EXPECT_TRUE(first->hasActiveFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), "Remove Recipe 3 from compare");
    press(root.get(), Qt::Key_Delete);
    EXPECT_TRUE(basket.isEmpty());
}

// ---- Compare table ----

TEST(CompareTable, ThreeColumnsBelowFourRecipesZebraRowsAndTheHoverHandedOn) {
    CompareStore basket;
    for (int n = 1; n <= 2; ++n) basket.add(fujiRecipe(n));
    ModeHarness harness;
    auto root = harness.scene(R"(
Item {
    width: 1000; height: 1400
    property CompareViewModel tableModel
    property alias table: table
    CompareTable { id: table; anchors.fill: parent; model: tableModel }
})", {{"tableModel", QVariant::fromValue(compareOf(basket))}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(1000, 1400));
    auto* table = root->property("table").value<QQuickItem*>();
    QObject* model = table->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("columnCount").toInt(), 3);
    // Columns: 1000 − 40 − 144 − 20 = 796 across three cells 10 apart.
    QQuickItem* name1 = findItem(table, "compareName1");
    ASSERT_NE(name1, nullptr);
    EXPECT_NEAR(name1->width(), (796.0 - 20) / 3, 0.5);

    const QVariantList items = model->property("flatItems").toList();
    QStringList rowIDs;
    for (const QVariant& v : items)
        if (!v.toMap().value("isHeader").toBool()) rowIDs << v.toMap().value("id").toString();
    ASSERT_GE(rowIDs.size(), 3);
    auto cellOf = [&](int row) {
        QQuickItem* r = findItem(table, ("compareRow_" + rowIDs[row]).toUtf8().constData());
        return r ? findItem(r, "compareCell0") : nullptr;
    };
    ASSERT_NE(cellOf(0), nullptr);
    // Striped from the first setting row on: #232323, clear (page #191919), #232323.
    auto cellColour = [&](int row) {
        QQuickItem* cell = cellOf(row);
        return probe(root.get(), cell->mapToScene(QPointF(cell->width() - 4, cell->height() / 2)));
    };
    EXPECT_TRUE(near(cellColour(0), QColor("#232323"))) << describe(cellColour(0));
    EXPECT_TRUE(near(cellColour(1), QColor("#191919"))) << describe(cellColour(1));
    EXPECT_TRUE(near(cellColour(2), QColor("#232323"))) << describe(cellColour(2));

    // The pointer on row 1 lights it; the next row's enter before row 1's leave keeps the next lit.
    hoverAt(root.get(), centreF(cellOf(1)));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return model->property("hoveredRowID").toString() == rowIDs[1]; }));
    EXPECT_TRUE(near(cellColour(1), QColor("#3C2F1F"))) << describe(cellColour(1));
    QMetaObject::invokeMethod(model, "rowEntered", Q_ARG(QString, rowIDs[2]));
    QMetaObject::invokeMethod(model, "rowExited", Q_ARG(QString, rowIDs[1]));
    EXPECT_EQ(model->property("hoveredRowID").toString(), rowIDs[2]);

    // Four recipes: four columns.
    basket.add(fujiRecipe(3));
    basket.add(fujiRecipe(4));
    EXPECT_EQ(model->property("columnCount").toInt(), 4);
    QTest::qWait(20);
    EXPECT_NEAR(findItem(table, "compareName3")->width(), (796.0 - 30) / 4, 0.5);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// The description row is as high as the longest description shown: it
// grows with a long one and shrinks back when that recipe leaves.
TEST(CompareTable, TheDescriptionRowShrinksWhenTheLongDescriptionLeaves) {
    CompareStore basket;
    Recipe plain = fujiRecipe(1);
    plain.description = "Short.";
    Recipe wordy = fujiRecipe(2);
    std::string text;
    for (int i = 0; i < 60; ++i) text += "A long description of the light and the grain. ";
    wordy.description = text;
    basket.add(plain);
    ModeHarness harness;
    auto root = harness.scene(R"(
Item {
    width: 1000; height: 900
    property CompareViewModel tableModel
    property alias table: table
    CompareTable { id: table; anchors.fill: parent; model: tableModel }
})", {{"tableModel", QVariant::fromValue(compareOf(basket))}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(1000, 900));
    auto* table = root->property("table").value<QQuickItem*>();
    QQuickItem* row = findItem(table, "compareDescriptions");
    ASSERT_NE(row, nullptr);
    const qreal oneLine = row->height();
    EXPECT_GT(oneLine, 0);
    EXPECT_LT(oneLine, 30);

    basket.add(wordy);
    QTest::qWait(20);
    EXPECT_GT(row->height(), 10 * oneLine);
    QQuickItem* second = findItem(table, "compareDescription1");
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(row->height(), second->height());
    // Its text starts in the second column, 20 right of the label cell.
    EXPECT_NEAR(second->mapToItem(row, QPointF(0, 0)).x(), findItem(table, "compareName1")->mapToItem(row, QPointF(0, 0)).x(), 0.5);

    basket.remove(wordy.id);
    QTest::qWait(20);
    EXPECT_DOUBLE_EQ(row->height(), oneLine);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// ---- The browser: sidebar, grid, cards, empty states, delete ----

class RecipesViewTest : public ::testing::Test {
protected:
    void build(std::vector<Recipe> published, std::vector<Recipe> mine = {}) {
        fixture = std::make_unique<StoreFixture>();
        fixture->repo->published = std::move(published);
        fixture->repo->mine = std::move(mine);
        ASSERT_TRUE(fixture->load());
        auto source = std::make_unique<SwitchedPath>();
        path = source.get();
        net = std::make_unique<NetworkReachability>(std::move(source));
        viewModel = std::make_unique<RecipesViewModel>(
            recipesServices(&mode, fixture->store.get(), net.get()));
        root = harness.scene(R"(
Item {
    width: 1200; height: 800
    property RecipesViewModel recipes
    property alias view: view
    RecipesView { id: view; anchors.fill: parent; viewModel: recipes }
})", {{"recipes", QVariant::fromValue(viewModel.get())}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(1200, 800));
        view = root->property("view").value<QQuickItem*>();
        browser = qobject_cast<RecipeBrowserState*>(view->property("browser").value<QObject*>());
        ASSERT_NE(browser, nullptr);
    }
    void TearDown() override { EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString(); }
    QQuickItem* item(const char* name) { return findItem(view, name); }
    QQuickItem* shown(const char* name) { return shownItem(view, name); }
    int cardCount() { return findItem(view, "recipeGrid")->property("count").toInt(); }

    // The network goes away or comes back.
    void setReachable(bool on) {
        emit path->pathChanged(on);
        ASSERT_TRUE(QmlHarness::waitFor([&] { return net->isReachable() == on; }));
    }
    // A network path the test switches.
    struct SwitchedPath : NetworkPathSource {
        void start() override {}
        void stop() override {}
    };

    ModeHarness harness;
    RecipesModeState mode;
    std::unique_ptr<StoreFixture> fixture;
    SwitchedPath* path = nullptr;
    std::unique_ptr<NetworkReachability> net;
    std::unique_ptr<RecipesViewModel> viewModel;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* view = nullptr;
    RecipeBrowserState* browser = nullptr;
};

TEST_F(RecipesViewTest, SidebarTabsSearchClearAndFiltersDriveTheBrowser) {
    Recipe mono = fujiRecipe(2);
    mono.settings.filmSimulation = "Acros";
    build({fujiRecipe(1), mono, fujiRecipe(3)}, {fujiRecipe(40, {}, "personal")});
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 3; }));

    // Tabs: a click selects; exactly one row has the selected look.
    clickAt(root.get(), centreF(item("tab2")));
    EXPECT_EQ(browser->selectedTab(), RecipeBrowserState::Tab::MyRecipes);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    EXPECT_TRUE(item("newRecipeTile")->isVisible());
    clickAt(root.get(), centreF(item("tab0")));
    EXPECT_EQ(browser->selectedTab(), RecipeBrowserState::Tab::Community);

    // Typing searches; the clear button shows only with text and empties it.
    EXPECT_FALSE(item("clearSearch")->isVisible());
    clickAt(root.get(), centreF(item("searchField")));
    for (char c : std::string("Recipe 3")) QTest::keyClick(root->window(), c);
    EXPECT_EQ(browser->searchText(), "Recipe 3");
    EXPECT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    ASSERT_TRUE(item("clearSearch")->isVisible());
    clickAt(root.get(), centreF(item("clearSearch")));
    EXPECT_EQ(browser->searchText(), "");
    EXPECT_FALSE(item("clearSearch")->isVisible());

    // Filters open; the switch and the sort write the browser.
    EXPECT_FALSE(item("filtersPanel")->isVisible());
    clickAt(root.get(), centreF(item("filtersButton")));
    ASSERT_TRUE(item("filtersPanel")->isVisible());
    QTest::qWait(250);
    clickAt(root.get(), centreF(item("bwToggle")));
    EXPECT_TRUE(browser->bwOnly());
    EXPECT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    // Switching tabs keeps the filter and the open panel.
    clickAt(root.get(), centreF(item("tab1")));
    EXPECT_TRUE(browser->bwOnly());
    EXPECT_TRUE(item("filtersPanel")->isVisible());
}

TEST_F(RecipesViewTest, CardHoverRevealsCompareAndOfflineDisablesTheNewRecipeTile) {
    build({fujiRecipe(1)}, {fujiRecipe(40, {}, "personal")});
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    QQuickItem* toggle = item("compareToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->opacity(), 0.0);
    hoverAt(root.get(), centreF(item("cardArea")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return toggle->opacity() == 1.0; }));
    clickAt(root.get(), centreF(toggle));
    EXPECT_EQ(browser->compareStore()->count(), 1);
    // The tray came with the first recipe in the basket.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("compareTray")->opacity() == 1.0; }));
    hoverAt(root.get(), QPointF(5, 5));
    QTest::qWait(250);
    EXPECT_EQ(toggle->opacity(), 1.0) << "a recipe in the basket keeps its toggle";

    // Offline: the New Recipe tile fades and does nothing.
    clickAt(root.get(), centreF(item("tab2")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("newRecipeTile") && item("newRecipeTile")->isVisible(); }));
    setReachable(false);
    EXPECT_DOUBLE_EQ(item("newRecipeTile")->opacity(), 0.45);
    clickAt(root.get(), centreF(item("newRecipeTile")));
    EXPECT_FALSE(mode.hasEditorSession());
    // The own recipe's menu opens, its entries disabled.
    setReachable(true);
    clickAt(root.get(), centreF(item("newRecipeTile")));
    EXPECT_EQ(mode.editorSessionID(), "new");
}

TEST_F(RecipesViewTest, NewRecipeOpensTheEditorSheetPreparingUntilTheDraftExistsAndCancelClosesIt) {
    build({}, {});
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.path() + "/s.ini", QSettings::IniFormat);
    auto* host = qobject_cast<RecipeEditorHost*>(view->property("editorHost").value<QObject*>());
    ASSERT_NE(host, nullptr);
    host->setSettings(&settings);
    auto held = std::make_shared<QPromise<Uuid>>();
    fixture->repo->heldDraft = held;
    auto sheet = [&] { return item("recipeEditorSheet"); };

    clickAt(root.get(), centreF(item("tab2")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("newRecipeTile") && item("newRecipeTile")->isVisible(); }));
    clickAt(root.get(), centreF(item("newRecipeTile")));
    EXPECT_EQ(mode.editorSessionID(), "new");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return sheet() != nullptr; }));
    harness.render(root.get(), QSize(1200, 800));
    EXPECT_EQ(fixture->repo->drafts, 1);
    ASSERT_NE(findItem(sheet(), "preparing"), nullptr);
    EXPECT_TRUE(findItem(sheet(), "preparing")->isVisible());
    EXPECT_FALSE(findItem(sheet(), "columns")->isVisible());

    // The draft arrives: the form replaces "Preparing…".
    const Uuid draft = Uuid::random();
    held->addResult(draft);
    held->finish();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return findItem(sheet(), "columns")->isVisible(); }));
    EXPECT_FALSE(findItem(sheet(), "preparing")->isVisible());

    // The photo picker stands above the sheet and takes Escape; the sheet stays.
    clickAt(root.get(), centreF(findItem(sheet(), "addPhotos")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("photoPickerSheet") != nullptr; }));
    ASSERT_NE(host->picker(), nullptr);
    EXPECT_EQ(host->picker()->title(), "Add photos from Library");
    harness.render(root.get(), QSize(1200, 800));
    press(root.get(), Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("photoPickerSheet") == nullptr; }));
    EXPECT_NE(sheet(), nullptr);
    EXPECT_TRUE(mode.hasEditorSession());
    EXPECT_TRUE(fixture->repo->deleted.empty());

    // Cancel closes the sheet, ends the session and discards the draft.
    clickAt(root.get(), centreF(findItem(sheet(), "cancelButton")));
    EXPECT_FALSE(mode.hasEditorSession());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return sheet() == nullptr && host->editor() == nullptr; }));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return fixture->repo->deleted.size() == 1; }));
    EXPECT_EQ(fixture->repo->deleted[0], draft);

    // A second New Recipe is a new sheet over a new draft; Escape cancels it.
    fixture->repo->heldDraft.reset();
    clickAt(root.get(), centreF(item("newRecipeTile")));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return sheet() != nullptr && findItem(sheet(), "columns")->isVisible(); }));
    EXPECT_EQ(fixture->repo->drafts, 2);
    harness.render(root.get(), QSize(1200, 800));
    press(root.get(), Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(mode.hasEditorSession());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return fixture->repo->deleted.size() == 2; }));
}

TEST_F(RecipesViewTest, TheCardMenuIsInertOfflineAndItsEditRecipeOpensTheEditorOnline) {
    const Recipe own = fujiRecipe(40, "Own one", "personal");
    build({}, {own});
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.path() + "/s.ini", QSettings::IniFormat);
    qobject_cast<RecipeEditorHost*>(view->property("editorHost").value<QObject*>())->setSettings(&settings);
    browser->setSelectedTab(RecipeBrowserState::Tab::MyRecipes);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1 && shown("optionsMenuButton") != nullptr; }));
    QQuickItem* overlay = root->window()->contentItem();
    auto menuItem = [&](const char* name) { return shownItem(overlay, name); };
    auto openMenu = [&] {
        hoverAt(root.get(), centreF(shown("cardArea")));
        clickAt(root.get(), centreF(shown("optionsMenuButton")));
        return QmlHarness::waitFor([&] { return menuItem("editItem") && menuItem("deleteItem"); });
    };

    // Offline: both entries are there but disabled, and a click does nothing.
    setReachable(false);
    ASSERT_TRUE(openMenu());
    EXPECT_FALSE(menuItem("editItem")->isEnabled());
    EXPECT_FALSE(menuItem("deleteItem")->isEnabled());
    QTest::qWait(250); // the menu's opening transition
    clickAt(root.get(), centreF(menuItem("editItem")));
    clickAt(root.get(), centreF(menuItem("deleteItem")));
    EXPECT_FALSE(mode.hasEditorSession());
    EXPECT_FALSE(browser->hasRecipeToDelete());
    press(root.get(), Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return menuItem("editItem") == nullptr; }));

    // Online: "Edit Recipe…" opens the editor on the recipe.
    setReachable(true);
    ASSERT_TRUE(openMenu());
    EXPECT_TRUE(menuItem("editItem")->isEnabled());
    EXPECT_EQ(menuItem("editItem")->property("text").toString(), QString::fromUtf8("Edit Recipe\u2026"));
    QTest::qWait(250);
    clickAt(root.get(), centreF(menuItem("editItem")));
    EXPECT_EQ(mode.editorSessionID(), uuidText(own.id));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("recipeEditorSheet") != nullptr; }));
    auto* host = qobject_cast<RecipeEditorHost*>(view->property("editorHost").value<QObject*>());
    ASSERT_NE(host->editor(), nullptr);
    EXPECT_EQ(host->editor()->title(), "Edit Recipe");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return host->editor()->name() == "Own one"; }));
}

TEST_F(RecipesViewTest, EmptyStatesFollowTheWorkspace) {
    build({fujiRecipe(1)});
    QQuickItem* empty = item("emptyState");
    browser->setSearchText("nothing like it");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(findItem(empty, "emptyTitle")->property("text").toString(), "No recipes here");
    EXPECT_FALSE(findItem(empty, "emptySubtitle")->isVisible());
    mode.setBrowsingScope(BrowsingScopeValue(RecipeBrowsingScope::brand(CameraBrand::ricoh)));
    ASSERT_TRUE(QmlHarness::waitFor([&] {
        return findItem(empty, "emptyTitle")->property("text").toString() == "No recipes here for this camera profile";
    }));
    EXPECT_TRUE(findItem(empty, "emptySubtitle")->isVisible());
    // My Recipes never shows it: the New Recipe tile stands alone.
    browser->setSelectedTab(RecipeBrowserState::Tab::MyRecipes);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !empty->isVisible(); }));
}

TEST_F(RecipesViewTest, DeleteAsksEscapeCancelsReturnDeletes) {
    const Recipe own = fujiRecipe(40, {}, "personal");
    build({}, {own});
    browser->setSelectedTab(RecipeBrowserState::Tab::MyRecipes);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    browser->askDelete(uuidText(own.id));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("deleteConfirmation") != nullptr; }));
    QQuickItem* alert = item("deleteConfirmation");
    EXPECT_EQ(alert->property("message").toString(), QString("Delete \u201CRecipe 40\u201D? This cannot be undone."));
    // "Delete" is the rightmost button and holds the focus.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("alertButton0")->hasActiveFocus(); }));
    EXPECT_EQ(alert->property("focusedIndex").toInt(), 0);
    EXPECT_GT(item("alertButton0")->mapToScene({0, 0}).x(), item("alertButton1")->mapToScene({0, 0}).x());

    // Escape cancels and deletes nothing.
    press(root.get(), Qt::Key_Escape);
    EXPECT_FALSE(browser->hasRecipeToDelete());
    EXPECT_EQ(fixture->store->customRecipes().size(), 1u);

    // Asked again: Return deletes, also with the focus moved to "Cancel",
    // and the delete reaches the backend.
    browser->askDelete(uuidText(own.id));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("alertButton1") != nullptr && item("alertButton0")->hasActiveFocus(); }));
    press(root.get(), Qt::Key_Tab);
    EXPECT_TRUE(item("alertButton1")->hasActiveFocus());
    press(root.get(), Qt::Key_Return);
    EXPECT_FALSE(browser->hasRecipeToDelete());
    EXPECT_TRUE(fixture->store->customRecipes().empty());
    QTest::qWait(20);
    EXPECT_EQ(fixture->repo->deleted, (std::vector<Uuid>{own.id}));
}

// ---- Detail page ----

TEST_F(RecipesViewTest, DetailArrowKeysStepOnlyWithoutModifiersFocusOrCover) {
    const Recipe three = fujiRecipe(1, {}, "personal");
    build({fujiRecipe(2)}, {three});
    fixture->photos->lists[three.id] = ScriptedPhotos::named(three.id, {"a.jpg", "b.jpg", "c.jpg"});
    mode.pushRecipe(RecipeValue(three));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return item("recipeDetail") != nullptr; }));
    // The page has slid in.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !item("recipesStack")->property("busy").toBool(); }));
    QQuickItem* detail = item("recipeDetail");
    QObject* model = detail->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return model->property("photoCount").toInt() == 3 && model->property("loaded").toBool(); }));
    EXPECT_TRUE(findItem(detail, "thumbnails")->isVisible());
    auto selected = [&] { return model->property("selected").toInt(); };

    press(root.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), 1);
    press(root.get(), Qt::Key_Right, Qt::ShiftModifier);
    press(root.get(), Qt::Key_Right, Qt::ControlModifier);
    press(root.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(selected(), 1) << "a modifier passes the key on";
    press(root.get(), Qt::Key_Right);
    press(root.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), 2) << "no step past the last photo";
    press(root.get(), Qt::Key_Left);
    EXPECT_EQ(selected(), 1);

    // A thumbnail click selects; the hover arrows step.
    clickAt(root.get(), centreF(findItem(detail, "thumbnail0")));
    EXPECT_EQ(selected(), 0);
    QQuickItem* zones = findItem(detail, "hoverZones");
    const QPointF rightZone = zones->mapToScene(QPointF(zones->width() * 0.9, zones->height() / 2));
    hoverAt(root.get(), rightZone - QPointF(1, 0));
    hoverAt(root.get(), rightZone);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return findItem(detail, "nextArrow")->isVisible(); }));
    EXPECT_FALSE(findItem(detail, "previousArrow")->isVisible()) << "nothing before the first photo";
    // The pointer goes onto the arrow and clicks it: the next photo.
    QQuickItem* next = findItem(detail, "nextArrow");
    hoverAt(root.get(), centreF(next));
    QTest::qWait(50);
    ASSERT_TRUE(next->isVisible()) << "the arrow stays while the pointer is on it";
    clickAt(root.get(), centreF(next));
    EXPECT_EQ(selected(), 1);

    // Under the delete confirmation (an alert over the page) the keys pass on.
    browser->askDelete(uuidText(three.id));
    press(root.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), 1);
    browser->cancelDelete();
    press(root.get(), Qt::Key_Right);
    EXPECT_EQ(selected(), 2);

    // The back action leaves the page; the keys no longer reach it.
    mode.back();
    EXPECT_TRUE(QmlHarness::waitFor([&] { return item("recipeDetail") == nullptr; }));
}

TEST_F(RecipesViewTest, TextFieldFocusKeepsTheArrowKeys) {
    build({fujiRecipe(1)});
    fixture->photos->lists[fujiRecipe(1).id] = ScriptedPhotos::named(fujiRecipe(1).id, {"a.jpg", "b.jpg"});
    // A detail page over a page with a focused search field: the field keeps the keys.
    auto overlay = harness.scene(R"(
Item {
    width: 1200; height: 800
    property RecipeDetailModel detailModel
    property alias detail: detail
    property alias field: field
    RecipeDetailView { id: detail; anchors.fill: parent; model: detailModel }
    TextInput { id: field; width: 200; height: 20; text: "abc"; focus: true }
})", {{"detailModel", QVariant::fromValue(detailOf(fujiRecipe(1), *fixture->store))}});
    ASSERT_NE(overlay, nullptr);
    harness.render(overlay.get(), QSize(1200, 800));
    auto* detail = overlay->property("detail").value<QQuickItem*>();
    auto* field = overlay->property("field").value<QQuickItem*>();
    QObject* model = detail->property("model").value<QObject*>();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return model->property("photoCount").toInt() == 2; }));
    field->forceActiveFocus();
    field->setProperty("cursorPosition", 0);
    press(overlay.get(), Qt::Key_Right);
    EXPECT_EQ(model->property("selected").toInt(), 0);
    EXPECT_EQ(field->property("cursorPosition").toInt(), 1) << "the caret moved instead";
}

TEST(RecipeDetailSimilarSwitch, SurvivesARestart) {
    QSettings().remove("recipeDetailShowSimilar");
    StoreFixture fixture;
    fixture.repo->published = {fujiRecipe(1)};
    ASSERT_TRUE(fixture.load());
    for (bool expected : {true, false}) {
        ModeHarness harness;
        auto root = harness.detailPage(fujiRecipe(1), *fixture.store, QSize(1200, 800));
        ASSERT_NE(root, nullptr);
        auto* detail = root->property("detail").value<QQuickItem*>();
        QObject* model = detail->property("model").value<QObject*>();
        EXPECT_EQ(model->property("showSimilar").toBool(), !expected);
        QQuickItem* button = findItem(detail, "showSimilarButton");
        if (expected) {
            ASSERT_TRUE(button->isVisible());
            clickAt(root.get(), centreF(button));
        } else {
            ASSERT_TRUE(QmlHarness::waitFor([&] { return findItem(detail, "similarHeader") != nullptr; }));
            clickAt(root.get(), centreF(findItem(detail, "similarHeader")));
        }
        EXPECT_EQ(model->property("showSimilar").toBool(), expected);
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
    QSettings().remove("recipeDetailShowSimilar");
}

// Scrolled to its end, the settings column shows its last line whole:
// above the fade that lies over the column's foot, not under it.
TEST(RecipeDetailSettingsPanel, TheLastLineScrollsClearOfTheFade) {
    StoreFixture fixture;
    fixture.repo->published = {fujiRecipe(1)};
    ASSERT_TRUE(fixture.load());
    ModeHarness harness;
    auto root = harness.detailPage(fujiRecipe(1), *fixture.store, QSize(1200, 460));
    ASSERT_NE(root, nullptr);
    auto* detail = root->property("detail").value<QQuickItem*>();
    QQuickItem* scroll = findItem(detail, "settingsScroll");
    QQuickItem* last = findItem(detail, "compatibility");
    QQuickItem* fade = findItem(detail, "settingsFade");
    ASSERT_TRUE(scroll && last && fade);
    const double overflow = scroll->property("contentHeight").toDouble() - scroll->height();
    ASSERT_GT(overflow, 0) << "the column does not scroll at this height";
    scroll->setProperty("contentY", overflow);
    harness.render(root.get(), QSize(1200, 460));
    const double lastBottom = last->mapToScene(QPointF(0, last->height())).y();
    const double fadeTop = fade->mapToScene(QPointF(0, 0)).y();
    EXPECT_LE(lastBottom, fadeTop) << "the last line ends " << lastBottom - fadeTop << " points under the fade's top";
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// A search removes recipes from the grid's model; the grid keeps the removed
// cards for later, and none of their buttons may still be announced: only
// the found recipe's, inside its card; every card's again once cleared.
TEST_F(RecipesViewTest, AScreenReaderHearsOnlyTheCardsOnShow) {
    build({fujiRecipe(1), fujiRecipe(2), fujiRecipe(3), fujiRecipe(4), fujiRecipe(5)});
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 5; }));
    auto favourites = [&] {
        std::vector<std::string> out;
        for (const auto& said : accessibleShowing(findItem(view, "recipeGrid")))
            if (said.first.endsWith(" to favourites")) out.push_back(said.first.toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> all;
    for (int i = 1; i <= 5; ++i) all.push_back("Add Recipe " + std::to_string(i) + " to favourites");
    EXPECT_EQ(favourites(), all);
    browser->setSearchText("Recipe 3");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 1; }));
    (void)root->window()->grabWindow();
    EXPECT_EQ(favourites(), std::vector<std::string>{"Add Recipe 3 to favourites"});
    QQuickItem* card = shown("cardArea");
    ASSERT_NE(card, nullptr);
    const QRect inside = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()))
                             .toAlignedRect()
                             .translated(root->window()->mapToGlobal(QPoint(0, 0)))
                             .adjusted(-2, -2, 2, 2);
    for (const auto& [name, rect] : accessibleShowing(findItem(view, "recipeGrid")))
        EXPECT_TRUE(inside.contains(rect)) << name.toStdString();
    browser->setSearchText("");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return cardCount() == 5; }));
    (void)root->window()->grabWindow();
    EXPECT_EQ(favourites(), all);
}

// An author's page lists recipes the store's lists do not hold (published by
// someone the catalogue has not loaded yet): one chosen there opens its
// detail all the same, from the page's copy, with no edit or compare on the
// author's cards.
TEST_F(RecipesViewTest, ARecipeOnAnAuthorsPageOpensThoughTheStoreDoesNotListIt) {
    build({fujiRecipe(1), fujiRecipe(2)});
    Recipe stranger = fujiRecipe(90, "Harbour Fog");
    stranger.author = "Bea";
    stranger.authorUserID = *Uuid::parse("00000000-0000-4000-8000-0000000000b0");
    fixture->repo->byAuthor = {stranger};
    mode.pushAuthor("00000000-0000-4000-8000-0000000000b0");
    const QString cardName = "recipeCard_" + uuidText(stranger.id);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QmlHarness::waitFor([&] {
        QQuickItem* page = shown("authorProfile");
        card = page ? shownItem(page, cardName.toUtf8().constData()) : nullptr;
        // The stack takes no clicks while the page slides in.
        return card && card->width() > 0 && !item("recipesStack")->property("busy").toBool();
    })) << "no card on the author's page";
    EXPECT_FALSE(findItem(card, "compareToggle")->isVisible());
    EXPECT_FALSE(findItem(card, "optionsMenuButton")->isVisible());
    EXPECT_FALSE(findItem(card, "authorButton")->isVisible()) << "the browser gives the author's page no author action";
    (void)root->window()->grabWindow();
    clickAt(root.get(), centreF(card));
    ASSERT_EQ(mode.navDepth(), 2);
    ASSERT_NE(mode.navPath()[1].recipeValue(), nullptr);
    EXPECT_EQ(mode.navPath()[1].recipeValue()->id, stranger.id);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown("recipeDetail") != nullptr; }));
    const QVariant shownRecipe = shown("recipeDetail")->property("recipe");
    EXPECT_EQ(shownRecipe.value<RecipeValue>().name(), "Harbour Fog");
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

// ---- Cross-fading photos ----

// A one-colour JPEG where the test cache keeps an address's bytes: the
// address then loads from disk, nothing is downloaded.
QUrl pictureOnDisk(TestPhotoCache& photos, const QString& name, QColor colour) {
    const QUrl url("http://127.0.0.1:9/storage/v1/object/public/recipe-photos/" + name);
    QImage image(64, 96, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(photos.cache->diskFile(url).string()), "JPEG", 95));
    return url;
}

// A new picture fades in over what was drawn (the placeholder first, then
// the previous picture), and is drawn alone once the fade ends; after a cut
// (a reused cell given another recipe) nothing of the old picture lies over
// the next one.
TEST(RecipePhotoView, ANewPictureCrossFadesAndACutForgetsTheOldOne) {
    ModeHarness harness;
    const QUrl red = pictureOnDisk(harness.photos, "a/red.jpg", QColor(220, 30, 30));
    const QUrl blue = pictureOnDisk(harness.photos, "a/blue.jpg", QColor(30, 60, 220));
    const QUrl green = pictureOnDisk(harness.photos, "b/green.jpg", QColor(30, 200, 60));
    auto root = harness.scene(R"(
Rectangle {
    width: 200; height: 300; color: "#191919"
    property alias photo: photo
    RecipePhotoView { id: photo; anchors.fill: parent; fades: true; showsPlaceholder: true; pixelSize: Qt.size(64, 96) }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(200, 300));
    auto* photo = root->property("photo").value<QQuickItem*>();
    auto fading = [&] { return photo->property("isFading").toBool(); };
    auto fadingFrom = [&] { return findItem(photo, "fadingFrom")->property("url").toUrl(); };
    auto centre = [&] { return probe(root.get(), QPointF(15, 15)); }; // clear of the placeholder icon

    photo->setProperty("url", red);
    EXPECT_TRUE(fading()) << "the first picture fades in from the placeholder";
    EXPECT_TRUE(fadingFrom().isEmpty());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return photo->property("hasImage").toBool() && !fading(); }));
    EXPECT_TRUE(near(centre(), QColor(220, 30, 30), 16)) << describe(centre());

    photo->setProperty("url", blue);
    EXPECT_TRUE(fading());
    EXPECT_EQ(fadingFrom(), red) << "the old picture lies over the new one";
    ASSERT_TRUE(QmlHarness::waitFor([&] { return photo->property("hasImage").toBool() && !fading(); }));
    EXPECT_TRUE(near(centre(), QColor(30, 60, 220), 16)) << describe(centre());

    QMetaObject::invokeMethod(photo, "cut");
    photo->setProperty("url", green);
    EXPECT_TRUE(fadingFrom().isEmpty()) << "a cut keeps nothing of the old picture";
    ASSERT_TRUE(QmlHarness::waitFor([&] { return photo->property("hasImage").toBool() && !fading(); }));
    EXPECT_TRUE(near(centre(), QColor(30, 200, 60), 16)) << describe(centre());

    // No picture any more: the last one fades out to the placeholder.
    photo->setProperty("url", QUrl());
    EXPECT_EQ(fadingFrom(), green);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !fading(); }));
    EXPECT_TRUE(near(centre(), QColor("#232323"), 16)) << describe(centre());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// ---- Comparison row ----

TEST(RecipeComparisonRow, BarCountLineAndDifferences) {
    ModeHarness harness;
    auto root = harness.scene(R"(
Rectangle {
    width: 400; height: 300; color: "#232323"
    property alias row: row
    property int taps: 0
    property var entry: ({ name: "Low", similarity: 0.4999, percentText: "49%", barIsAccent: false,
                           differenceCount: 0, countText: "No differences", differences: [],
                           expandLabel: "Expand differences for Low", collapseLabel: "Collapse differences for Low",
                           openLabel: "Open Low" })
    RecipeComparisonRow { id: row; x: 10; y: 10; comparison: parent.entry; rightColumnWidth: 186; onTapped: parent.taps++ }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(400, 300));
    auto* row = root->property("row").value<QQuickItem*>();
    QQuickItem* fill = findItem(row, "similarityFill");
    QQuickItem* track = findItem(row, "similarityTrack");
    EXPECT_NEAR(fill->width(), 186 * 0.4999, 0.01);
    EXPECT_TRUE(near(probe(root.get(), fill->mapToScene(QPointF(10, 0.5))), QColor("#484848")));
    EXPECT_TRUE(near(probe(root.get(), track->mapToScene(QPointF(180, 0.5))), QColor("#2F2F2F")));
    // No differences: the count line does nothing and no list shows.
    clickAt(root.get(), centreF(findItem(row, "countLine")));
    EXPECT_EQ(root->property("taps").toInt(), 0);
    EXPECT_FALSE(findItem(row, "differences")->isVisible());

    // At 0.5 the bar is the accent; with a difference the line toggles and, expanded, lists it.
    QVariantMap entry = root->property("entry").toMap();
    entry["similarity"] = 0.5;
    entry["barIsAccent"] = true;
    entry["differenceCount"] = 1;
    entry["countText"] = "1 difference";
    entry["differences"] = QVariantList{QVariantMap{{"label", "Grain Effect"}, {"leftValue", "Off"}, {"rightValue", "Strong"}}};
    root->setProperty("entry", entry);
    QTest::qWait(20);
    EXPECT_TRUE(near(probe(root.get(), fill->mapToScene(QPointF(10, 0.5))), QColor("#FF9F00")));
    clickAt(root.get(), centreF(findItem(row, "countLine")));
    EXPECT_EQ(root->property("taps").toInt(), 1);
    row->setProperty("isExpanded", true);
    QTest::qWait(20);
    EXPECT_TRUE(findItem(row, "differences")->isVisible());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
