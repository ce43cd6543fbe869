// The recipes mode's editor presenter without QML: one editor per session
// id, the old one dropped (its unsaved draft discarded) when another session
// takes its place, and one background per store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/RecipeEditorBackground.hpp"
#include "recipes/views/RecipeEditorHost.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// The tests put editor sessions into a RecipesModeState and check which editor the
// RecipeEditorHost attached to it then holds, what reaches the fixture's repository, and where the
// browsing scope ends up. Drafts, saves and deletions arrive asynchronously, so the tests wait
// with spinUntil before reading results. Objects released with deleteLater() go only when their
// event is delivered, which dropDeferred forces for the whole queue. The photo cache is registered
// by plain pointer, so it must be unregistered before it is destroyed.
void dropDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(RecipeEditorHostTest, OneEditorPerSessionAndAReplacedOneDiscardsItsDraft) {
    ensureGuiApplication();
    StoreFixture fixture;
    const Recipe own = fujiRecipe(40, "Own", "personal");
    fixture.repo->mine = {own};
    ASSERT_TRUE(fixture.load());
    QTemporaryDir dir;
    // An INI file in the temporary directory keeps the test away from the user's own settings.
    QSettings settings(dir.path() + "/s.ini", QSettings::IniFormat);
    // Photo addresses are built on a cache of a backend that is not there.
    RecipePhotoCache::Options cacheOptions;
    cacheOptions.baseURL = "http://127.0.0.1:9";
    cacheOptions.cacheDir = (dir.path() + "/photos").toStdString();
    cacheOptions.followMemoryPressure = false;
    RecipePhotoCache cache(cacheOptions);
    setViewPhotoCache(&cache);
    // Declared after the cache, so it is destroyed first and the registered pointer is cleared
    // while the cache still exists, even when a failed ASSERT returns early.
    struct Restore {
        ~Restore() { setViewPhotoCache(nullptr); }
    } restore;
    // Declared before the host, which is handed its address, so the host is destroyed first.
    RecipesModeState mode;
    RecipeEditorHost host;
    host.setSettings(&settings);
    host.setStore(fixture.store.get());
    host.setModeState(&mode);
    EXPECT_EQ(host.editor(), nullptr);

    mode.setEditorSession(RecipeEditorSession::blank());
    // A QPointer turns null when its object is destroyed, which lets the test observe the deletion
    // below; a raw pointer would dangle.
    QPointer<RecipeEditorModel> first = host.editor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.sessionID(), "new");
    EXPECT_EQ(first->title(), "New Recipe");
    first->bootstrap();
    spinUntil([&] { return first->draftID().has_value(); });
    ASSERT_TRUE(first->draftID());
    // Copied now, because the editor no longer exists when the deletion is checked.
    const Uuid draft = *first->draftID();

    // The same session again keeps its editor.
    mode.setEditorSession(RecipeEditorSession::blank());
    // Both blank sessions have the id "new", so setting a second one must not rebuild the editor
    // and lose its draft.
    EXPECT_EQ(host.editor(), first.data());

    // Another session: a new editor; the first goes and takes its draft with it.
    mode.setEditorSession(RecipeEditorSession::edit(own));
    ASSERT_NE(host.editor(), nullptr);
    // Compared before the deferred deletion is forced: once `first` is null, this would hold for
    // any editor.
    EXPECT_NE(host.editor(), first.data());
    EXPECT_EQ(host.sessionID(), uuidText(own.id));
    EXPECT_EQ(host.editor()->title(), "Edit Recipe");
    dropDeferred();
    EXPECT_TRUE(first.isNull());
    // The editor is already destroyed here, while its draft's deletion may still be on its way.
    spinUntil([&] { return !fixture.repo->deleted.empty(); });
    EXPECT_EQ(fixture.repo->deleted, std::vector<Uuid>{draft});

    // finish() ends the session; the picker goes with the editor.
    host.openPicker();
    ASSERT_NE(host.picker(), nullptr);
    EXPECT_EQ(host.picker()->title(), "Add photos from Library");
    host.finish();
    EXPECT_FALSE(mode.hasEditorSession());
    EXPECT_EQ(host.editor(), nullptr);
    EXPECT_EQ(host.picker(), nullptr);
    dropDeferred();
    // The one deletion is still the first editor's draft; closing the editor of `own` must add
    // none.
    EXPECT_EQ(fixture.repo->deleted.size(), 1u) << "an edited recipe is never deleted";

    // Every editor of the store shares one background.
    EXPECT_EQ(&RecipeEditorBackground::of(*fixture.store), &RecipeEditorBackground::of(*fixture.store));
}

// A photo cache over a backend that is not there, for the editors' photo addresses.
struct DeadPhotoCache {
    DeadPhotoCache() {
        RecipePhotoCache::Options options;
        options.baseURL = "http://127.0.0.1:9";
        options.cacheDir = (dir.path() + "/photos").toStdString();
        options.followMemoryPressure = false;
        cache = std::make_unique<RecipePhotoCache>(options);
        setViewPhotoCache(cache.get());
    }
    // A destructor's body runs before the members are destroyed, so the pointer is cleared while
    // the cache is still alive.
    ~DeadPhotoCache() { setViewPhotoCache(nullptr); }
    // Declared before the cache, so the folder is removed only after the cache that uses it.
    QTemporaryDir dir;
    std::unique_ptr<RecipePhotoCache> cache;
};

TEST(RecipesModeStateTest, AfterASaveTheScopeMovesOnlyWhenItHidesTheRecipe) {
    using Scope = RecipeBrowsingScope;
    Recipe leica = fujiRecipe(3);
    // Only the brand text changes; the recipe is otherwise a Fujifilm one, so the text alone has
    // to decide the outcome.
    leica.cameraBrand = "leica";
    struct Row {
        const char* name;
        Scope before;
        Recipe saved;
        Scope after;
    };
    const Row rows[] = {
        {"every brand shows it", Scope::allBrands(), fujiRecipe(1), Scope::allBrands()},
        {"its own brand shows it", Scope::brand(CameraBrand::fujifilm), fujiRecipe(1), Scope::brand(CameraBrand::fujifilm)},
        {"another brand: its brand", Scope::brand(CameraBrand::ricoh), fujiRecipe(1), Scope::brand(CameraBrand::fujifilm)},
        {"a Ricoh recipe under Fujifilm", Scope::brand(CameraBrand::fujifilm), ricohRecipe(2), Scope::brand(CameraBrand::ricoh)},
        {"an unknown brand text: unchanged", Scope::brand(CameraBrand::ricoh), leica, Scope::brand(CameraBrand::ricoh)},
    };
    for (const Row& row : rows) {
        // A new state for each row, so no scope carries over from the row before.
        RecipesModeState mode;
        mode.setBrowsingScope(row.before);
        // For example, a Fujifilm recipe saved under the Ricoh scope would be hidden, so the scope
        // becomes Fujifilm; under all brands it is visible and nothing moves.
        mode.recipeEditorDidSave(row.saved, nullptr);
        EXPECT_EQ(mode.browsingScope().scope(), row.after) << row.name;
    }
}

TEST(RecipeEditorHostTest, APhotoSessionIsPrefilledAndASavedRecipeStaysInTheBrowsersScope) {
    ensureGuiApplication();
    StoreFixture fixture;
    ASSERT_TRUE(fixture.load());
    QTemporaryDir dir;
    QSettings settings(dir.path() + "/s.ini", QSettings::IniFormat);
    DeadPhotoCache cache;
    RecipesModeState mode;
    // Ricoh on purpose: the photo yields a Fujifilm recipe, which this scope would hide after the
    // save.
    mode.setBrowsingScope(RecipeBrowsingScope::brand(CameraBrand::ricoh));
    RecipeEditorHost host;
    host.setSettings(&settings);
    host.setStore(fixture.store.get());
    host.setModeState(&mode);

    ImageMetadata photo;
    FujifilmSettings fuji;
    fuji.filmSimulation = "Velvia";
    fuji.highlightTone = "+2";
    photo.fujifilm = fuji;
    ASSERT_TRUE(mode.createRecipeFromPhoto("/photos/a.jpg", photo));
    ASSERT_TRUE(mode.pendingPhotoPrefill());
    // The photo's values wait in the mode until a session is made from them; the test does that
    // step itself, then clears them.
    mode.setEditorSession(RecipeEditorSession::newFromPhoto(*mode.pendingPhotoPrefill()));
    mode.setPendingPhotoPrefill(std::nullopt);
    RecipeEditorModel* editor = host.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(host.sessionID().startsWith("fromPhoto-"));
    editor->bootstrap();
    spinUntil([&] { return editor->draftID().has_value(); });
    ASSERT_TRUE(editor->draftID());
    EXPECT_EQ(editor->selectedBrand(), CameraBrand::fujifilm);
    EXPECT_EQ(editor->form().fujifilm.filmSimulation, "Velvia");
    // The photo's text "+2" has become the number 2.0 in the form.
    EXPECT_EQ(editor->form().fujifilm.highlight, 2.0);

    editor->setName("From a photo");
    // Saving can stay disabled for a while after the name changes, so save() is called only once
    // it is allowed.
    spinUntil([&] { return !editor->isSaveDisabled(); });
    ASSERT_FALSE(editor->isSaveDisabled());
    editor->save();
    spinUntil([&] { return editor->savedRecipe().has_value(); });
    ASSERT_TRUE(editor->savedRecipe());
    EXPECT_EQ(editor->savedRecipe()->cameraBrand, "fujifilm");
    // The test never reports the save to the mode itself, so the move from Ricoh to Fujifilm shows
    // that the editor's save reached it.
    EXPECT_EQ(mode.browsingScope().scope(), RecipeBrowsingScope::brand(CameraBrand::fujifilm));
}

} // namespace
} // namespace zarid
