// The camera picker sheet and the account sheet's camera card in the QML
// harness (any warning fails), with real clicks and keys: Save and Return
// only once something changed, Escape cancels, the card's pills follow the
// profile and "Add Camera" asks the host for the picker while the sheet's
// own keys rest. The backend never answers here.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "account/CameraPickerModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "recipes/views/CameraBodyPictureModel.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

class CameraViewsQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpViewTests(); }
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    AccountHarness harness;
    // The sheets' models, as the account view model makes them (they outlive the views).
    AccountSettingsModel settings;
    CameraPickerModel picks;
    std::unique_ptr<QQuickItem> root;

    void SetUp() override { QmlHarness::waitFor([] { return false; }, 50); }
    void TearDown() override {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
    void load(const QByteArray& body) {
        settings.setAuthService(offline.auth.get());
        settings.setProfileService(&profiles);
        picks.setProfileService(&profiles);
        root = harness.item(body, {{"settings", QVariant::fromValue<QObject*>(&settings)},
                                   {"picks", QVariant::fromValue<QObject*>(&picks)}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(1000, 800));
    }
    QQuickItem* find(const char* name) {
        QQuickItem* item = findItem(root.get(), name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    void click(const char* name) { QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(find(name))); }
    void key(Qt::Key k) { QTest::keyClick(root->window(), k); }
};

Profile withCameras(std::vector<std::string> cameras) {
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.username = "mika";
    p.cameras = std::move(cameras);
    return p;
}

} // namespace

TEST_F(CameraViewsQml, PickerSavesOnlyAChangeAndEscapeCancels) {
    picks.setInitialSelection({"fujifilm-x100v"});
    picks.setInitialColors({{"fujifilm-x100v", "silver"}});
    load(R"(
Item {
    width: 1000; height: 800
    property AccountSettingsModel settings
    property CameraPickerModel picks
    property int saves: 0
    property int cancels: 0
    property alias picker: picker
    CameraPickerSheet {
        id: picker
        model: parent.picks
        onSaved: parent.saves++
        onCancel: parent.cancels++
    }
})");
    auto* model = root->property("picker").value<QQuickItem*>()->property("model").value<CameraPickerModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->selected(), QStringList{"fujifilm-x100v"});
    QQuickItem* save = find("cameraSaveButton");

    key(Qt::Key_Return); // nothing to save
    EXPECT_FALSE(model->isSaving());
    EXPECT_TRUE(model->saveError().isEmpty());

    // Picking a body and dropping it again leaves Save off.
    click("row_fujifilm-x100f");
    EXPECT_FALSE(save->property("isDisabled").toBool());
    click("row_fujifilm-x100f");
    EXPECT_TRUE(save->property("isDisabled").toBool());

    // A colour of the picked body alone is a change; Return saves it (and
    // fails here, offline: the error stands above Save, which is on again).
    click("swatch_black");
    EXPECT_EQ(model->selectedColors().value("fujifilm-x100v").toString(), "black");
    key(Qt::Key_Return);
    QmlHarness::waitFor([&] { return !model->isSaving() && !model->saveError().isEmpty(); }, 5000);
    QQuickItem* error = find("cameraSaveError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_LT(error->mapToScene({0, 0}).y(), save->mapToScene({0, 0}).y());
    EXPECT_FALSE(save->property("isDisabled").toBool());
    EXPECT_EQ(root->property("saves").toInt(), 0);

    key(Qt::Key_Escape);
    EXPECT_EQ(root->property("cancels").toInt(), 1);
}

TEST_F(CameraViewsQml, TheCardShowsTheProfileCamerasAndAsksForThePicker) {
    load(R"(
Item {
    width: 1000; height: 800
    property AccountSettingsModel settings
    property CameraPickerModel picks
    property int dismissals: 0
    property alias sheet: sheet
    AccountSettingsSheet {
        id: sheet
        model: parent.settings
        onDismiss: parent.dismissals++
    }
})");
    QQuickItem* sheet = root->property("sheet").value<QQuickItem*>();
    profiles.setCurrentProfileForTest(withCameras({}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("cameraPills")->isVisible()); // no pill area at all
    EXPECT_TRUE(find("addCameraButton")->isVisible());

    profiles.setCurrentProfileForTest(withCameras({"fujifilm-x-h2", "old-body", "ricoh-gr-iii"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("cameraPills")->isVisible());
    EXPECT_NE(findItem(root.get(), "cameraPill_fujifilm-x-h2"), nullptr);
    EXPECT_NE(findItem(root.get(), "cameraPill_ricoh-gr-iii"), nullptr);
    EXPECT_EQ(findItem(root.get(), "cameraPill_old-body"), nullptr);
    EXPECT_EQ(find("cameraPill_ricoh-gr-iii")->property("bodyColor").toString(), "black");

    // The pill's remove control writes (and fails here: the error shows in the form).
    auto* model = sheet->property("model").value<AccountSettingsModel*>();
    QQuickItem* remove = findItem(find("cameraPill_fujifilm-x-h2"), "removeButton");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(remove));
    QmlHarness::waitFor([&] { return !model->saveError().isEmpty(); }, 5000);
    EXPECT_NE(findItem(root.get(), "cameraPill_fujifilm-x-h2"), nullptr);

    // Under the picker the card is blurred and covered by a scrim of its
    // own rounded shape; both leave with the picker.
    QQuickItem* card = find("accountCard");
    QQuickItem* cover = find("pickerCoverScrim");
    ASSERT_TRUE(card && cover);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(card->property("coverBlur").toDouble(), 0.0);
    const QPointF inside = card->mapToScene({card->width() - 30, card->height() - 8});
    const QPointF corner = card->mapToScene({1, 1});
    const QImage open = root->window()->grabWindow();

    click("addCameraButton");
    EXPECT_TRUE(sheet->property("showCameraPicker").toBool());
    ASSERT_TRUE(QmlHarness::waitFor([&] {
        return cover->opacity() == 1.0 && card->property("coverBlur").toDouble() == 8.0;
    }));
    EXPECT_EQ(cover->mapRectToScene(cover->boundingRect()), card->mapRectToScene(card->boundingRect()));
    EXPECT_EQ(cover->property("radius").toDouble(), 14.0);
    const QImage covered = root->window()->grabWindow();
    const QColor before = pixelAt(open, root->window(), inside), after = pixelAt(covered, root->window(), inside);
    EXPECT_NEAR(after.redF(), before.redF() * 0.55, 0.02) << describe(before) << " " << describe(after);
    EXPECT_NEAR(after.blueF(), before.blueF() * 0.55, 0.02) << describe(before) << " " << describe(after);
    // Outside the rounded corner nothing is darkened.
    EXPECT_EQ(pixelAt(covered, root->window(), corner), pixelAt(open, root->window(), corner));
    // The host's picker owns Escape now: the sheet stays.
    key(Qt::Key_Escape);
    EXPECT_EQ(root->property("dismissals").toInt(), 0);
    sheet->setProperty("showCameraPicker", false);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !cover->isVisible() && card->property("coverBlur").toDouble() == 0.0; }));
    key(Qt::Key_Escape);
    EXPECT_EQ(root->property("dismissals").toInt(), 1);
}
