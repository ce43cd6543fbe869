// The Zarid.Recipes controls in a QML engine (any QML warning fails), driven
// by real mouse and key events: the camera display pill, the camera body
// view, the workspace pill with its popover and the camera multi-picker.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

#include <tuple>

#include "backend/services/CurrentProfileSource.hpp"
#include "bodies/CameraModel.hpp"
#include "recipes/views/BrowsingScopeValue.hpp"
#include "recipes/views/CameraBodyPictureModel.hpp"
#include "recipes/views/CameraSelectorModel.hpp"
#include "recipes/views/PictureStub.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;
using Status = CameraBodyPictureModel::Status;

// Engine and warning collector that the tests below build their QML in. The recipes modules are
// registered in the constructor, so they are in place before scene() compiles text that imports
// them.
struct RecipesHarness : UiHarness {
    RecipesHarness() { test::setUpRecipesModules(engine()); }
    // Puts the three imports in front of the body, so callers pass just a root element. Props go
    // in at creation, which is how scenes with `required` properties get them. The cast comes
    // before release(): if creation failed or the root is no QQuickItem, `object` still owns
    // whatever was made and the caller gets null. Otherwise ownership moves to the returned
    // pointer.
    std::unique_ptr<QQuickItem> scene(const QByteArray& body, const QVariantMap& props = {}) {
        auto object = createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Recipes\n" + body, props);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }
};

// The application exists before the stub listens; pictures come from it.
struct Pictures {
    // The base URL is a static default on the picture model, so a Pictures must stand before any
    // scene that loads pictures. The tests also declare it ahead of their harness, which makes the
    // stub outlive the engine and its items.
    Pictures() {
        ensureGuiApplication();
        stub = std::make_unique<PictureStub>();
        CameraBodyPictureModel::setDefaultBaseURL(stub->baseURL());
    }
    std::unique_ptr<PictureStub> stub;
};

// Gives null if the view has no `picture` property, and settled() dereferences its argument, so
// pass just a pill or body view that exposes one.
QObject* pictureOf(QQuickItem* view) { return view->property("picture").value<QObject*>(); }

// Waits until the status leaves Loading. Any other status ends the wait, so true does not prove
// that a picture arrived; tests that need one check Status::Loaded or the visible image as well.
bool settled(QObject* picture) {
    return QmlHarness::waitFor(
        [&] { return picture->property("status").value<Status>() != Status::Loading; }, 5000);
}

// Builds and renders each control once with typical and odd input, such as a model id the
// catalogue may not hold or a menu index of -1. Warnings gather in the harness over all scenes and
// are compared once at the end, so a failure there prints them together.
TEST(RecipesQml, EveryComponentLoadsWithoutWarnings) {
    Pictures pictures;
    RecipesHarness harness;
    // The workspace pill's state, as the recipes view model makes it.
    CameraSelectorModel selector(nullptr);
    // Stored as a plain QObject*, which the engine converts to the CameraSelectorModel type of the
    // required property. The selector lives outside the loop and so outlives the items that point
    // to it.
    const QVariantMap withSelector{{"selector", QVariant::fromValue<QObject*>(&selector)}};
    const std::tuple<const char*, QByteArray, QVariantMap> scenes[] = {
        {"display pill", "Item { width: 300; height: 120; CameraDisplayPill { y: 50; modelID: 'fujifilm-x100v'; removable: true } }", {}},
        {"display pill, unknown id", "CameraDisplayPill { modelID: 'canon-eos-r5' }", {}},
        {"body view", "CameraBodyView { width: 120; height: 80; bodySlug: 'fujifilm-x-t5'; color: 'silver'; size: 'lg' }", {}},
        {"selector pill", "Item { width: 400; height: 300; required property CameraSelectorModel selector; "
                          "CameraSelectorPill { x: 100; y: 10; selector: parent.selector } }", withSelector},
        {"popover content", "CameraSelectorPopover { required property CameraSelectorModel selector; model: selector }",
         withSelector},
        {"model menu", "BrandModelDropdown { entries: ['All', 'X100V']; givenIndex: -1 }", {}},
        {"multi-picker", "CameraMultiSelect { width: 600; height: 260; selected: ['fujifilm-x100v', 'ricoh-gr-iv', 'canon-eos-r5']; "
                         "actionFooter: Component { ZaridButton { title: 'Save' } } }", {}},
    };
    // Each item is destroyed at the end of its pass, before the next scene is made. The scene's
    // name is streamed into the assertion because the loop gives no other hint of which text
    // failed to load.
    for (const auto& [name, qml, props] : scenes) {
        auto item = harness.scene(qml, props);
        ASSERT_NE(item, nullptr) << name;
        harness.render(item.get(), QSize(400, 300));
    }
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

// Checks geometry first, then pixels, then the remove area and the accessible names. The stub's
// answer is registered before the scene exists, since the pill may ask for its picture as soon as
// it is created.
TEST(CameraDisplayPill, ThePictureStandsAboveThePillAndTheRemoveAreaCallsOnce) {
    Pictures pictures;
    // A 60 × 40 body on a 100 × 80 canvas: trimmed to the body, fitted into 61 × 64.
    pictures.stub->answers[PictureStub::path("fujifilm-x100v", "silver")] = {
        200, "image/png", pngWithBody({100, 80}, {20, 20, 60, 40}, QColor("#C0C0C0"))};
    RecipesHarness harness;
    auto root = harness.scene(R"(
Rectangle {
    width: 320; height: 140; color: "black"
    property alias pill: pill
    property int removals: 0
    CameraDisplayPill {
        id: pill; x: 20; y: 60
        modelID: "fujifilm-x100v"; bodyColor: "silver"; removable: true
        onRemove: parent.removals++
    }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(320, 140));
    auto* pill = root->property("pill").value<QQuickItem*>();
    // The pixel checks further down need the real picture, so loading has to finish first. The
    // next line then rules out a settled but failed load.
    ASSERT_TRUE(settled(pictureOf(pill)));
    EXPECT_EQ(pictureOf(pill)->property("status").value<Status>(), Status::Loaded);
    EXPECT_EQ(pill->height(), 38);
    // Clipping would cut the picture off, because its frame starts 33 above the pill's top edge.
    EXPECT_FALSE(pill->clip());
    auto* body = findItem(pill, "body");
    // The frame is 64 high and starts at -33, so it ends at 31 inside the pill, which is 38 − 7:
    // seven above the bottom edge.
    EXPECT_EQ(body->mapToItem(pill, QPointF(0, 0)), QPointF(10, -33));
    EXPECT_EQ(body->width(), 61);
    EXPECT_EQ(body->height(), 64);
    EXPECT_EQ(findItem(pill, "label")->property("text").toString(), "FUJIFILM\nX100V");

    // The picture is drawn above the pill's top edge, on the bottom of its frame.
    const QImage image = harness.render(root.get(), QSize(320, 140));
    // Fitted: 61 wide, 61 × 40 / 60 ≈ 40.7 high, standing on the frame's bottom (pill top + 38 − 7).
    const QColor above = pixelAt(image, root->window(), {20 + 10 + 30, 60 - 5});
    // The sample is at (60, 55), five above the pill's top at 60. The fitted picture stands on y =
    // 60 + 31 = 91 and is about 40.7 high, so it reaches up to about 50.3 and covers this point.
    EXPECT_TRUE(near(above, QColor("#C0C0C0"), 6)) << describe(above);
    // This one is at y = 53 and shows that the transparent margin was trimmed. Untrimmed, the 100
    // × 80 canvas would be scaled by 0.61 to 61 × 48.8, its top at 42.2, and the body would begin
    // 12.2 lower at 54.4, leaving y = 53 black.
    const QColor overTop = pixelAt(image, root->window(), {20 + 10 + 30, 60 + 38 - 7 - 38});
    EXPECT_TRUE(near(overTop, QColor("#C0C0C0"), 6)) << describe(overTop);
    EXPECT_FALSE(findItem(pill, "fallback")->isVisible());

    // The whole 24 × 24 area reacts, once per click.
    auto* remove = findItem(pill, "removeButton");
    EXPECT_EQ(remove->width(), 24);
    EXPECT_EQ(remove->height(), 24);
    // One pixel in from the corner, so a reacting area that is smaller than the 24 × 24 item, for
    // example just the glyph, would miss the click.
    const QPointF corner = remove->mapToScene(QPointF(1, 1));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, corner.toPoint());
    EXPECT_EQ(root->property("removals").toInt(), 1);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(remove);
    ASSERT_NE(a, nullptr);
    // Accessible names use a space where the visible label has a line break, and the remove button
    // names the camera it acts on.
    EXPECT_EQ(a->text(QAccessible::Name), "Remove FUJIFILM X100V workspace");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Name), "FUJIFILM X100V");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(body)->text(QAccessible::Name), "FUJIFILM X100V");
}

// Starts with a body that has no picture, then turns the same pill into one that has, so the
// change of state is covered as well as both ends.
TEST(CameraDisplayPill, WithoutSlugOrRemoveTheSymbolShowsAndNothingIsAsked) {
    Pictures pictures;
    RecipesHarness harness;
    auto root = harness.scene(R"(
Item {
    width: 300; height: 120
    property alias pill: pill
    CameraDisplayPill { id: pill; y: 50; modelID: "fujifilm-x-e2"; bodyColor: "black" }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 120));
    auto* pill = root->property("pill").value<QQuickItem*>();
    EXPECT_TRUE(findItem(pill, "fallback")->isVisible());
    EXPECT_FALSE(findItem(pill, "removeButton")->isVisible());
    // The condition can't become true, so this spends the whole time handling events. A request
    // that was merely queued would reach the stub by then; checking for an empty list at once
    // would prove nothing.
    QmlHarness::waitFor([] { return false; }, 100);
    EXPECT_TRUE(pictures.stub->requests.isEmpty());
    // Changing the colour of a body with a picture shows the placeholder, then the picture.
    pictures.stub->answers[PictureStub::path("fujifilm-x100v", "silver")] = {
        200, "image/png", pngWithBody({40, 40}, {5, 5, 30, 20}), true};
    // The answer registered above is held back by its last field until release() is called, which
    // keeps the pill in its loading state for the checks that follow. Both properties are set with
    // no event handling between them, and the wait below expects a single request for the final
    // pair.
    pill->setProperty("modelID", "fujifilm-x100v");
    pill->setProperty("bodyColor", "silver");
    // While loading, the pill shows neither the symbol nor the image. CameraBodyView differs here:
    // it keeps its symbol visible until the picture is there.
    EXPECT_FALSE(findItem(pill, "fallback")->isVisible());
    EXPECT_FALSE(findItem(pill, "bodyImage")->isVisible());
    // The request has to be at the stub before release(), so that there is a held answer to let
    // go.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return pictures.stub->requests.size() == 1; }, 5000));
    pictures.stub->release(PictureStub::path("fujifilm-x100v", "silver"));
    ASSERT_TRUE(settled(pictureOf(pill)));
    EXPECT_TRUE(findItem(pill, "bodyImage")->isVisible());
}

// Two views side by side: one with an empty slug, which stays on the symbol, and one whose held
// answer lets the test see the symbol during loading and the filled picture after it.
TEST(CameraBodyView, SymbolInsetSizeAndFill) {
    Pictures pictures;
    pictures.stub->answers[PictureStub::path("fujifilm-x-t5", "silver", "lg")] = {
        200, "image/png", pngWithBody({20, 10}, {0, 0, 20, 10}, QColor("#C0C0C0")), true};
    RecipesHarness harness;
    auto root = harness.scene(R"(
Rectangle {
    width: 300; height: 200; color: "black"
    property alias empty: empty
    property alias filled: filled
    CameraBodyView { id: empty; width: 120; height: 80; bodySlug: ""; accessibilityLabel: "FUJIFILM X-E2" }
    CameraBodyView { id: filled; x: 150; width: 35; height: 24; bodySlug: "fujifilm-x-t5"; color: "silver"; size: "lg"; contentMode: "fill" }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(300, 200));
    auto* empty = root->property("empty").value<QQuickItem*>();
    auto* symbol = findItem(empty, "fallback");
    EXPECT_TRUE(symbol->isVisible());
    // An inset of 12 on both sides leaves 120 − 2 × 12 = 96 for the width.
    EXPECT_EQ(symbol->x(), 12);
    EXPECT_EQ(symbol->y(), 12);
    EXPECT_EQ(symbol->width(), 96);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(empty)->text(QAccessible::Name), "FUJIFILM X-E2");

    auto* filled = root->property("filled").value<QQuickItem*>();
    EXPECT_TRUE(findItem(filled, "fallback")->isVisible()); // while it loads
    ASSERT_TRUE(QmlHarness::waitFor([&] { return pictures.stub->requests.size() == 1; }, 5000));
    pictures.stub->release(PictureStub::path("fujifilm-x-t5", "silver", "lg"));
    ASSERT_TRUE(settled(pictureOf(filled)));
    // The address ends in slug, colour and size, so this shows that all three properties reached
    // the picture model.
    EXPECT_TRUE(pictureOf(filled)->property("address").toUrl().toString().endsWith("/fujifilm-x-t5/silver/lg.png"));
    EXPECT_FALSE(findItem(filled, "fallback")->isVisible());
    // Untrimmed, filled: the 2:1 picture covers the whole 35 × 24 frame and nothing beyond it.
    const QImage image = harness.render(root.get(), QSize(300, 200));
    // To fill 35 × 24, the 20 × 10 picture is scaled by the larger ratio, 24 / 10 = 2.4, to 48 ×
    // 24. Merely fitted it would be 35 × 17.5 and leave black bands of about 3 above and below,
    // which the first two points, one pixel inside opposite corners, would hit.
    for (QPointF p : {QPointF(151, 1), QPointF(184, 23), QPointF(167, 12)})
        EXPECT_TRUE(near(pixelAt(image, root->window(), p), QColor("#C0C0C0"), 6)) << p.x() << "," << p.y();
    // The view ends at x = 150 + 35 = 185. The scaled picture is 13 wider than the frame, so
    // without clipping a centred one would spill about 6.5 past each side and colour this point.
    EXPECT_TRUE(near(pixelAt(image, root->window(), {186, 12}), Qt::black, 6));
    EXPECT_TRUE(near(pixelAt(image, root->window(), {167, 26}), Qt::black, 6));
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

using Scope = RecipeBrowsingScope;

// The scene owns the scope: the pill reports a choice through scopeWritten and shows it once the
// handler has written it back to the bound property. `openAtAdd` records showPopover at the moment
// addCameras fires and starts as true, so a later false can come only from the handler. The tall
// window leaves room for the popover under the pill.
const char* kPillScene = R"(
Item {
    width: 700; height: 700
    required property CameraSelectorModel selector
    property browsingScope scope
    property alias pill: pill
    property int adds: 0
    property bool openAtAdd: true
    property int writes: 0
    CameraSelectorPill {
        id: pill; x: 200; y: 10
        selector: parent.selector
        scope: parent.scope
        onScopeWritten: (s) => { parent.writes++; parent.scope = s }
        onAddCameras: { parent.adds++; parent.openAtAdd = pill.showPopover }
    }
})";

// One pill in a window, with a profile and a starting scope. Member order matters: the selector
// takes the address of `source`, and the root is declared after the objects it uses, so it is
// destroyed first.
struct PillScene {
    // The profile is set before the scene is created because the pill may rewrite its scope from
    // the cameras when it comes on screen. If the scene fails to load, `root` and `pill` stay
    // null, so tests assert on `root` before they call any helper.
    explicit PillScene(std::optional<Profile> profile, Scope scope) {
        source.setProfile(std::move(profile));
        root = harness.scene(kPillScene, {{"selector", QVariant::fromValue<QObject*>(&selector)},
                                          {"scope", QVariant::fromValue(BrowsingScopeValue(std::move(scope)))}});
        if (!root) return;
        harness.render(root.get(), QSize(700, 700));
        pill = root->property("pill").value<QQuickItem*>();
    }
    // Read from the scene's own property rather than from the pill, so it shows what was really
    // written back.
    Scope scope() const { return root->property("scope").value<BrowsingScopeValue>().scope(); }
    QString label() const { return findItem(pill, "label")->property("text").toString(); }
    // Searches the whole window from its content item, since the popover's content is not to be
    // found among the pill's own items. The result is null while no such item exists.
    QQuickItem* inPopover(const char* name) const { return findItem(root->window()->contentItem(), name); }
    QObject* popover() const { return pill->findChild<QObject*>("popover"); }
    bool opened() const { return popover()->property("opened").toBool(); }
    // Rows are rebuilt after a choice: let the layout place them before the next click.
    void click(QQuickItem* item) {
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item));
        QmlHarness::waitFor([] { return false; }, 30);
    }
    // Clicks the pill, which toggles, so call it just while the popover is closed. The result of
    // the wait is dropped; tests assert opened() themselves.
    void open() {
        click(pill);
        QmlHarness::waitFor([&] { return opened(); });
    }
    Pictures pictures;
    FixedProfileSource source;
    // The pill's state, made with the profile as the recipes view model makes it.
    CameraSelectorModel selector{&source};
    RecipesHarness harness;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* pill = nullptr;
};

// The order of the ids counts: the first is the primary camera. Colours are keyed by model id and
// may be left out.
Profile cameras(std::vector<std::string> ids, std::map<std::string, std::string> colours = {}) {
    Profile p;
    p.cameras = std::move(ids);
    p.cameraColors = std::move(colours);
    return p;
}

// Walks one open popover through every kind of row, checking after each choice the scope, and in
// most cases the label, with the popover still open at the end.
TEST(CameraSelectorPill, ShowsTheBodyAndOpensAPopoverThatStaysOpenAfterChoices) {
    PillScene s(cameras({"fujifilm-x100v", "ricoh-gr-iv"}, {{"fujifilm-x100v", "silver"}}), Scope::primaryCamera());
    ASSERT_NE(s.root, nullptr);
    EXPECT_EQ(s.pill->height(), 38);
    EXPECT_EQ(s.label(), "FUJIFILM\nX100V");
    auto* body = findItem(s.pill, "body");
    EXPECT_TRUE(body->isVisible());
    EXPECT_FALSE(findItem(s.pill, "symbol")->isVisible());
    EXPECT_TRUE(pictureOf(body)->property("address").toUrl().path().endsWith("/fujifilm-x100v/silver/sm.png"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(s.pill)->text(QAccessible::Name), "Camera profile");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(body)->text(QAccessible::Name), "FUJIFILM X100V");

    // A click opens the popover beneath the pill, the chevron up.
    s.open();
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(findItem(s.pill, "chevron")->rotation(), 180);
    auto* content = s.inPopover("workspacePopover");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->width(), 300);
    // The pill sits at y = 10 and is 38 high, so its lower edge is at 48 and the content must
    // begin below that.
    EXPECT_GT(content->mapToScene({0, 0}).y(), 10 + 38);
    // The primary camera's row is marked; the add button reads "Edit cameras".
    auto* first = s.inPopover("camera_fujifilm-x100v");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(first)->state().selected);
    EXPECT_EQ(s.inPopover("addButton")->property("title").toString(), "Edit cameras");
    EXPECT_FALSE(s.inPopover("invitation")->isVisible());

    // "All": scope and label follow, the popover stays open.
    s.click(s.inPopover("allRow"));
    EXPECT_EQ(s.scope(), Scope::allBrands());
    EXPECT_EQ(s.label(), "ALL");
    EXPECT_TRUE(findItem(s.pill, "symbol")->isVisible());
    EXPECT_TRUE(s.opened());

    // The second camera's row writes `camera` with its id; the first writes `primaryCamera`.
    s.click(s.inPopover("camera_ricoh-gr-iv"));
    EXPECT_EQ(s.scope(), Scope::camera("ricoh-gr-iv"));
    EXPECT_EQ(s.label(), "RICOH\nGR IV");
    s.click(s.inPopover("camera_fujifilm-x100v"));
    EXPECT_EQ(s.scope(), Scope::primaryCamera());

    // A brand row: only its mark and name react, and the marked row shows the model menu.
    auto* ricoh = s.inPopover("brand_ricoh");
    // Clicks a blank part of the row instead of its centre, so click() can't be used. The scope
    // must stay as the previous choice left it.
    QTest::mouseClick(s.root->window(), Qt::LeftButton, {}, ricoh->mapToScene({200, 16}).toPoint());
    QmlHarness::waitFor([] { return false; }, 30);
    EXPECT_EQ(s.scope(), Scope::primaryCamera());
    s.click(findItem(ricoh, "button"));
    EXPECT_EQ(s.scope(), Scope::brand(CameraBrand::ricoh));
    EXPECT_EQ(s.label(), "RICOH\nALL");
    // The choice rebuilt the rows, so the earlier pointer may no longer be valid and the row is
    // looked up again.
    ricoh = s.inPopover("brand_ricoh");
    EXPECT_TRUE(findItem(ricoh, "modelMenu")->isVisible());
    EXPECT_FALSE(findItem(s.inPopover("brand_fujifilm"), "modelMenu")->isVisible());
    EXPECT_TRUE(s.opened());
}

TEST(CameraSelectorPill, TheModelMenuWritesTheBrandWithAModel) {
    PillScene s(cameras({"fujifilm-x100v"}), Scope::brand(CameraBrand::fujifilm));
    ASSERT_NE(s.root, nullptr);
    s.open();
    auto* fuji = s.inPopover("brand_fujifilm");
    auto* menu = findItem(fuji, "modelMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_LE(menu->width(), 120);
    // "All" is entry 0, so a brand without a model selects it and the models start at index 1.
    EXPECT_EQ(menu->property("currentIndex").toInt(), 0);
    const QStringList entries = menu->property("entries").toStringList();
    // Entry 2 is clicked and read below, so a shorter list has to stop the test here.
    ASSERT_GT(entries.size(), 3);
    EXPECT_EQ(entries.first(), "All");

    s.click(menu);
    // The entries may not exist until the menu has opened, hence the null check before
    // isVisible().
    ASSERT_TRUE(QmlHarness::waitFor([&] { return s.inPopover("entry2") && s.inPopover("entry2")->isVisible(); }));
    s.click(s.inPopover("entry2"));
    const auto scope = s.scope();
    ASSERT_EQ(scope.kind(), Scope::Kind::brand);
    ASSERT_TRUE(scope.modelID().has_value());
    // The scope holds a model id while the menu holds display names, so the id is looked up to
    // compare the two.
    EXPECT_EQ(QString::fromStdString(CameraModel::find(*scope.modelID())->name), entries[2]);
    EXPECT_EQ(s.label(), "FUJIFILM\n" + entries[2]);
    EXPECT_TRUE(s.opened());
    menu = findItem(s.inPopover("brand_fujifilm"), "modelMenu");
    EXPECT_EQ(menu->property("currentIndex").toInt(), 2);

    // The marked brand row clears the model.
    s.click(findItem(s.inPopover("brand_fujifilm"), "button"));
    EXPECT_EQ(s.scope(), Scope::brand(CameraBrand::fujifilm));

    // A model id the menu does not hold: no current entry.
    s.root->setProperty("scope", QVariant::fromValue(BrowsingScopeValue(Scope::brand(CameraBrand::fujifilm, std::string("ricoh-gr-iv")))));
    menu = findItem(s.inPopover("brand_fujifilm"), "modelMenu");
    // The id belongs to a Ricoh body while the scope names Fujifilm. A known id is therefore not
    // enough: it must be among the brand's own entries, or the menu goes blank and the label shows
    // a dash.
    EXPECT_EQ(menu->property("currentIndex").toInt(), -1);
    EXPECT_EQ(menu->property("displayText").toString(), "");
    EXPECT_EQ(s.label(), QString::fromUtf8("—"));
}

TEST(CameraSelectorPill, TheAddButtonClosesThePopoverFirst) {
    PillScene s(std::nullopt, Scope::primaryCamera());
    ASSERT_NE(s.root, nullptr);
    // No cameras: back to all brands when the pill comes on screen.
    EXPECT_EQ(s.scope(), Scope::allBrands());
    // Exactly one write: the correction must neither be missed nor repeat itself after the scope
    // comes back through the binding.
    EXPECT_EQ(s.root->property("writes").toInt(), 1);
    s.open();
    ASSERT_TRUE(s.opened());
    EXPECT_TRUE(s.inPopover("invitation")->isVisible());
    auto* add = s.inPopover("addButton");
    EXPECT_EQ(add->property("title").toString(), "Add Camera");
    s.click(add);
    EXPECT_EQ(s.root->property("adds").toInt(), 1);
    // showPopover was already false when addCameras fired, so whatever the handler opens does not
    // compete with the popover.
    EXPECT_FALSE(s.root->property("openAtAdd").toBool());
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !s.popover()->property("visible").toBool(); }));
    EXPECT_EQ(findItem(s.pill, "chevron")->rotation(), 0);

    // A second click on the pill while open closes it.
    s.open();
    ASSERT_TRUE(s.opened());
    // The press could close the popover and the click that follows open it again. Checking
    // showPopover as well as `visible` catches a pill that ends up open.
    s.click(s.pill);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !s.popover()->property("visible").toBool(); }));
    EXPECT_FALSE(s.pill->property("showPopover").toBool());
}

} // namespace
} // namespace zarid

namespace zarid {
namespace {

// The picker reports whole new id and colour values through `edited`, and the scene assigns them
// back to the bound properties; without that the rows would not show the edit. The starting ids
// hold one Ricoh body and one id that belongs to neither tested tab.
const char* kPickerScene = R"(
Rectangle {
    width: 640; height: 320; color: "black"
    property var ids: ["ricoh-gr-iv", "canon-eos-r5"]
    property var colours: ({})
    property int edits: 0
    property alias picker: picker
    CameraMultiSelect {
        id: picker; x: 10; y: 10; width: 600; height: 280
        selected: parent.ids; selectedColors: parent.colours
        onEdited: (ids, colours) => { parent.edits++; parent.ids = ids; parent.colours = colours }
        actionFooter: Component { ZaridButton { objectName: "save"; title: "Save" } }
    }
})";

// Reads the names from the list's model, not from row items, so rows scrolled out of view are
// counted too.
QStringList listed(QQuickItem* list) {
    QStringList out;
    const QVariantList rows = list->property("model").toList();
    for (const QVariant& row : rows) out << row.toMap()["name"].toString();
    return out;
}

TEST(CameraMultiSelect, ListHeightSearchTabsPicksAndColours) {
    // No Pictures object is made here, so the application has to be created directly, ahead of the
    // harness.
    ensureGuiApplication();
    RecipesHarness harness;
    auto root = harness.scene(kPickerScene);
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(640, 320));
    auto* picker = root->property("picker").value<QQuickItem*>();
    auto* list = findItem(picker, "modelList");
    ASSERT_NE(list, nullptr);
    // The height is checked again with three matches and with none: it must stay 172 whatever the
    // list holds, so the layout does not jump while typing.
    EXPECT_EQ(list->height(), 172);
    EXPECT_EQ(listed(list).size(), 28);
    auto* footer = findItem(picker, "save");
    ASSERT_NE(footer, nullptr);
    EXPECT_NEAR(footer->mapToItem(picker, {footer->width(), 0}).x(), 600, 0.5);

    // The Ricoh tab counts the picked Ricoh body; the unknown id stays untouched.
    auto* ricohTab = findItem(picker, "tab_ricoh");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ricohTab)->text(QAccessible::Name), "Ricoh cameras, 1 of 7 selected");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(findItem(picker, "tab_fujifilm"))->state().selected);

    // Typing filters as the user types.
    auto* search = findItem(picker, "search");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(search));
    // Key events go to the focused item, so without focus the text below would not reach the
    // search field.
    ASSERT_TRUE(search->hasActiveFocus());
    // The outer spaces are deliberate: the names listed below match "X1" but not " X1 ", so the
    // filter has to trim, while the field itself keeps the text as typed.
    for (char c : std::string(" X1 ")) QTest::keyClick(root->window(), c);
    QmlHarness::waitFor([] { return false; }, 30);
    EXPECT_EQ(listed(list), (QStringList{"X100F", "X100V", "X100VI"}));
    EXPECT_EQ(list->height(), 172);

    // A click on a row picks it with its first colour and shows the swatches.
    auto* row = findItem(picker, "row_fujifilm-x100v");
    ASSERT_NE(row, nullptr);
    // A point near the row's left end. The same spot is used for unpicking later, when the
    // swatches are showing, and must hit the row and not a swatch.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, row->mapToScene({30, 16}).toPoint());
    QmlHarness::waitFor([] { return false; }, 30);
    EXPECT_EQ(root->property("edits").toInt(), 1);
    EXPECT_TRUE(root->property("ids").toStringList().contains("fujifilm-x100v"));
    EXPECT_TRUE(root->property("ids").toStringList().contains("canon-eos-r5"));
    EXPECT_EQ(root->property("colours").toMap()["fujifilm-x100v"].toString(), "black");
    row = findItem(picker, "row_fujifilm-x100v");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().selected);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), "FUJIFILM X100V");
    auto* silver = findItem(row, "swatch_silver");
    ASSERT_NE(silver, nullptr);
    EXPECT_TRUE(silver->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(findItem(row, "swatch_black"))->state().selected);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(silver)->text(QAccessible::Name), "Silver");

    // A swatch click sets the colour and leaves the pick alone.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(silver));
    QmlHarness::waitFor([] { return false; }, 30);
    // One more edit, not two: the click on the swatch must not also reach the row beneath it,
    // which would unpick the camera.
    EXPECT_EQ(root->property("edits").toInt(), 2);
    EXPECT_EQ(root->property("colours").toMap()["fujifilm-x100v"].toString(), "silver");
    EXPECT_TRUE(root->property("ids").toStringList().contains("fujifilm-x100v"));
    row = findItem(picker, "row_fujifilm-x100v");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(findItem(row, "swatch_silver"))->state().selected);

    // The other brand's tab keeps the search text and filters with it.
    // (Tabs and rows are rebuilt after every edit: look them up again.)
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(picker, "tab_ricoh")));
    QmlHarness::waitFor([] { return false; }, 30);
    EXPECT_EQ(search->property("text").toString(), " X1 ");
    // No Ricoh name matches "X1", so an empty list shows that the kept text is applied to the new
    // tab.
    EXPECT_TRUE(listed(list).isEmpty());
    EXPECT_EQ(list->height(), 172);

    // Unpicking drops the colour too.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(findItem(picker, "tab_fujifilm")));
    QmlHarness::waitFor([] { return false; }, 30);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, findItem(picker, "row_fujifilm-x100v")->mapToScene({30, 16}).toPoint());
    QmlHarness::waitFor([] { return false; }, 30);
    EXPECT_FALSE(root->property("ids").toStringList().contains("fujifilm-x100v"));
    // A colour left behind would be stored for a camera that is no longer picked, so the id and
    // its colour entry must go together.
    EXPECT_FALSE(root->property("colours").toMap().contains("fujifilm-x100v"));
}

} // namespace
} // namespace zarid
