// The account button in the QML harness (any warning fails): the account's
// initials, the hover ring that fades in only under the pointer, and a click
// that asks for the sheet.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

// Checks an AccountButton in a small scene whose model is wired to an offline auth service and a
// profile service. The profile is set only after the scene has been rendered, so the initials must
// reach the button through change notifications, not at construction. After that, real mouse
// events move on and off the button, then click beside it and on it. The root item is declared
// after the model and services, so it is destroyed before them.
TEST(AccountButtonQml, ShowsTheInitialsRingsOnHoverAndAsksForTheSheetOnClick) {
    ensureGuiApplication();
    ui::registerFonts();
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    AccountSettingsModel account;
    account.setAuthService(offline.auth.get());
    account.setProfileService(&profiles);
    AccountHarness harness;
    // The predicate never turns true, so this waits the full 50 ms; the signed-out start is
    // delivered here and cannot clear the profile set further down.
    QmlHarness::waitFor([] { return false; }, 50);
    auto root = harness.item(R"(
Item {
    width: 200; height: 120
    property int clicks: 0
    property AccountSettingsModel account
    AccountButton {
        objectName: "button"
        x: 80; y: 40
        model: parent.account
        onClicked: parent.clicks++
    }
})",
                             {{"account", QVariant::fromValue<QObject*>(&account)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(200, 120));
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.displayName = "Mika Hayes";
    profiles.setCurrentProfileForTest(p);
    QCoreApplication::processEvents();

    QQuickItem* button = findItem(root.get(), "button");
    QQuickItem* ring = findItem(root.get(), "hoverRing");
    QQuickItem* initials = findItem(root.get(), "initials");
    ASSERT_TRUE(button && ring && initials);
    EXPECT_EQ(initials->property("text").toString(), "MH");
    EXPECT_EQ(button->width(), 38);
    EXPECT_EQ(ring->opacity(), 0.0);

    QQuickWindow* window = root->window();
    QTest::mouseMove(window, centreOf(button));
    // The ring fades, so its opacity is polled for up to two seconds; exactly 1.0 means the fade
    // has ended.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return ring->opacity() == 1.0; }, 2000));
    // The button starts at (80, 40), so (5, 5) lies well outside it.
    QTest::mouseMove(window, QPoint(5, 5));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return ring->opacity() == 0.0; }, 2000));

    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(root->property("clicks").toInt(), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}
