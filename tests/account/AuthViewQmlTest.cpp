// The sign-in screen and its gate in the QML harness (any warning fails),
// driven with real mouse and key events.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "AccountTestSupport.hpp"
#include "account/AccountViewModel.hpp"
#include "account/AuthForm.hpp"
#include "platform/ReduceMotion.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// The view a test creates is a local of its body, so it is destroyed before the form and the QML
// engine it uses, which are members here. The mouse and key helpers work through the window of the
// rendered item, so call view() before any of them.
class AuthViewQml : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        ui::registerFonts();
    }
    OfflineAuth offline;
    AccountHarness harness;

    AuthForm form;

    // The service and the mode are set before the item exists, so the view is right from its first
    // frame. A switch duration of 0 lets tests check the new form straight after a click. A view
    // that fails to load comes back null, which each test asserts first.
    std::unique_ptr<QQuickItem> view(AuthForm::Mode initialMode = AuthForm::SignIn) {
        form.setAuthService(offline.auth.get());
        form.start(initialMode);
        auto root = harness.item("AuthView { switchDuration: 0 }", {{"form", QVariant::fromValue<QObject*>(&form)}});
        if (root) harness.render(root.get(), QSize(900, 700));
        return root;
    }
    static AuthForm* formOf(QQuickItem* root) { return root->property("form").value<AuthForm*>(); }
    static void click(QQuickItem* item) { QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item)); }
    // The click gives the field the focus, which the typed keys follow. Text already in the field
    // stays, so a second call adds to it.
    static void type(QQuickItem* field, const QString& text) {
        click(field);
        typeText(field->window(), text);
    }
    // An item counts as shown only if it exists and it and all its parents are visible. A false
    // result therefore covers both a hidden item and one that was never created, or a mistyped
    // name.
    static bool shown(QQuickItem* root, const char* name) {
        QQuickItem* item = findItem(root, name);
        return item && item->isVisible();
    }
};

} // namespace

TEST_F(AuthViewQml, EachModeShowsItsForm) {
    auto root = view();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shown(root.get(), "signInForm"));
    EXPECT_TRUE(shown(root.get(), "appleButton"));
    EXPECT_TRUE(shown(root.get(), "googleButton"));
    EXPECT_FALSE(shown(root.get(), "errorLine"));
    EXPECT_EQ(findItem(root.get(), "subtitle")->property("text").toString(), "Sign in to your account");

    click(findItem(root.get(), "signUpPromptLink"));
    EXPECT_TRUE(shown(root.get(), "signUpForm"));
    EXPECT_TRUE(shown(root.get(), "displayNameField"));
    EXPECT_EQ(findItem(root.get(), "subtitle")->property("text").toString(), "Create your account");
    // The forgotten password link is reached from the sign-in form, so the walk goes back there
    // first.
    click(findItem(root.get(), "signInPromptLink"));
    click(findItem(root.get(), "forgotPasswordLink"));
    EXPECT_TRUE(shown(root.get(), "forgotPasswordForm"));
    EXPECT_FALSE(shown(root.get(), "appleButton"));
    click(findItem(root.get(), "backToSignInLink"));
    EXPECT_TRUE(shown(root.get(), "signInForm"));
    // Checked at the end, so a QML warning from any of the switches above fails the test.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST_F(AuthViewQml, ResetModeHasNoProvidersOrLinks) {
    auto root = view(AuthForm::ResetPassword);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shown(root.get(), "resetPasswordForm"));
    for (const char* name : {"appleButton", "googleButton", "forgotPasswordLink", "signUpPromptLink", "backToSignInLink"})
        EXPECT_FALSE(shown(root.get(), name)) << name;
    auto* update = findItem(root.get(), "updatePasswordButton");
    type(findItem(root.get(), "newPasswordField"), "abcde");
    type(findItem(root.get(), "confirmPasswordField"), "abcde");
    EXPECT_FALSE(update->isEnabled());
    // One more letter makes six characters in the new password against five in the confirmation.
    // That is enough to enable the button, although the two differ; the mismatch is reported only
    // after the click.
    type(findItem(root.get(), "newPasswordField"), "f");
    EXPECT_TRUE(update->isEnabled());
    click(update);
    EXPECT_EQ(offline.auth->errorMessage(), "Passwords do not match");
    EXPECT_TRUE(shown(root.get(), "errorLine"));
    EXPECT_EQ(findItem(root.get(), "errorLine")->property("text").toString(), "Passwords do not match");
}

TEST_F(AuthViewQml, TypedTextsEnableTheButtonAndReturnDoesNotSubmit) {
    auto root = view();
    ASSERT_NE(root, nullptr);
    auto* signIn = findItem(root.get(), "signInButton");
    EXPECT_FALSE(signIn->isEnabled());
    type(findItem(root.get(), "emailField"), " ");
    type(findItem(root.get(), "passwordField"), "pw");
    // Shows that the typed space reached the C++ form untrimmed, and a single space is enough of
    // an email to enable the button.
    EXPECT_EQ(formOf(root.get())->email(), " ");
    EXPECT_TRUE(signIn->isEnabled());
    // The password field still has the focus and the button is enabled, so only the handling of
    // the key keeps the form from being sent. The two checks after it cover a request still
    // running and one that has already failed.
    QTest::keyClick(root->window(), Qt::Key_Return);
    EXPECT_FALSE(offline.auth->isSubmitting());
    EXPECT_TRUE(offline.auth->errorMessage().isEmpty());
    // Busy: request and provider buttons off, links still work.
    offline.auth->setSubmitting(true);
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_FALSE(findItem(root.get(), "appleButton")->isEnabled());
    EXPECT_FALSE(findItem(root.get(), "googleButton")->isEnabled());
    click(findItem(root.get(), "signUpPromptLink"));
    EXPECT_TRUE(shown(root.get(), "signUpForm"));
    offline.auth->setSubmitting(false);
    // The texts stayed across the switch.
    EXPECT_EQ(findItem(root.get(), "emailField")->property("text").toString(), " ");
}

TEST_F(AuthViewQml, FailedSignInShowsTheMessageAcrossModes) {
    auto root = view();
    ASSERT_NE(root, nullptr);
    type(findItem(root.get(), "emailField"), "someone@example.com");
    type(findItem(root.get(), "passwordField"), "pw");
    click(findItem(root.get(), "signInButton"));
    // The request fails only once the event loop runs, so the test waits for the message before
    // looking at the error line.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->errorMessage().isEmpty(); }, 5000));
    EXPECT_TRUE(shown(root.get(), "errorLine"));
    click(findItem(root.get(), "signUpPromptLink"));
    EXPECT_TRUE(shown(root.get(), "errorLine"));
    EXPECT_EQ(findItem(root.get(), "errorLine")->property("text").toString(), offline.auth->errorMessage());
}

TEST_F(AuthViewQml, WaitingForTheBrowserOffersCancel) {
    auto root = view();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(shown(root.get(), "waitingForBrowser"));
    click(findItem(root.get(), "googleButton"));
    // The counter comes from the test's opener, so no real browser starts.
    EXPECT_EQ(offline.browserOpens, 1);
    EXPECT_TRUE(shown(root.get(), "waitingForBrowser"));
    click(findItem(root.get(), "cancelWebSignInLink"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isSubmitting(); }, 5000));
    EXPECT_FALSE(shown(root.get(), "waitingForBrowser"));
    // Cancelling leaves no error line, and the provider buttons can be used again at once.
    EXPECT_FALSE(shown(root.get(), "errorLine"));
    EXPECT_TRUE(findItem(root.get(), "googleButton")->isEnabled());
}

// With the desktop's animations off the glow is a still picture from its
// first moment; with them on it drifts. The form starts from the desktop.
TEST_F(AuthViewQml, TheGlowStandsStillWhenTheDesktopAsksForLessMotion) {
    // Must come before the loop, which overwrites the value the form took from the desktop.
    EXPECT_EQ(form.reduceMotion(), ReduceMotion::requested());
    for (bool reduce : {true, false}) {
        form.setReduceMotion(reduce);
        // Each pass builds a new view after the setting is changed, so the glow starts with it in
        // place and its time starts over.
        auto root = view();
        ASSERT_NE(root, nullptr);
        QQuickItem* background = findItem(root.get(), "background");
        ASSERT_NE(background, nullptr);
        QQuickItem* glow = background->childItems().value(0);
        ASSERT_NE(glow, nullptr);
        // A missing property would read as 0 and pass for a glow that stands still, so its
        // existence is checked first.
        ASSERT_TRUE(glow->property("time").isValid());
        // With motion on, the wait ends as soon as the time passes 0. With motion reduced, it runs
        // its full 300 ms and returns false, which is the expected result.
        const bool moved = QmlHarness::waitFor([&] { return glow->property("time").toDouble() > 0; }, 300);
        EXPECT_EQ(moved, !reduce) << (reduce ? "reduced" : "animated");
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
    }
}

TEST_F(AuthViewQml, GateFollowsTheSession) {
    // The fixture's service has already read its session, so this test makes one that has not
    // started and stays on the loading screen until told. The service, the account and the view
    // are declared in this order so that each is destroyed before what it uses.
    OfflineAuth session(false);
    AccountViewModel account({session.auth.get(), nullptr, nullptr});
    auto root = harness.item(R"(
AuthGate {
    width: 900; height: 700
    signedInContent: Component { Rectangle { objectName: "signedIn"; color: "black" } }
})",
                             {{"account", QVariant::fromValue<QObject*>(&account)}});
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(900, 700));
    EXPECT_TRUE(shown(root.get(), "loadingView"));
    session.client->auth().start();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !session.auth->isLoading(); }, 5000)); // nothing stored
    EXPECT_TRUE(shown(root.get(), "signInForm"));
    // The gate changes its screen together with the flag, so the new form is checked without
    // waiting.
    session.auth->setNeedsPasswordReset(true);
    EXPECT_TRUE(shown(root.get(), "resetPasswordForm"));
    session.auth->setNeedsPasswordReset(false);
    EXPECT_TRUE(shown(root.get(), "signInForm"));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}
