// The Zarid.Camera components in a QML engine, driven by real mouse and key
// events; one upload goes through the dialog to the simulated body.
#include "camera/CameraQtTestSupport.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "camera/views/UploadToCameraButtonController.hpp"
#include "camera/views/UploadToCameraDialogViewModel.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;
using SK = UploadToCameraDialogViewModel::StatusKind;

namespace {

// Takes the real waiting out of an upload: the sleeper returns at once and the dialog closes 0 ms
// after success, so a test can simply wait for the dismissed signal.
UploadToCameraDialogViewModel::Options instantUpload() {
    UploadToCameraDialogViewModel::Options o;
    o.sleeper = [](std::chrono::milliseconds) {};
    o.autoCloseDelay = std::chrono::milliseconds(0);
    return o;
}

// Goes through JSON text because the recipe's own JSON type and Qt's are different; the resulting
// map is what a QML "property var" can hold. Text that does not parse to an object would end up as
// an empty map.
QVariantMap recipeMap(const Recipe& r) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.toJson().dump())).object().toVariantMap();
}

// The modules are set up in the constructor body, when the base class has already built the
// engine, and so before a scene can import Zarid.Camera. The store is passed as a plain pointer
// and has to outlive the harness, which is why tests declare the fixture first.
struct CameraHarness : UiHarness {
    explicit CameraHarness(CameraConnectionStore* store) { test::setUpCameraModules(engine(), store); }
    // Ownership moves to the returned pointer once the cast has succeeded. If the text does not
    // load or its root is not a QQuickItem, the result is null and the first pointer still deletes
    // whatever was created, so callers assert on the result before using it.
    std::unique_ptr<QQuickItem> scene(const QByteArray& body, const QVariantMap& props = {}) {
        auto object = createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Camera\n" + body, props);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }
};

// The view model comes in through the root's vm property and remains owned by the test. The root
// has the 800 by 760 size that the tests render, which puts the point (5, 5) on the scrim, outside
// the card.
const QByteArray kDialogScene = R"(
Item {
    width: 800; height: 760
    property UploadToCameraDialogViewModel vm
    UploadToCameraDialog { viewModel: parent.vm }
})";

// A missing row gives -1, which equals neither 0 (hidden) nor 1 (shown), so a comparison cannot
// succeed by accident for a row that is not there. Slots count from 1 here.
double dotOpacity(QQuickItem* root, int slot) {
    QQuickItem* row = findItem(root, ("slotRow" + std::to_string(slot)).c_str());
    return row ? findItem(row, "dot")->opacity() : -1;
}

} // namespace

TEST(CameraQml, EveryComponentLoadsWithoutWarnings) {
    StoreFixture f;
    f.browser->add(xt5());
    CameraHarness harness(f.store.get());
    UploadToCameraDialogViewModel vm(*f.store, fujifilmRecipe(), instantUpload());
    const std::pair<const char*, QByteArray> scenes[] = {
        {"button", "Item { width: 300; height: 300; UploadToCameraButton { y: 100; width: 200; recipe: parent.recipe } property var recipe }"},
        {"dialog", kDialogScene},
        {"picker", "UploadToCameraSlotPicker { width: 340; slotLabels: ['A','B','','D','E','F','G']; isLoading: true }"},
        {"card", "UploadToCameraSetupCard { width: 340; cameraDisplayName: 'FUJIFILM X-T5'; note: 'C2 now holds part of this recipe; upload again to finish.' }"},
        {"help", "Item { width: 800; height: 760; CameraSetupHelpSheet {} }"},
        {"steps", "CameraSetupSteps { width: 300 }"},
    };
    for (const auto& [name, qml] : scenes) {
        // The item is destroyed at the end of each pass, before the view model it points to, which
        // lives until the test ends.
        auto item = harness.scene(qml, {{"vm", QVariant::fromValue(&vm)}, {"recipe", recipeMap(fujifilmRecipe())}});
        ASSERT_NE(item, nullptr) << name;
        harness.render(item.get(), QSize(800, 760));
    }
    // Warnings pile up over the whole loop and are checked once, after rendering, so that those
    // raised during layout and painting count as well as those from loading.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(CameraQml, HoveringTheUnavailableButtonShowsTheReason) {
    StoreFixture f;
    CameraHarness harness(f.store.get());
    auto root = harness.scene("Item { width: 400; height: 300; property var recipe; "
                              "UploadToCameraButton { objectName: 'b'; x: 100; y: 150; width: 200; recipe: parent.recipe } }",
                              {{"recipe", recipeMap(fujifilmRecipe())}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(400, 300));
    QQuickItem* bubble = findItem(root.get(), "reasonBubble");
    QQuickItem* button = findItem(root.get(), "uploadToCameraButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(bubble->property("wanted").toBool());
    QTest::mouseMove(root->window(), centreOf(button));
    // Hover handling needs the event loop, so the property is polled for up to a second instead of
    // being read right after the mouse move.
    EXPECT_TRUE(waitUntil([&] { return bubble->property("wanted").toBool(); }, 1000));
    // The controller is a property of the component itself, found by the name 'b';
    // "uploadToCameraButton" is the item within it that is hovered and clicked.
    auto* controller = root->findChild<QQuickItem*>("b")->property("controller").value<UploadToCameraButtonController*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->reasonText(), "No camera connected");
    EXPECT_LT(bubble->y(), 0); // above the button
    // The camera arrives: the bubble goes and the button is enabled.
    f.browser->add(xt5());
    // There is no wait here on purpose: add() emits the browser's signal, and the store, the
    // controller and the bindings have to follow before it returns.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(bubble->property("wanted").toBool());
    // A click opens the dialog over the window.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_NE(controller->dialog(), nullptr);
    // The search starts at the window's content item because the dialog is laid over the window
    // and is not looked for under the button's own scene.
    EXPECT_TRUE(waitUntil([&] { return findItem(root->window()->contentItem(), "uploadCard") != nullptr; }, 1000));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(CameraQml, PickerRingFollowsClicksAndKeysDriveTheDialog) {
    StoreFixture f;
    f.browser->add(xt5());
    CameraHarness harness(f.store.get());
    UploadToCameraDialogViewModel vm(*f.store, fujifilmRecipe(), instantUpload());
    int dismissed = 0;
    // The handler counts and removes nothing, so the dialog stays in the scene after a dismissal.
    // That lets this test close it twice, by Escape (1) and then by the scrim (2).
    QObject::connect(&vm, &UploadToCameraDialogViewModel::dismissed, [&] { ++dismissed; });
    auto root = harness.scene(kDialogScene, {{"vm", QVariant::fromValue(&vm)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(800, 760));
    QQuickWindow* window = root->window();
    EXPECT_EQ(dotOpacity(root.get(), 3), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "slotRow3")));
    EXPECT_EQ(vm.selectedSlot(), 3);
    // The selection reaches the view model with the click, but the dot may take a while to become
    // fully opaque, so the exact value 1 is waited for.
    EXPECT_TRUE(waitUntil([&] { return dotOpacity(root.get(), 3) == 1; }, 1000));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "slotRow5")));
    EXPECT_EQ(vm.selectedSlot(), 5);
    // Both conditions sit in one wait: choosing slot 5 must also clear the dot of slot 3, as one
    // slot is selected at a time.
    EXPECT_TRUE(waitUntil([&] { return dotOpacity(root.get(), 5) == 1 && dotOpacity(root.get(), 3) == 0; }, 1000));
    // Return is Upload: without a link to the camera it fails, and Upload is offered again.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return vm.statusKind() == SK::failed; }));
    EXPECT_TRUE(findItem(root.get(), "uploadButton")->isEnabled());
    // Clicking the card does not close; Escape does.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "subtitle")));
    EXPECT_EQ(dismissed, 0);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    // The scrim closes it too.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(CameraQml, SetupCardKeysAndHelpSheet) {
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    // The switch is set before the view model exists, so the very first probe already meets a body
    // without the PTP interface.
    cam.switches().noPtpInterface = true;
    StoreFixture f(&cam);
    f.browser->add(xt5());
    CameraHarness harness(f.store.get());
    UploadToCameraDialogViewModel vm(*f.store, fujifilmRecipe(), instantUpload());
    int dismissed = 0;
    QObject::connect(&vm, &UploadToCameraDialogViewModel::dismissed, [&] { ++dismissed; });
    auto root = harness.scene(kDialogScene, {{"vm", QVariant::fromValue(&vm)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(800, 760));
    QQuickWindow* window = root->window();
    // The probe is refused: the card replaces the form.
    ASSERT_TRUE(waitUntil([&] { return vm.statusKind() == SK::needsSetup; }));
    // The status changes first and the card's items appear afterwards, so the button gets a wait
    // of its own. The pointer found next is used until the end of the test, which relies on the
    // card keeping the same button.
    ASSERT_TRUE(waitUntil([&] { return findItem(root.get(), "tryAgainButton") != nullptr; }, 1000));
    QQuickItem* tryAgain = findItem(root.get(), "tryAgainButton");
    EXPECT_TRUE(tryAgain->isEnabled());

    // With the camera gone, "Try Again" is disabled and Return does nothing.
    f.browser->remove(xt5());
    EXPECT_FALSE(tryAgain->isEnabled());
    // With the interface back, a probe started by Return would no longer be refused for lack of
    // it. The unchanged status below therefore shows that the key did nothing, not that another
    // attempt failed the same way.
    cam.switches().noPtpInterface = false;
    QTest::keyClick(window, Qt::Key_Return);
    // Nothing happening cannot be waited for as a condition, so the event loop gets a fixed 50 ms
    // in which a stray probe could show up.
    QTest::qWait(50);
    EXPECT_EQ(vm.status(), UploadStatus::needsSetup("Probe"));

    // Help: a click on the card keeps it, a click on the backdrop closes it.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "openHelpButton")));
    EXPECT_TRUE(vm.isHelpSheetPresented());
    QQuickItem* helpCard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (helpCard = findItem(root.get(), "helpCard")) != nullptr; }, 1000));
    // Rendering again lays out the new sheet; mapToScene below needs its final position to turn
    // the card's local point (30, 30) into window coordinates.
    harness.render(root.get(), QSize(800, 760));
    QTest::mouseClick(window, Qt::LeftButton, {}, helpCard->mapToScene(QPointF(30, 30)).toPoint());
    EXPECT_TRUE(vm.isHelpSheetPresented());
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(vm.isHelpSheetPresented());
    // The backdrop click used (5, 5), the point that closes the dialog when no sheet is open. A
    // count of 0 shows that the sheet took the click and did not let it through.
    EXPECT_EQ(dismissed, 0);

    // Escape is the card's Cancel.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);

    // The camera is back and set up: Return tries again and the form returns with the names.
    f.browser->add(xt5());
    EXPECT_TRUE(tryAgain->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    // Idle alone would not say that the slot names have been read, so the end of the probe is
    // awaited too before the first label is checked.
    ASSERT_TRUE(waitUntil([&] { return vm.statusKind() == SK::idle && !vm.isProbingSlots(); }));
    EXPECT_EQ(vm.slotLabels()[0], "CUSTOM 1");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(CameraQml, OneUploadThroughTheDialog) {
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    // setSlotName and the row names count slots from 1, while slotLabels and slotContents are
    // indexed from 0: slot 6 is "slotRow6" and index 5 throughout this test.
    cam.setSlotName(6, "Old Favourite");
    StoreFixture f(&cam);
    f.browser->add(xt5());
    CameraHarness harness(f.store.get());
    UploadToCameraDialogViewModel vm(*f.store, fujifilmRecipe("Portra 400"), instantUpload());
    int dismissed = 0;
    QObject::connect(&vm, &UploadToCameraDialogViewModel::dismissed, [&] { ++dismissed; });
    auto root = harness.scene(kDialogScene, {{"vm", QVariant::fromValue(&vm)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(800, 760));
    QQuickWindow* window = root->window();
    // Not probing could also be true before the probe has begun; seeing the stored name proves
    // that it ran and finished.
    ASSERT_TRUE(waitUntil([&] { return !vm.isProbingSlots() && vm.slotLabels()[5] == "Old Favourite"; }));
    QQuickItem* upload = findItem(root.get(), "uploadButton");
    EXPECT_FALSE(upload->isEnabled());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "slotRow6")));
    EXPECT_TRUE(upload->isEnabled());
    // Typing in the name field: lower case comes out upper case.
    QQuickItem* field = findItem(root.get(), "slotNameField");
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(field));
    // The click may leave the cursor anywhere in the text. End moves it behind the last character,
    // so the typed letter turns "PORTRA 400" into "PORTRA 400X".
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, Qt::Key_X);
    EXPECT_EQ(vm.slotName(), "PORTRA 400X");
    // The field is checked as well as the view model because the upper-cased text has to come back
    // to what the user sees.
    EXPECT_EQ(field->property("text").toString(), "PORTRA 400X");
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(upload));
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_EQ(vm.status(), UploadStatus::done(0));
    EXPECT_EQ(cam.slotContents()[5].name, "PORTRA 400X");
    EXPECT_TRUE(cam.violations().empty());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST(CameraQml, TheDialogShowsWhyARecipeIsRefusedAndWritesNothing) {
    SimulatedFujifilmCamera cam(SpecData::fujifilmPTP());
    StoreFixture f(&cam);
    f.browser->add(xt5());
    CameraHarness harness(f.store.get());
    // The recipe reaches the button as the recipe detail hands it over, in its JSON form.
    Recipe r = fujifilmRecipe("Someone's Recipe");
    // 5505 lies between the steps 5500 and 5510, so this one value makes the recipe impossible to
    // write exactly, and the refusal must come before anything is sent.
    r.settings.whiteBalance = "5505K";
    auto root = harness.scene("Item { width: 800; height: 760; property var recipe; "
                              "UploadToCameraButton { objectName: 'b'; x: 300; y: 700; width: 200; recipe: parent.recipe } }",
                              {{"recipe", recipeMap(r)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(800, 760));
    QQuickWindow* window = root->window();
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(root.get(), "uploadToCameraButton")));
    QQuickItem* content = window->contentItem();
    QQuickItem* slot = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (slot = findItem(content, "slotRow4")) != nullptr; }, 1000));
    auto* controller = root->findChild<QQuickItem*>("b")->property("controller").value<UploadToCameraButtonController*>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->dialog(), nullptr);
    // The probe has to be over before the transcript is cleared below; traffic it produced later
    // would be counted as the upload's.
    ASSERT_TRUE(waitUntil([&] { return !controller->dialog()->isProbingSlots(); }));
    harness.render(root.get(), QSize(800, 760));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(slot));
    cam.clearTranscript(); // the probe's reads and slot selections
    const auto before = cam.slotContents();
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(findItem(content, "uploadButton")));
    QQuickItem* reason = nullptr;
    // The item can exist while hidden, so visibility is part of the condition. The lookup is
    // repeated on each poll, and the pointer it leaves behind is used below.
    ASSERT_TRUE(waitUntil([&] {
        reason = findItem(content, "failedReason");
        return reason && reason->isVisible();
    }, 1000));
    EXPECT_EQ(reason->property("text").toString().toStdString(),
              "White Balance \"5505K\" falls between this camera's steps of 10 K. Nothing was written to the camera.");
    // Gives late camera traffic 100 ms to turn up. The empty transcript is the stricter check: it
    // would also reveal a read or a slot selection, which leave the slot contents unchanged.
    QTest::qWait(100);
    EXPECT_TRUE(cam.transcript().empty());
    EXPECT_EQ(cam.slotContents(), before);
    EXPECT_TRUE(findItem(content, "uploadButton")->isEnabled());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}
