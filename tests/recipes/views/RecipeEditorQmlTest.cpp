// The recipe editor sheet in a QML engine (any QML warning fails), over a
// repository whose answers the test gives: "Preparing…" until the draft
// exists, a stepper at its bound dimmed and inert, the preview's "Untitled",
// and Return and Escape reaching only the topmost overlay.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPromise>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "backend/services/FutureSupport.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorModel.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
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
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string, std::optional<Uuid>) override {
        return readyFuture(RecipeNameAvailability{});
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
    UiHarness harness;
    std::unique_ptr<QQuickItem> root;

    explicit Sheet(RecipeEditorModel::Session session = {}, std::vector<std::string> files = {}) {
        repo->files = std::move(files);
        recipes::setUpEngine(harness.engine());
        RecipeStore::Options o;
        o.folder = dir.path().toStdString();
        store = std::make_unique<RecipeStore>(repo, o);
        background = std::make_unique<RecipeEditorBackground>(*store);
        settings = std::make_unique<QSettings>(dir.path() + "/s.ini", QSettings::IniFormat);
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
    QImage render() { return harness.render(root.get(), QSize(1000, 760)); }
    // Stores a photo where the sheet reads it, full size and resized.
    void storePhoto(const Uuid& recipe, const QString& name) {
        for (const char* kind : {"object", "render/image"}) {
            const QString folder = dir.path() + "/storage/v1/" + kind + "/public/recipe-photos/" +
                                   QString::fromStdString(recipe.toLowerString());
            QDir().mkpath(folder);
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkGray);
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
    void key(Qt::Key k) { QTest::keyClick(root->window(), k); }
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
    recipe.cameraBrand = "fujifilm";
    recipe.visibility = "personal";
    return recipe;
}
struct ThreePhotoSheet : Sheet {
    ThreePhotoSheet()
        : Sheet(RecipeEditorModel::Session{RecipeEditorModel::Session::Kind::edit, std::nullopt, storedRecipe()},
                {"a.jpg", "b.jpg", "c.jpg"}) {}
    // The photos are stored and the recipe has loaded.
    bool loaded() {
        const Uuid id = *editor->recipeID();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) storePhoto(id, name);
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
    QWindow* window = s.root->window();
    const QPoint from = centreOf(a), to = centreOf(c);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, from + (to - from) * i / 10, 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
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
    QQuickItem* preview = findItem(s.find("cardPreview"), "coverImage");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->property("source").toUrl(), s.editor->coverURL());
    EXPECT_TRUE(s.editor->coverURL().path().endsWith("/c.jpg"));
    s.render();
    QQuickItem* backward = findItem(s.find("photoTile_b.jpg"), "moveBackward");
    backward->forceActiveFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.editor->photoFilenames(), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(s.repo->upserts, 0) << "Return pressed the action, not Save";
    EXPECT_TRUE(s.harness.warnings().isEmpty()) << s.harness.warnings().join("\n").toStdString();
}

} // namespace
} // namespace zarid
