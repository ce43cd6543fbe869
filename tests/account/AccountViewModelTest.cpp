// The account screens' view model without QML: the sign-in form follows the
// gate (a fresh, empty one at each appearance of the sign-in screen), the
// sheets open with fresh models over the services and hold the window's
// gate while up, the picker starts from the profile's cameras, the sheet
// tells while its account deletion runs, and the offline flag follows the
// network.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AccountTestSupport.hpp"
#include "account/AccountViewModel.hpp"
#include "backend/services/ProfileService.hpp"
#include "platform/NetworkReachability.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

struct ManualPath : NetworkPathSource {
    void start() override {}
    void stop() override {}
};

} // namespace

TEST(AccountViewModel, TheSignInFormIsFreshAtEachAppearanceOfTheSignInScreen) {
    ensureGuiApplication();
    OfflineAuth offline(false);
    AccountViewModel account({offline.auth.get(), nullptr, nullptr});
    EXPECT_EQ(account.gate()->screen(), AuthGateState::Loading);
    EXPECT_EQ(account.authForm(), nullptr);

    offline.client->auth().start(); // nothing stored: the sign-in screen
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isLoading(); }, 5000));
    ASSERT_EQ(account.gate()->screen(), AuthGateState::SignIn);
    QPointer<AuthForm> signIn = account.authForm();
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->mode(), AuthForm::SignIn);
    EXPECT_EQ(signIn->authService(), offline.auth.get());
    signIn->setEmail("ada@example.com");

    // A pending recovery shows the reset screen with its own form; the
    // sign-in screen after it starts empty again.
    offline.auth->setNeedsPasswordReset(true);
    ASSERT_EQ(account.gate()->screen(), AuthGateState::ResetPassword);
    ASSERT_NE(account.authForm(), nullptr);
    EXPECT_NE(account.authForm(), signIn.data());
    EXPECT_EQ(account.authForm()->mode(), AuthForm::ResetPassword);
    offline.auth->setNeedsPasswordReset(false);
    ASSERT_NE(account.authForm(), nullptr);
    EXPECT_EQ(account.authForm()->mode(), AuthForm::SignIn);
    EXPECT_TRUE(account.authForm()->email().isEmpty());
    // The replaced forms go once the event loop runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(signIn.isNull());
}

TEST(AccountViewModel, SheetsOpenWithFreshModelsAndHoldTheGateWhileUp) {
    ensureGuiApplication();
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.cameras = {"fujifilm-x100v"};
    p.cameraColors = {{"fujifilm-x100v", "silver"}};
    profiles.setCurrentProfileForTest(p);
    AccountViewModel account({offline.auth.get(), &profiles, nullptr});
    QSignalSpy changes(&account, &AccountViewModel::sheetsChanged);
    EXPECT_FALSE(account.isSheetPresented());
    EXPECT_EQ(account.settings(), nullptr);

    account.setShowProfile(true);
    EXPECT_TRUE(account.isSheetPresented());
    QPointer<AccountSettingsModel> first = account.settings();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->authService(), offline.auth.get());
    EXPECT_EQ(first->profileService(), &profiles);
    account.setShowProfile(true); // no change, no signal
    EXPECT_EQ(changes.count(), 1);

    // The picker over the sheet starts from the profile's cameras.
    account.setShowCameraPicker(true);
    ASSERT_NE(account.cameraPicker(), nullptr);
    EXPECT_EQ(account.cameraPicker()->selected(), QStringList{"fujifilm-x100v"});
    EXPECT_EQ(account.cameraPicker()->selectedColors().value("fujifilm-x100v").toString(), "silver");
    account.setShowCameraPicker(false);
    EXPECT_TRUE(account.isSheetPresented()); // the settings are still up

    // Closed, the last model stays for a leaving sheet; the next opening is a new one.
    account.setShowProfile(false);
    EXPECT_FALSE(account.isSheetPresented());
    EXPECT_EQ(account.settings(), first.data());
    account.setShowProfile(true);
    EXPECT_NE(account.settings(), first.data());
    EXPECT_EQ(changes.count(), 5);
}

// The account deletion runs from the first press to the backend's answer;
// a refusal ends it with the message in the sheet, which is still up.
TEST(AccountViewModel, TheDeletionRunsUntilTheBackendAnswers) {
    ensureGuiApplication();
    OfflineAuth offline(true, true);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return offline.auth->isAuthenticated(); }, 5000));
    ProfileService profiles{*offline.client, false};
    AccountViewModel account({offline.auth.get(), &profiles, nullptr});
    EXPECT_FALSE(account.isDeletingAccount());
    account.setShowProfile(true);
    AccountSettingsModel* sheet = account.settings();
    sheet->setShowDeleteAccount(true);
    EXPECT_FALSE(account.isDeletingAccount());
    QFuture<void> deletion = sheet->deleteAccount(); // refused: nobody answers
    EXPECT_TRUE(account.isDeletingAccount());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return deletion.isFinished(); }, 5000));
    EXPECT_FALSE(account.isDeletingAccount());
    EXPECT_TRUE(account.showProfile());
    EXPECT_FALSE(sheet->deleteAccountError().isEmpty());
}

TEST(AccountViewModel, OfflineFollowsTheNetwork) {
    ensureGuiApplication();
    OfflineAuth offline;
    ProfileService profiles{*offline.client, false};
    auto path = std::make_unique<ManualPath>();
    ManualPath* source = path.get();
    NetworkReachability reachability(std::move(path));
    AccountViewModel account({offline.auth.get(), &profiles, &reachability});
    QSignalSpy offlineChanges(&account, &AccountViewModel::isOfflineChanged);
    EXPECT_FALSE(account.isOffline());
    emit source->pathChanged(false);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return account.isOffline(); }, 2000));
    emit source->pathChanged(true);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !account.isOffline(); }, 2000));
    EXPECT_EQ(offlineChanges.count(), 2);
    // Without a reachability the network counts as there.
    AccountViewModel bare({offline.auth.get(), &profiles, nullptr});
    EXPECT_FALSE(bare.isOffline());
}
