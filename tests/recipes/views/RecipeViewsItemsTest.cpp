// The two C++ items of the recipe views in a QML window (any warning fails):
// the recipe photo item against a loopback photo server, and the arrow-key
// monitor with real key events.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/views/PictureStub.hpp"
#include "recipes/views/RecipePhotoImage.hpp"
#include "recipes/views/RecipeSimilarModel.hpp"
#include "recipes/views/RecipeViewsTestSupport.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "recipes/views/ViewPhotoCache.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;

// Drives the recipe photo item, the arrow-key monitor and the similar-recipes model through real
// QML scenes, so bindings, drawing and key delivery are tested together. Each test builds a
// Harness, which sets up the recipes modules before scene() compiles a body that imports them.
// PhotoServer makes its own cache the views' cache for as long as it lives and answers from a
// local stub. The photo tests create the server first and the scene last, so the items are
// destroyed before the cache they load through.
struct Harness : UiHarness {
    Harness() { test::setUpRecipesModules(engine()); }
    // Ownership moves to the caller only once the cast has succeeded; a body that fails to load or
    // whose root is no Item gives null, and the first owner deletes the object.
    std::unique_ptr<QQuickItem> scene(const QByteArray& body) {
        auto object = createFromText("import QtQuick\nimport Zarid.Recipes\n" + body);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }
};

// Recipe photos served by a loopback stub through a cache of their own.
struct PhotoServer {
    PhotoServer() {
        ensureGuiApplication();
        stub = std::make_unique<PictureStub>();
        RecipePhotoCache::Options options;
        options.baseURL = stub->baseURL().toString();
        options.cacheDir = dir.path().toStdString();
        // A photo dropped midway would be requested again and upset the request counts, so the
        // cache is not left to react to the machine's memory.
        options.followMemoryPressure = false;
        options.trimAtStart = false;
        cache = std::make_unique<RecipePhotoCache>(options);
        setViewPhotoCache(cache.get());
    }
    // The destructor body runs before the members are destroyed, so the views let go of the cache
    // while it still exists.
    ~PhotoServer() { setViewPhotoCache(nullptr); }
    // The address of a photo at 128 × 192, served red unless `status` says otherwise.
    QUrl serve(const char* file, int status = 200, bool held = false) {
        const QUrl url = recipePhotoURL(RecipePhoto::stored("recipe", file), 128, 192, false);
        // Answers are keyed by decoded path and query, without scheme and host. Releasing a held
        // answer needs the key built the same way.
        const QString key = QUrl::fromPercentEncoding(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        stub->answers[key] = StubAnswer{status, "image/png", pngWithBody({128, 192}, {0, 0, 128, 192}, QColor("#C00000")), held};
        return url;
    }
    // Matches the file name anywhere in the request, so a test must not use one name that contains
    // another.
    int requestsFor(const char* file) const {
        int n = 0;
        for (const QString& r : stub->requests) n += r.contains(QLatin1String(file)) ? 1 : 0;
        return n;
    }
    QTemporaryDir dir;
    std::unique_ptr<PictureStub> stub;
    std::unique_ptr<RecipePhotoCache> cache;
};

// Both images bind to the root's source, so setting it once starts them together. Image "a" covers
// x 0 to 100 and y 0 to 150, which puts the sampled point (50, 75) at its centre.
const QByteArray kTwoImages = R"(
Item {
    width: 200; height: 200
    property url source
    RecipePhotoImage { objectName: "a"; x: 0; width: 100; height: 150; url: parent.source; pixelWidth: 128; pixelHeight: 192 }
    RecipePhotoImage { objectName: "b"; x: 100; width: 100; height: 150; url: parent.source; pixelWidth: 128; pixelHeight: 192 }
})";

TEST(RecipePhotoImageTest, PlaceholderThenOneDownloadForTwoImagesThenTheFirstFrame) {
    PhotoServer server;
    Harness h;
    auto root = h.scene(kTwoImages);
    ASSERT_TRUE(root);
    auto* a = qobject_cast<RecipePhotoImage*>(findItem(root.get(), "a"));
    auto* b = qobject_cast<RecipePhotoImage*>(findItem(root.get(), "b"));
    QImage grab = h.render(root.get(), {200, 200});
    EXPECT_TRUE(near(pixelAt(grab, root->window(), {50, 75}), QColor("#232323"))) << describe(pixelAt(grab, root->window(), {50, 75}));

    root->setProperty("source", server.serve("p1.png"));
    ASSERT_TRUE(h.waitFor([&] { return a->hasImage() && b->hasImage(); }, 5000));
    // Two items asking for the same address share a single request.
    EXPECT_EQ(server.requestsFor("p1.png"), 1);
    EXPECT_EQ(a->loadGeneration(), 1);
    // The decoded photo is bounded by the longer requested side, 192 of 128 × 192.
    EXPECT_LE(std::max(a->image().width(), a->image().height()), 192);
    grab = h.render(root.get(), {200, 200});
    EXPECT_TRUE(near(pixelAt(grab, root->window(), {50, 75}), QColor("#C00000"), 8));

    // A photo decoded before shows at once, without a load.
    auto again = h.scene(kTwoImages);
    again->setProperty("source", a->url());
    auto* c = qobject_cast<RecipePhotoImage*>(findItem(again.get(), "a"));
    // Checked with no wait or render in between, so the photo must arrive within the property
    // change itself.
    EXPECT_TRUE(c->hasImage());
    EXPECT_EQ(c->loadGeneration(), 0);
}

TEST(RecipePhotoImageTest, FailuresKeepThePlaceholderAndStaleLoadsChangeNothing) {
    PhotoServer server;
    Harness h;
    auto root = h.scene(kTwoImages);
    auto* a = qobject_cast<RecipePhotoImage*>(findItem(root.get(), "a"));
    h.render(root.get(), {200, 200});

    root->setProperty("source", server.serve("missing.png", 404));
    // A failed load raises the generation too. Waiting for it proves the 404 was handled; without
    // it, hasImage() would be false merely because nothing had come back yet.
    ASSERT_TRUE(h.waitFor([&] { return a->loadGeneration() == 1; }, 5000));
    EXPECT_FALSE(a->hasImage());
    QImage grab = h.render(root.get(), {200, 200});
    EXPECT_TRUE(near(pixelAt(grab, root->window(), {50, 75}), QColor("#232323")));

    // A new address while a load waits: the old one counts no more.
    const QUrl slow = server.serve("slow.png", 200, true);
    root->setProperty("source", slow);
    // The slow request must have reached the server before the address changes, or no stale load
    // would be in flight.
    ASSERT_TRUE(h.waitFor([&] { return server.requestsFor("slow.png") == 1; }, 5000));
    root->setProperty("source", server.serve("fast.png"));
    ASSERT_TRUE(h.waitFor([&] { return a->hasImage(); }, 5000));
    const int generation = a->loadGeneration();
    server.stub->release(QUrl::fromPercentEncoding(slow.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)));
    // The condition is never true, so this spends the full 200 ms giving the late answer time to
    // arrive and do harm.
    h.waitFor([] { return false; }, 200);
    EXPECT_EQ(a->loadGeneration(), generation);
    EXPECT_EQ(a->url().toString().contains("fast.png"), true);

    // No address: no request, the placeholder.
    root->setProperty("source", QUrl());
    EXPECT_FALSE(a->hasImage());
}

const QByteArray kDetailPage = R"(
Item {
    width: 300; height: 200
    property int steps: 0
    property alias blocked: monitor.blocked
    RecipeArrowKeyMonitor { id: monitor; objectName: "monitor"; onLeftPressed: parent.steps -= 1; onRightPressed: parent.steps += 1 }
    TextInput { objectName: "field"; width: 100; height: 20; text: "abc" }
})";

// Sends the events straight to the window, which allows the auto-repeat flag and a window that was
// never shown. Delivery is synchronous, so the step count can be read right after.
void press(QWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), repeat);
    QCoreApplication::sendEvent(window, &up);
}

TEST(RecipeArrowKeyMonitorTest, PlainArrowsStepUnlessTypingModifiedOrCovered) {
    ensureGuiApplication();
    Harness h;
    auto root = h.scene(kDetailPage);
    ASSERT_TRUE(root);
    h.render(root.get(), {300, 200});
    QQuickWindow* window = root->window();
    auto steps = [&] { return root->property("steps").toInt(); };

    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(steps(), 1);
    press(window, Qt::Key_Right, Qt::NoModifier, true); // auto-repeat steps
    EXPECT_EQ(steps(), 2);
    // Qt on macOS reports arrow keys with the keypad modifier, so refusing it would disable plain
    // arrows there.
    press(window, Qt::Key_Right, Qt::KeypadModifier); // not a held modifier
    EXPECT_EQ(steps(), 3);
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        QTest::keyClick(window, Qt::Key_Right, modifier);
        EXPECT_EQ(steps(), 3) << modifier;
    }
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(steps(), 3);

    // Under a dialog nothing steps.
    root->setProperty("blocked", true);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(steps(), 3);
    // Unblocked again, so that the next check rests on the text field's focus alone.
    root->setProperty("blocked", false);

    // While the text field has focus the caret moves instead.
    auto* field = findItem(root.get(), "field");
    field->forceActiveFocus();
    // With the caret at the end of "abc", Left must move it from 3 to 2, which shows the key
    // reached the field and was not swallowed.
    field->setProperty("cursorPosition", 3);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(steps(), 3);
    EXPECT_EQ(field->property("cursorPosition").toInt(), 2);
    field->setFocus(false);

    // Another window's keys are not the page's.
    QQuickWindow other;
    other.resize(50, 50);
    press(&other, Qt::Key_Right);
    EXPECT_EQ(steps(), 3);

    // The page gone: keys pass on.
    auto* monitor = findItem(root.get(), "monitor");
    // This takes the monitor out of the window only; its QObject parent still owns it, so its
    // properties can be read afterwards.
    monitor->setParentItem(nullptr);
    EXPECT_FALSE(monitor->property("installed").toBool());
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(steps(), 3);
}

TEST(RecipeSimilarModelQmlTest, DelegatesTakeTheWholeEntryAsModelData) {
    ensureGuiApplication();
    StoreFixture f;
    f.repo->published = {fujiRecipe(1), fujiRecipe(2, "Twin"), ricohRecipe(3)};
    f.load();
    RecipeSimilarModel similar;
    similar.setStore(f.store.get());
    similar.setRecipe(RecipeValue(fujiRecipe(1)));
    Harness h;
    // A Repeater parents its delegates to its own parent, so each one appends its text to the
    // root's names as it completes.
    auto object = h.createFromText(R"(
import QtQuick
import Zarid.Recipes
Item {
    required property RecipeSimilarModel similar
    property var names: []
    Repeater {
        model: similar.comparisons
        delegate: Item {
            required property var modelData
            required property bool isExpanded
            Component.onCompleted: parent.names = parent.names.concat([modelData.name + ":" + modelData.percentText + ":" + isExpanded])
        }
    }
})",
                                   {{"similar", QVariant::fromValue(&similar)}});
    ASSERT_TRUE(object);
    // Only the twin is listed: the recipe itself and the Ricoh one are left out, and equal
    // settings give 100%.
    EXPECT_EQ(object->property("names").toStringList(), QStringList{"Twin:100%:false"});
}

} // namespace
} // namespace zarid
