// The recipe editor sheet in a QML engine (any QML warning fails), over a
// repository whose answers the test gives: "Preparing…" until the draft
// exists, a stepper at its bound dimmed and inert, the card preview, the
// chip menus picked by pointer and keys, the name check's indicator, and
// Return and Escape reaching only the topmost overlay.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPromise>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>

#include "backend/services/FutureSupport.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorModel.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// Answers nothing by itself except the calls the sheet makes; the draft
// arrives when the test resolves it.
struct HeldRepository : RecipeRepository {
    std::shared_ptr<QPromise<Uuid>> draft = std::make_shared<QPromise<Uuid>>();
    int drafts = 0, deletions = 0, upserts = 0, orderWrites = 0;
    std::vector<std::string> files; // the stored photos of any recipe

    template <typename T>
    static QFuture<T> refused() {
        return failedFuture<T>(std::runtime_error("offline"));
    }
    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override { return refused<std::vector<Recipe>>(); }
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid) override { return refused<std::optional<Recipe>>(); }
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid) override { return refused<std::vector<Recipe>>(); }
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override { return refused<std::set<Uuid>>(); }
    QFuture<void> addFavorite(Uuid) override { return refused<void>(); }
    QFuture<void> removeFavorite(Uuid) override { return refused<void>(); }
    QFuture<std::vector<Recipe>> fetchMyRecipes() override { return refused<std::vector<Recipe>>(); }
    QFuture<void> upsertCustomRecipe(Recipe) override {
        ++upserts;
        return refused<void>();
    }
    QFuture<void> deleteRecipe(Uuid, std::optional<std::string>) override {
        ++deletions;
        return readyFuture();
    }
    QFuture<Uuid> createDraft(CameraBrand) override {
        ++drafts;
        draft->start();
        return draft->future();
    }
    // The name check's answer: free unless the test says who has the name.
    std::optional<std::string> takenBy;
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        RecipeNameAvailability answer;
        if (takenBy) {
            answer.available = false;
            answer.conflictAuthor = *takenBy;
        }
        return readyFuture(answer);
    }
    QFuture<std::vector<std::string>> listPhotoFiles(Uuid) override { return readyFuture(files); }
    QFuture<void> uploadPhoto(Uuid, std::string, QByteArray) override { return refused<void>(); }
    QFuture<void> removePhotoFile(Uuid, std::string) override { return refused<void>(); }
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid) override { return readyFuture(std::vector<RecipePhotoRow>{}); }
    QFuture<void> insertPhotoRow(Uuid, std::string, std::int64_t, RecipePhotoGear) override { return refused<void>(); }
    QFuture<void> deletePhotoRow(Uuid, std::string) override { return refused<void>(); }
    QFuture<void> setPhotoOrder(Uuid, std::vector<std::string>) override {
        ++orderWrites;
        return readyFuture();
    }
};

struct NoPause : EditorPause {
    void start(int, std::function<void()> fire) override { fire(); }
    void stop() override {}
};

struct Sheet {
    QTemporaryDir dir;
    std::shared_ptr<HeldRepository> repo = std::make_shared<HeldRepository>();
    std::unique_ptr<RecipeStore> store;
    std::unique_ptr<RecipeEditorBackground> background;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<RecipeEditorModel> editor;
    // The card preview draws its cover through the views' photo cache.
    std::unique_ptr<RecipePhotoCache> photoCache;
    UiHarness harness;
    std::unique_ptr<QQuickItem> root;

    // `lastBrand`: the brand a new recipe starts with ("ricoh"; empty: Fujifilm).
    explicit Sheet(RecipeEditorModel::Session session = {}, std::vector<std::string> files = {},
                   const QString& lastBrand = {}) {
        repo->files = std::move(files);
        test::setUpRecipesModules(harness.engine());
        RecipeStore::Options o;
        o.folder = dir.path().toStdString();
        store = std::make_unique<RecipeStore>(repo, o);
        background = std::make_unique<RecipeEditorBackground>(*store);
        settings = std::make_unique<QSettings>(dir.path() + "/s.ini", QSettings::IniFormat);
        if (!lastBrand.isEmpty()) settings->setValue(RecipeEditorModel::kLastBrandKey, lastBrand);
        RecipePhotoCache::Options cacheOptions;
        cacheOptions.baseURL = QUrl::fromLocalFile(dir.path()).toString();
        cacheOptions.cacheDir = (dir.path() + "/cache").toStdString();
        cacheOptions.followMemoryPressure = false;
        photoCache = std::make_unique<RecipePhotoCache>(cacheOptions);
        setViewPhotoCache(photoCache.get());
        RecipeEditorModel::Options mo;
        mo.store = store.get();
        mo.background = background.get();
        mo.settings = settings.get();
        mo.backendBaseURL = QUrl::fromLocalFile(dir.path()).toString(); // photos are files under it
        mo.pause = std::make_unique<NoPause>();
        editor = std::make_unique<RecipeEditorModel>(std::move(session), std::move(mo));
        auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Recipes
Rectangle {
    width: 1000; height: 760; color: "black"
    required property RecipeEditorModel theEditor
    property alias sheet: sheet
    property int finished: 0
    RecipeEditorSheet { id: sheet; editor: theEditor; onFinished: parent.finished++ }
})",
                                             {{"theEditor", QVariant::fromValue<QObject*>(editor.get())}});
        root.reset(qobject_cast<QQuickItem*>(object.release()));
    }
    ~Sheet() {
        root.reset();
        setViewPhotoCache(nullptr);
    }
    QImage render() { return harness.render(root.get(), QSize(1000, 760)); }
    // Stores a photo where the sheet reads it, full size and resized.
    void storePhoto(const Uuid& recipe, const QString& name, QColor colour = Qt::darkGray) {
        for (const char* kind : {"object", "render/image"}) {
            const QString folder = dir.path() + "/storage/v1/" + kind + "/public/recipe-photos/" +
                                   QString::fromStdString(recipe.toLowerString());
            QDir().mkpath(folder);
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(colour);
            image.save(folder + "/" + name, "JPG");
        }
    }
    // The draft the sheet asked for arrives.
    bool draftArrives() {
        render();
        repo->draft->addResult(Uuid::random());
        repo->draft->finish();
        return QmlHarness::waitFor([&] { return !editor->isBootstrapping(); });
    }
    QQuickItem* find(const char* name) { return findItem(root.get(), name); }
    // Popovers stand in the window's overlay, not under the sheet.
    QQuickItem* findInWindow(const QString& name) { return findItem(root->window()->contentItem(), name.toUtf8().constData()); }
    void key(Qt::Key k) { QTest::keyClick(root->window(), k); }
    void click(QQuickItem* item) { QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item)); }
    void click(QPoint at) { QTest::mouseClick(root->window(), Qt::LeftButton, {}, at); }
};

TEST(RecipeEditorSheet, PreparesUntilTheDraftExistsThenShowsTheForm) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr) << s.harness.warnings().join("\n").toStdString();
    s.render();
    EXPECT_EQ(s.repo->drafts, 1);
    EXPECT_TRUE(s.find("preparing")->isVisible());
    EXPECT_FALSE(s.find("columns")->isVisible());

    ASSERT_TRUE(s.draftArrives());
    s.render();
    EXPECT_FALSE(s.find("preparing")->isVisible());
    EXPECT_TRUE(s.find("columns")->isVisible());
    EXPECT_EQ(s.find("previewName")->property("text").toString(), "Untitled");
    // The compatibility sentence of the chosen brand's settings, behind the sensor icon.
    auto* compatibility = s.find("compatibility");
    ASSERT_NE(compatibility, nullptr);
    EXPECT_FALSE(s.editor->compatibilityText().isEmpty());
    EXPECT_EQ(compatibility->property("label").toString(), s.editor->compatibilityText());
    EXPECT_TRUE(compatibility->isVisible());
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

TEST(RecipeEditorSheet, AStepperAtItsBoundIsDimmedAndInert) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.render();
    // WB Shift R at the top of its range: plus is dimmed and does nothing.
    s.editor->editFields([](RecipeEditorForm& f) { f.fujifilm.wbShiftR = 9; });
    s.render();
    auto* stepper = s.find("stepper_wbShiftR");
    ASSERT_NE(stepper, nullptr);
    ASSERT_TRUE(stepper->isVisible());
    auto* minus = findItem(stepper, "decrease");
    auto* plus = findItem(stepper, "increase");
    ASSERT_TRUE(minus && plus);
    auto* plusMark = plus->childItems().value(0);
    ASSERT_NE(plusMark, nullptr);
    EXPECT_LT(plusMark->opacity(), 0.5);
    QTest::mouseClick(s.root->window(), Qt::LeftButton, {}, centreOf(plus));
    EXPECT_EQ(s.editor->form().fujifilm.wbShiftR, 9);
    QTest::mouseClick(s.root->window(), Qt::LeftButton, {}, centreOf(minus));
    EXPECT_EQ(s.editor->form().fujifilm.wbShiftR, 8);
    s.render(); // the rows are built again for the new value
    auto* again = findItem(s.find("stepper_wbShiftR"), "increase");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->childItems().value(0)->opacity(), 1);
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// How many times the row of pixels along `item`'s top edge (clear of its
// corners) changes between the outline and what lies behind it.
int outlineBreaks(const QImage& frame, QQuickItem* item, QColor outline) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int breaks = 0;
    bool wasOutline = true;
    for (double x = r.left() + 3; x < r.right() - 3; x += 1) {
        const QColor c = pixelAt(frame, item->window(), QPointF(x, r.top() + 0.5));
        const bool isOutline = std::abs(c.red() - outline.red()) <= 8 && std::abs(c.green() - outline.green()) <= 8;
        if (isOutline != wasOutline) ++breaks;
        wasOutline = isOutline;
    }
    return breaks;
}

// Saturation starts as "ADD" in a dashed outline; pressed, the value is set
// and a minus in a whole outline clears it again.
TEST(RecipeEditorSheet, AnOptionalValueIsAddedInADashedFaceAndClearedInAnOutlinedOne) {
    ensureGuiApplication();
    Sheet s({}, {}, "ricoh");
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.render();
    QQuickItem* button = s.find("optional_saturation");
    ASSERT_NE(button, nullptr);
    const QColor outline(0x2F, 0x2F, 0x2F);

    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Add value");
    EXPECT_TRUE(findItem(button, "addText")->isVisible());
    EXPECT_EQ(findItem(button, "addText")->property("text").toString(), "ADD");
    EXPECT_FALSE(findItem(button, "clearMark")->isVisible());
    EXPECT_GE(outlineBreaks(s.render(), button, outline), 4) << "the ADD outline is not dashed";

    s.click(button);
    s.render();
    ASSERT_TRUE(s.editor->form().ricoh.saturationEnabled);
    button = s.find("optional_saturation"); // the rows are built again
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Clear value");
    EXPECT_EQ(button->width(), 18);
    EXPECT_EQ(button->height(), 18);
    EXPECT_TRUE(findItem(button, "clearMark")->isVisible());
    EXPECT_EQ(findItem(button, "clearMark")->property("name").toString(), "minus");
    EXPECT_FALSE(findItem(button, "addText")->isVisible());
    EXPECT_TRUE(s.find("stepper_saturation")->isVisible());
    EXPECT_EQ(outlineBreaks(s.render(), button, outline), 0) << "the clear button's outline is not whole";

    s.editor->stepField("saturation", 1);
    s.render();
    s.click(s.find("optional_saturation"));
    EXPECT_FALSE(s.editor->form().ricoh.saturationEnabled);
    EXPECT_EQ(s.editor->form().ricoh.saturation, 0);
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

TEST(RecipeEditorSheet, ReturnAndEscapeReachOnlyTheTopmostOverlay) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.editor->setName("Evening");
    s.render();

    // The brand question is up: Escape answers it, the sheet stays.
    s.editor->requestBrand(CameraBrand::ricoh);
    s.render();
    ASSERT_NE(s.find("brandSwitchAlert"), nullptr);
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.editor->pendingSwitchBrand());
    EXPECT_EQ(s.root->property("finished").toInt(), 0);
    EXPECT_EQ(s.repo->deletions, 0);
    EXPECT_EQ(s.editor->selectedBrandText(), "fujifilm");

    // The picker above the sheet takes the keys: the sheet does nothing.
    s.root->property("sheet").value<QQuickItem*>()->setProperty("coveredByPicker", true);
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.root->property("finished").toInt(), 0);
    s.root->property("sheet").value<QQuickItem*>()->setProperty("coveredByPicker", false);

    // Return with no overlay saves (refused here: the sheet stays with the message).
    s.render();
    s.key(Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !s.editor->isSaving(); }));
    EXPECT_EQ(s.repo->upserts, 1);
    s.render();
    EXPECT_TRUE(s.find("errorLine")->isVisible());
    EXPECT_TRUE(s.editor->errorMessage().startsWith("Save failed: "));

    // Escape with no overlay cancels: the draft is discarded and the sheet goes.
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.root->property("finished").toInt(), 1);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return s.repo->deletions == 1; }));
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// A stored recipe with the photos a, b and c, open for editing.
Recipe storedRecipe() {
    Recipe recipe;
    recipe.id = Uuid::random();
    recipe.name = "Stored";
    recipe.author = "Ann";
    recipe.favoriteCount = 12;
    recipe.cameraBrand = "fujifilm";
    recipe.visibility = "personal";
    return recipe;
}
struct ThreePhotoSheet : Sheet {
    ThreePhotoSheet()
        : Sheet(RecipeEditorModel::Session{RecipeEditorModel::Session::Kind::edit, std::nullopt, storedRecipe()},
                {"a.jpg", "b.jpg", "c.jpg"}) {}
    // The photos are stored, red, green and blue, and the recipe has loaded.
    bool loaded() {
        const Uuid id = *editor->recipeID();
        storePhoto(id, "a.jpg", Qt::red);
        storePhoto(id, "b.jpg", Qt::green);
        storePhoto(id, "c.jpg", Qt::blue);
        render();
        const bool done = QmlHarness::waitFor([&] { return !editor->isBootstrapping(); });
        render();
        return done;
    }
};

TEST(RecipeEditorSheet, DraggingATileOntoAnotherMovesItThere) {
    ensureGuiApplication();
    ThreePhotoSheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.loaded());
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    auto* a = s.find("photoTile_a.jpg");
    auto* c = s.find("photoTile_c.jpg");
    ASSERT_TRUE(a && c);
    QQuickWindow* window = s.root->window();
    const QPoint from = centreOf(a), to = centreOf(c);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, from + (to - from) * i / 10, 10);
    // On the way: the red photo follows the pointer over the blue one,
    // which is outlined as the place of the drop; no other tile is.
    QQuickItem* picture = findItem(a, "dragPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_LT(QLineF(picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)), to).length(), 2);
    // Its photo loads off the GUI thread, as the tiles' do; once it is in:
    EXPECT_TRUE(QmlHarness::waitFor([&] {
        const auto images = picture->findChildren<QQuickItem*>();
        return std::any_of(images.begin(), images.end(), [](QQuickItem* item) {
            return item->inherits("QQuickImage") && item->property("status").toInt() == 1; // Image.Ready
        });
    })) << "the dragged tile's photo never loaded";
    const QImage frame = s.render();
    const QColor under = pixelAt(frame, window, to);
    EXPECT_GT(under.red(), 150) << "the dragged tile's picture is not under the pointer";
    EXPECT_LT(under.blue(), 100);
    for (const char* name : {"photoTile_a.jpg", "photoTile_b.jpg", "photoTile_c.jpg"})
        EXPECT_EQ(findItem(s.find(name), "dropHighlight")->isVisible(), name == std::string("photoTile_c.jpg")) << name;
    const QColor edge = pixelAt(frame, window, c->mapToScene(QPointF(1, c->height() / 2)));
    EXPECT_EQ(edge, QColor(0xFF, 0x9F, 0x00)) << "no accent outline on the drop place";
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_FALSE(findItem(s.find("photoTile_a.jpg"), "dragPicture")->isVisible());
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    EXPECT_EQ(s.repo->orderWrites, 1);
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// The accessible names of `iface` and everything under it.
void collectNames(QAccessibleInterface* iface, QStringList& names) {
    if (!iface) return;
    names << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i) collectNames(iface->child(i), names);
}

TEST(RecipeEditorSheet, TheTilesMovesAreAccessibleButtonsAndKeysPressThem) {
    ensureGuiApplication();
    ThreePhotoSheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.loaded());
    QQuickItem* a = s.find("photoTile_a.jpg");
    QQuickItem* b = s.find("photoTile_b.jpg");
    ASSERT_TRUE(a && b);

    // Assistive technologies find the three actions under each tile.
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(b), names);
    for (const char* action : {"Move backward", "Move forward", "Set as cover"})
        EXPECT_TRUE(names.contains(action)) << action << " in " << names.join(", ").toStdString();
    // The cover cannot move backward or become the cover again: only "Move forward" is offered.
    QStringList coverNames;
    collectNames(QAccessible::queryAccessibleInterface(a), coverNames);
    EXPECT_TRUE(coverNames.contains("Move forward"));
    EXPECT_FALSE(coverNames.contains("Move backward"));
    EXPECT_FALSE(coverNames.contains("Set as cover"));
    EXPECT_FALSE(findItem(a, "setAsCover")->isEnabled());

    // The press action of b's "Move forward".
    QAccessibleInterface* forward = QAccessible::queryAccessibleInterface(findItem(b, "moveForward"));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->role(), QAccessible::Button);
    ASSERT_NE(forward->actionInterface(), nullptr);
    ASSERT_TRUE(forward->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    forward->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    s.render();

    // From the keyboard: the focused action shows over its tile; Space presses it, not Save.
    QQuickItem* c = s.find("photoTile_c.jpg");
    ASSERT_NE(c, nullptr);
    QQuickItem* cover = findItem(c, "setAsCover");
    EXPECT_EQ(findItem(c, "tileActions")->opacity(), 0.0);
    cover->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(cover->hasActiveFocus());
    EXPECT_EQ(findItem(c, "tileActions")->opacity(), 1.0);
    s.key(Qt::Key_Space);
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"c.jpg", "a.jpg", "b.jpg"}));
    // The card preview follows the new cover.
    QQuickItem* preview = findItem(s.find("cardPreview"), "previewCover");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->property("url").toUrl(), s.editor->coverURL());
    EXPECT_TRUE(s.editor->coverURL().path().endsWith("/c.jpg"));
    s.render();
    QQuickItem* backward = findItem(s.find("photoTile_b.jpg"), "moveBackward");
    backward->forceActiveFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(s.repo->upserts, 0) << "Return pressed the action, not Save";
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// ---- Chip menus ----

// Every item below `root` whose name starts with `prefix`, in tree order.
void collectNamed(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& out) {
    for (QQuickItem* item : root->childItems()) {
        if (item->objectName().startsWith(prefix)) out.push_back(item);
        collectNamed(item, prefix, out);
    }
}

// Scrolls the form's column that holds `item` so the item stands in its middle.
void scrollTo(QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        auto* content = p->property("contentItem").value<QQuickItem*>();
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double end = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
        p->setProperty("contentY", std::clamp(y - p->height() / 2, 0.0, end));
        return;
    }
}

// What the form's setting rows show: field → text.
std::map<QString, QString> shownValues(const RecipeEditorModel& editor) {
    std::map<QString, QString> values;
    for (const QVariant& row : editor.settingRows()) {
        const QVariantMap map = row.toMap();
        values[map["field"].toString()] = map["text"].toString();
    }
    return values;
}

bool isShowing(QObject* popover) { return popover && popover->property("opened").toBool(); }
bool isGone(const QPointer<QObject>& popover) { return !popover || !popover->property("visible").toBool(); }

// Opens every setting chip of the form with a click, scrolls its options to
// the end and clicks the last one, wherever it lies over the rows below: the
// field takes that option and no other row changes. The count of chips.
int pickEveryLastOptionByPointer(Sheet& s) {
    std::set<QString> visited;
    for (;;) {
        std::vector<QQuickItem*> chips;
        collectNamed(s.root.get(), "chip_", chips);
        QQuickItem* chip = nullptr;
        for (QQuickItem* c : chips)
            if (c->isVisible() && !visited.count(c->objectName())) {
                chip = c;
                break;
            }
        if (!chip) break;
        visited.insert(chip->objectName());
        const QString field = chip->objectName().mid(5);
        SCOPED_TRACE(field.toStdString());
        scrollTo(chip);
        s.render();
        const QStringList options = chip->property("options").toStringList();
        if (options.isEmpty()) {
            ADD_FAILURE() << "a chip without options";
            continue;
        }
        const auto before = shownValues(*s.editor);
        s.click(chip);
        QPointer<QObject> popover = chip->findChild<QObject*>("chipPopover");
        if (!QmlHarness::waitFor([&] { return isShowing(popover); })) {
            ADD_FAILURE() << "the options did not open";
            continue;
        }
        EXPECT_TRUE(chip->property("isOpen").toBool());
        QQuickItem* list = s.findInWindow("chipOptions");
        if (!list) {
            ADD_FAILURE() << "no options in the window";
            continue;
        }
        // The options stand outside the form's scroll views, so nothing clips them.
        for (QQuickItem* p = list->parentItem(); p; p = p->parentItem())
            EXPECT_FALSE(p->inherits("QQuickFlickable")) << p->objectName().toStdString();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        s.render();
        QQuickItem* last = s.findInWindow("chipOption_" + QString::number(options.size() - 1));
        if (!last) {
            ADD_FAILURE() << "no last option";
            continue;
        }
        const QRectF inList = last->mapRectToItem(list, QRectF(0, 0, last->width(), last->height()));
        EXPECT_GE(inList.top(), -0.5);
        EXPECT_LE(inList.bottom(), list->height() + 0.5);
        const QPointF centre = last->mapToScene(QPointF(last->width() / 2, last->height() / 2));
        EXPECT_TRUE(QRectF(0, 0, 1000, 760).contains(centre));
        s.click(last);
        EXPECT_TRUE(QmlHarness::waitFor([&] { return isGone(popover); }));
        const auto after = shownValues(*s.editor);
        EXPECT_EQ(after.at(field), options.last());
        for (const auto& [other, value] : before) {
            if (other != field && after.count(other)) {
                EXPECT_EQ(after.at(other), value) << other.toStdString();
            }
        }
        s.render();
    }
    return int(visited.size());
}

TEST(RecipeEditorSheet, EveryChipOfBothBrandsPicksItsLastOptionByPointer) {
    ensureGuiApplication();
    {
        SCOPED_TRACE("Fujifilm");
        Sheet s;
        ASSERT_NE(s.root, nullptr);
        ASSERT_TRUE(s.draftArrives());
        s.render();
        ASSERT_EQ(s.editor->selectedBrandText(), "fujifilm");
        EXPECT_GE(pickEveryLastOptionByPointer(s), 6);

        // The brand chip: with a name typed, its last option asks before switching.
        s.editor->setName("Evening");
        s.render();
        QQuickItem* brand = s.find("brandChip");
        ASSERT_NE(brand, nullptr);
        scrollTo(brand);
        s.render();
        s.click(brand);
        ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(brand->findChild<QObject*>("chipPopover")); }));
        QQuickItem* ricoh = s.findInWindow("chipOption_1");
        ASSERT_NE(ricoh, nullptr);
        s.click(ricoh);
        EXPECT_EQ(s.editor->pendingSwitchBrandText(), "ricoh");
        EXPECT_FALSE(brand->property("isOpen").toBool());
        EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
    }
    {
        SCOPED_TRACE("Ricoh");
        Sheet s({}, {}, "ricoh");
        ASSERT_NE(s.root, nullptr);
        ASSERT_TRUE(s.draftArrives());
        s.render();
        ASSERT_EQ(s.editor->selectedBrandText(), "ricoh");
        EXPECT_GE(pickEveryLastOptionByPointer(s), 8);
        EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
    }
}

TEST(RecipeEditorSheet, AChipMenuClosesOutsideOnEscapeAndWhenAnotherOpens) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.editor->setName("Evening");
    s.render();
    QQuickItem* film = s.find("chip_filmSimulation");
    QQuickItem* grain = s.find("chip_grainEffect");
    ASSERT_TRUE(film && grain);
    QPointer<QObject> filmPopover = film->findChild<QObject*>("chipPopover");
    const QString filmBefore = s.editor->form().fujifilm.filmSimulation.c_str();

    // A click outside closes the options and picks nothing; the chevron turns back.
    s.click(film);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(filmPopover); }));
    EXPECT_EQ(findItem(film, "chevron")->property("direction").toString(), "up");
    s.click(QPoint(60, 740));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !isShowing(filmPopover); }));
    EXPECT_FALSE(film->property("isOpen").toBool());
    EXPECT_EQ(findItem(film, "chevron")->property("direction").toString(), "down");
    EXPECT_EQ(QString::fromStdString(s.editor->form().fujifilm.filmSimulation), filmBefore);

    // A click on the open chip closes it.
    s.click(film);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(filmPopover); }));
    s.click(film);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !isShowing(filmPopover); }));
    EXPECT_FALSE(film->property("isOpen").toBool());

    // One at a time: a click on another chip (the brand's, above the options)
    // closes the first and opens the second.
    QQuickItem* brand = s.find("brandChip");
    ASSERT_NE(brand, nullptr);
    QPointer<QObject> brandPopover = brand->findChild<QObject*>("chipPopover");
    s.click(film);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(filmPopover); }));
    s.click(brand);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return isShowing(brandPopover) && !isShowing(filmPopover); }));
    EXPECT_FALSE(film->property("isOpen").toBool());
    EXPECT_TRUE(brand->property("isOpen").toBool());
    // Also when one opens without the pointer (a screen reader's press).
    QAccessibleInterface* filmChip = QAccessible::queryAccessibleInterface(film);
    ASSERT_TRUE(filmChip && filmChip->actionInterface());
    EXPECT_EQ(filmChip->text(QAccessible::Name), filmBefore);
    filmChip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QmlHarness::waitFor([&] { return isShowing(filmPopover) && !isShowing(brandPopover); }));
    EXPECT_FALSE(brand->property("isOpen").toBool());
    EXPECT_FALSE(grain->property("isOpen").toBool());
    EXPECT_EQ(QString::fromStdString(s.editor->form().fujifilm.filmSimulation), filmBefore);
    EXPECT_FALSE(s.editor->pendingSwitchBrand());

    // Escape closes it and goes no further: the sheet stays.
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !isShowing(filmPopover); }));
    EXPECT_FALSE(film->property("isOpen").toBool());
    EXPECT_EQ(s.root->property("finished").toInt(), 0);
    EXPECT_EQ(s.repo->deletions, 0);

    // The keys: Space opens at the current option, Down moves, Return picks
    // (not Save) and gives the keys back to the chip.
    const QStringList options = film->property("options").toStringList();
    const int current = options.indexOf(filmBefore);
    ASSERT_GE(current, 0);
    ASSERT_LT(current + 2, options.size());
    film->forceActiveFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Space);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(filmPopover); }));
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Return);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !isShowing(filmPopover); }));
    EXPECT_EQ(QString::fromStdString(s.editor->form().fujifilm.filmSimulation), options[current + 2]);
    EXPECT_EQ(s.repo->upserts, 0) << "Return picked the option, not Save";
    s.render();
    QQuickItem* again = s.find("chip_filmSimulation"); // the rows are built anew for the value
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->property("selection").toString(), options[current + 2]);
    // End and Return pick the last option.
    again->forceActiveFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return isShowing(again->findChild<QObject*>("chipPopover")); }));
    s.key(Qt::Key_End);
    s.key(Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString(s.editor->form().fujifilm.filmSimulation), options.last());
    EXPECT_EQ(s.repo->upserts, 0);
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// ---- Name check ----

TEST(RecipeEditorSheet, TheNameCheckShowsASpinnerACheckMarkOrTaken) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.render();
    QQuickItem* status = s.find("nameStatus");
    ASSERT_NE(status, nullptr);
    QQuickItem* checking = findItem(status, "nameChecking");
    QQuickItem* available = findItem(status, "nameAvailable");
    QQuickItem* taken = findItem(status, "nameTaken");
    ASSERT_TRUE(checking && available && taken);
    auto shown = [&] {
        return QStringList{checking->isVisible() ? "checking" : "", available->isVisible() ? "available" : "",
                           taken->isVisible() ? "taken" : ""}
            .join("");
    };
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(status->width(), 0);

    // Until the answer arrives: the small spinner.
    s.editor->setName("Evening");
    EXPECT_EQ(shown(), "checking");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return s.editor->nameState() == "available"; }));
    EXPECT_EQ(shown(), "available");
    EXPECT_EQ(available->property("name").toString(), "checkmark.circle.fill");
    EXPECT_EQ(available->property("color").value<QColor>(), QColor("#888888"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(available)->text(QAccessible::Name), "Name available");

    s.repo->takenBy = "Ann";
    s.editor->setName("Evening Light");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return s.editor->nameState() == "taken"; }));
    EXPECT_EQ(shown(), "taken");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(taken)->text(QAccessible::Name), "Name already taken");
    std::vector<QQuickItem*> icons;
    for (QQuickItem* child : taken->childItems())
        if (child->property("name").toString() == "xmark.circle.fill") icons.push_back(child);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->property("color").value<QColor>(), QColor("#E85C5C"));
    QQuickItem* word = taken->childItems().value(1);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->property("text").toString(), "Taken");
    EXPECT_EQ(word->property("color").value<QColor>(), QColor("#E85C5C"));
    // The field gives the indicator its room.
    QQuickItem* field = s.find("nameField");
    EXPECT_LE(field->mapToScene({field->width(), 0}).x() + 7, taken->mapToScene({0, 0}).x() + 0.5);

    // A blank name: nothing.
    s.editor->setName("  ");
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

// ---- Card preview ----

TEST(RecipeEditorSheet, TheCardPreviewShowsTheCardAsTheBrowserWill) {
    ensureGuiApplication();
    ThreePhotoSheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.loaded());
    QQuickItem* card = s.find("cardPreview");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 240);
    EXPECT_EQ(card->height(), 360);
    // The cover through the shared photo cache, at the card's size.
    QQuickItem* cover = findItem(card, "previewCover");
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->property("url").toUrl(), s.editor->coverURL());
    EXPECT_EQ(cover->property("pixelWidth").toInt(), 640);
    EXPECT_EQ(cover->property("pixelHeight").toInt(), 960);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return cover->property("hasImage").toBool(); }));
    EXPECT_TRUE(findItem(card, "previewShade")->isVisible());
    EXPECT_FALSE(findItem(card, "previewOutline")->isVisible());
    EXPECT_EQ(findItem(card, "previewName")->property("text").toString(), "Stored");
    EXPECT_EQ(findItem(card, "previewBrand")->property("text").toString(), "fujifilm");
    EXPECT_EQ(findItem(card, "previewVisibility")->property("text").toString(), "PRIVATE");
    EXPECT_EQ(findItem(card, "previewFavourites")->property("text").toString(), "12");
    EXPECT_EQ(findItem(card, "previewAvatar")->property("size").toDouble(), 18);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), "Recipe card preview");
    EXPECT_EQ(a->text(QAccessible::Description), "Stored, Fujifilm, by Ann, Private");
    EXPECT_EQ(a->childCount(), 0);

    // Public, a long name: the name is cut, the badge keeps its width inside the card.
    s.editor->setPublic(true);
    s.editor->setName("A very long recipe name that cannot fit on the card at all");
    s.render();
    QQuickItem* name = findItem(card, "previewName");
    QQuickItem* badge = findItem(card, "previewVisibility");
    EXPECT_EQ(badge->property("text").toString(), "PUBLIC");
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_EQ(badge->width(), badge->implicitWidth());
    EXPECT_LE(badge->mapToItem(card, {badge->width(), 0}).x(), card->width() - 20 + 0.5);
    EXPECT_TRUE(a->text(QAccessible::Description).endsWith(", by Ann, Public"));

    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

TEST(RecipeEditorSheet, ANewRecipesPreviewHasThePlaceholderAndItsOutline) {
    ensureGuiApplication();
    Sheet s;
    ASSERT_NE(s.root, nullptr);
    ASSERT_TRUE(s.draftArrives());
    s.render();
    QQuickItem* card = s.find("cardPreview");
    ASSERT_NE(card, nullptr);
    QQuickItem* cover = findItem(card, "previewCover");
    EXPECT_TRUE(cover->property("url").toUrl().isEmpty());
    EXPECT_TRUE(cover->property("showsPlaceholder").toBool());
    EXPECT_FALSE(findItem(card, "previewShade")->isVisible());
    EXPECT_TRUE(findItem(card, "previewOutline")->isVisible());
    // No profile: "You", no favourites; a new recipe starts public.
    QQuickItem* name = findItem(card, "previewName");
    EXPECT_EQ(name->property("text").toString(), "Untitled");
    const QColor untitled = name->property("color").value<QColor>();
    EXPECT_EQ(untitled.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(untitled.alphaF(), 0.5, 0.01);
    EXPECT_EQ(findItem(card, "previewAuthor")->property("text").toString(), "You");
    EXPECT_EQ(findItem(card, "previewFavourites")->property("text").toString(), "0");
    EXPECT_EQ(findItem(card, "previewVisibility")->property("text").toString(), "PUBLIC");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Description),
              "Untitled, Fujifilm, by You, Public");
    // The name as typed, blanks included.
    s.editor->setName(" Dusk ");
    EXPECT_EQ(name->property("text").toString(), " Dusk ");
    EXPECT_EQ(name->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
