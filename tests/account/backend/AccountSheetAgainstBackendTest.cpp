// The account sheet inside the session gate against a real zarid-backend,
// driven with real clicks and keys: a save typed into the form reaches the
// profile row, and deleting the account removes the row and brings back the
// sign-in screen; a picked picture, cropped, becomes the avatar.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "../AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "backend/services/ServiceTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Runs the account sheet inside the session gate with real services behind it. SetUp() builds the
// gate while signed out, signs in, and waits until the sheet's form is filled. Tests then act
// through click() and key presses and compare the outcome with the database through column(). The
// services are declared before the view model and the QML items that use them, so they are
// destroyed after those.
class AccountSheetAgainstBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::registerFonts(); }

    // The name given at sign-up is also the display name that the form starts with.
    Session account = BackendTestServer::instance().signUp("Sheet");
    TestClient backend;
    std::unique_ptr<AuthService> auth = std::make_unique<AuthService>(*backend.client);
    std::unique_ptr<ProfileService> profiles = std::make_unique<ProfileService>(*backend.client, false);
    // The account screens over the services, the settings sheet open.
    std::unique_ptr<AccountViewModel> accountView =
        std::make_unique<AccountViewModel>(AccountViewModel::Services{auth.get(), profiles.get(), nullptr});
    AccountHarness harness;
    std::unique_ptr<QQuickItem> root;

    void SetUp() override {
        // The session check at start has to end first, so that the gate is built in a settled
        // signed-out state.
        spinUntil([&] { return !auth->isLoading(); });
        accountView->setShowProfile(true);
        root = harness.item(R"(
Item {
    id: testRoot
    width: 1000; height: 800
    property AccountViewModel account
    AuthGate {
        anchors.fill: parent
        account: testRoot.account
        signedInContent: Component {
            Item {
                objectName: "signedIn"
                AccountSettingsSheet { model: testRoot.account.settings }
            }
        }
    }
})",
                            {{"account", QVariant::fromValue<QObject*>(accountView.get())}});
        ASSERT_NE(root, nullptr);
        harness.render(root.get(), QSize(1000, 800));
        // Signing in only after the gate is on screen makes it switch from the sign-in form to its
        // signed-in content, as it does for a user.
        await(backend.client->auth().signInWithPassword(QString::fromStdString(account.email), "secret-pass"));
        spinUntil([&] { return shown("signedIn") && profiles->hasProfile(); });
        ASSERT_TRUE(shown("signedIn"));
        // The form fills once the profile is there.
        spinUntil([&] { return model() && model()->isHydrated(); });
    }
    // Takes the model from the sheet, which is the first child of the signed-in item, so that
    // item's child order matters. Gives null while the gate shows something else, as after an
    // account deletion.
    AccountSettingsModel* model() {
        QQuickItem* signedIn = findItem(root.get(), "signedIn");
        if (!signedIn || signedIn->childItems().isEmpty()) return nullptr;
        return signedIn->childItems().first()->property("model").value<AccountSettingsModel*>();
    }
    QQuickItem* find(const char* name) { return findItem(root.get(), name); }
    bool shown(const char* name) {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Scrolls the nearest flickable around the item so that the item sits 40 units below its top
    // edge, as far as the content allows. With y at 700, a content height of 1000 and a view
    // height of 600, the wanted 660 is cut to 400. Without a flickable around the item nothing
    // happens.
    void reveal(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            // The bio field's own scroller is passed over, since moving it would not bring the
            // field into view.
            if (!p->inherits("QQuickFlickable") || p->objectName() == "bioScroller") continue;
            // Measured against the content item, so the result does not depend on how far the view
            // is scrolled already.
            const qreal y = item->mapToItem(p->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
            // Never below zero: content shorter than the view would otherwise give std::clamp an
            // upper bound under its lower one, which is undefined.
            const qreal maxY = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp<qreal>(y - 40, 0, maxY));
            QCoreApplication::processEvents();
            return;
        }
    }
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        reveal(item);
        // The centre is worked out after scrolling, because reveal() may have moved the item. The
        // click goes to the window, so an item lying on top would receive it instead.
        QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(item));
    }
    std::string column(const std::string& name) {
        return BackendTestServer::instance().sql("select coalesce(" + name + "::text, '<null>') from public.profiles where id = '" +
                                                 account.userId + "'");
    }
};

} // namespace

TEST_F(AccountSheetAgainstBackend, ReturnSavesWhatWasTyped) {
    click("bioField");
    typeText(root->window(), "Classic Chrome");
    click("displayNameField");
    // The click may put the cursor anywhere in the name; End makes sure that " K" is appended to
    // "Sheet".
    QTest::keyClick(root->window(), Qt::Key_End);
    typeText(root->window(), " K");
    // Return is pressed in the name field, yet it saves the whole form, including the bio typed
    // before.
    QTest::keyClick(root->window(), Qt::Key_Return);
    spinUntil([&] { return column("bio") == "Classic Chrome"; });
    EXPECT_EQ(column("bio"), "Classic Chrome");
    EXPECT_EQ(column("display_name"), "Sheet K");
    // The row changes before the answer is back at the client, so the model needs a moment longer
    // to settle.
    spinUntil([&] { return !model()->isSaving() && !model()->canSave(); });
    EXPECT_FALSE(find("saveButton")->isEnabled()); // nothing left to save
    EXPECT_FALSE(shown("saveError"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST_F(AccountSheetAgainstBackend, DeletingTheAccountRemovesTheRowAndShowsTheSignInScreen) {
    // Shows that the row is there now, so that the count of 0 at the end means something.
    ASSERT_EQ(column("id"), account.userId);
    click("deleteAccountButton");
    // The dialog fades in; keys and clicks wait until it is fully shown.
    spinUntil([&] { return find("deleteAccountDialog")->opacity() == 1.0; }, 2000);
    QTest::keyClick(root->window(), Qt::Key_Return); // never deletes
    EXPECT_FALSE(model()->isDeletingAccount());
    click("deleteAccountConfirm");
    EXPECT_TRUE(model()->isDeletingAccount());
    spinUntil([&] { return shown("signInForm"); });
    EXPECT_TRUE(shown("signInForm"));
    // The signed-in content is gone altogether, not just hidden, so model() must not be used from
    // here on.
    EXPECT_EQ(find("signedIn"), nullptr);
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(BackendTestServer::instance().sql("select count(*) from public.profiles where id = '" + account.userId + "'"),
              "0");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST_F(AccountSheetAgainstBackend, ACroppedPictureBecomesTheAvatarAsA512PixelJpeg) {
    TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "portrait.png").string());
    // A tall picture, so that a square result can only come from the crop.
    QImage picture(1365, 2048, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(file));
    QQuickItem* sheet = findItem(root.get(), "signedIn")->childItems().first();
    ASSERT_EQ(column("avatar_url"), "<null>");

    // Escape leaves the crop only; the sheet stays with its picture unchanged.
    sheet->setProperty("pickedImage", QUrl::fromLocalFile(file));
    spinUntil([&] { return shown("cropViewport"); });
    ASSERT_TRUE(shown("cropViewport"));
    QTest::keyClick(root->window(), Qt::Key_Escape);
    spinUntil([&] { return !shown("avatarCropView"); }, 2000);
    EXPECT_FALSE(shown("avatarCropView"));
    EXPECT_TRUE(shown("accountModal"));
    EXPECT_EQ(column("avatar_url"), "<null>");

    // Return uses the photo: the avatars bucket gets a 512 × 512 JPEG.
    sheet->setProperty("pickedImage", QUrl::fromLocalFile(file));
    spinUntil([&] { return shown("cropViewport"); });
    QTest::keyClick(root->window(), Qt::Key_Return);
    // Both conditions are needed, as the row can hold the address before the service has finished
    // its upload.
    spinUntil([&] { return column("avatar_url") != "<null>" && !profiles->isUploadingAvatar(); });
    EXPECT_FALSE(shown("avatarCropView"));
    const std::string url = column("avatar_url");
    const std::string base = BackendTestServer::instance().baseUrl();
    // rfind() with position 0 matches only at the start, so this checks that the address begins
    // with the server's base, which is then cut off because get() takes a path.
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;
    EXPECT_NE(url.find("/avatars/"), std::string::npos) << url;
    const HttpReply stored = BackendTestServer::instance().get(url.substr(base.size()));
    ASSERT_EQ(stored.status, 200);
    // These two bytes open every JPEG; the picked file was a PNG, so the picture was encoded anew.
    EXPECT_TRUE(stored.body.startsWith("\xff\xd8"));
    const QImage avatar = QImage::fromData(stored.body);
    EXPECT_EQ(avatar.size(), QSize(512, 512));
    EXPECT_TRUE(profiles->avatarError().isEmpty());
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}
