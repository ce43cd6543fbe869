// The sign-in screen's form without QML: which controls each mode enables,
// password length in user-perceived characters, canonically equivalent
// passwords, and messages across mode switches.
#include <gtest/gtest.h>

#include "AccountTestSupport.hpp"
#include "account/AuthForm.hpp"
#include "account/AuthGateState.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Each test gets its own service and form, so no text or message carries over from another test.
// The service has finished loading with nobody signed in, which leaves the form usable while every
// request fails. The service is declared before the form and so outlives it; the form points at
// it, so keep this order.
class AuthFormTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so the application exists by the time the
    // service and the form are constructed.
    static void SetUpTestSuite() { ensureGuiApplication(); }
    OfflineAuth offline;
    AuthForm form;
    void SetUp() override { form.setAuthService(offline.auth.get()); }
};

} // namespace

TEST_F(AuthFormTest, EnabledControlsTable) {
    struct Case {
        const char* email;
        const char* password;
        const char* displayName;
        bool busy;
        bool signIn, signUp, reset, providers;
    };
    // The last four columns are the expected buttons. Signing in needs an email and a password,
    // signing up needs a display name as well, and a reset needs the email alone. Texts are not
    // trimmed, so the name " " in the sixth row turns sign-up on. Busy turns off all four,
    // whatever the fields hold.
    const Case cases[] = {
        {"", "", "", false, false, false, false, true},
        {" ", "x", "", false, true, false, true, true}, // one space is not empty
        {"a@b.c", "", "Ann", false, false, false, true, true},
        {"", "pw", "Ann", false, false, false, false, true},
        {"a@b.c", "pw", "", false, true, false, true, true},
        {"a@b.c", "pw", " ", false, true, true, true, true},
        {"a@b.c", "pw", "Ann", true, false, false, false, false},
        {" ", "", "", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        form.setEmail(c.email);
        form.setPassword(c.password);
        form.setDisplayName(c.displayName);
        // Sets the busy flag directly, without a request. Each row writes all four inputs, so
        // nothing is left over from the row before.
        offline.auth->setSubmitting(c.busy);
        const std::string label = std::string("'") + c.email + "' '" + c.password + "' '" + c.displayName + "' busy " +
                                  (c.busy ? "1" : "0");
        EXPECT_EQ(form.canSignIn(), c.signIn) << label;
        EXPECT_EQ(form.canSignUp(), c.signUp) << label;
        EXPECT_EQ(form.canSendReset(), c.reset) << label;
        EXPECT_EQ(form.canUseProviders(), c.providers) << label;
    }
}

TEST_F(AuthFormTest, NewPasswordCountsUserPerceivedCharacters) {
    struct Case {
        QString text;
        int characters;
    };
    const QString eAcute = QStringLiteral("e\u0301");             // e and a combining acute
    const QString thumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D"); // one emoji, two UTF-16 units
    // Three code points in five UTF-16 units, joined into one visible character. Counting units or
    // code points would give a wrong length here.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // woman ZWJ girl
    const Case cases[] = {
        {"", 0},
        {"abcde", 5},
        {"abcdef", 6},
        {"abcd" + eAcute, 5},
        {"abcde" + eAcute, 6},
        {"abcd" + thumbsUp, 5},
        {"abcde" + thumbsUp, 6},
        {"abcd" + family, 5},
        {"\r\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(AuthForm::characterCount(c.text), c.characters) << c.text.toStdString();

    // Five characters (eight UTF-16 units) keep the button off, six turn it on.
    form.setConfirmPassword("x");
    // Three letters, an emoji and an accented e make 3 + 1 + 1 = 5 characters. Counted in UTF-16
    // units they would already pass the minimum of six, so this text tells the two ways of
    // counting apart.
    form.setNewPassword("abc" + thumbsUp + eAcute);
    EXPECT_FALSE(form.canUpdatePassword());
    form.setNewPassword("abc" + thumbsUp + eAcute + "z");
    // The confirmation is only "x" and the button is on all the same: it asks for a non-empty
    // confirmation, and the comparison waits for the submit.
    EXPECT_TRUE(form.canUpdatePassword());
    form.setConfirmPassword("");
    EXPECT_FALSE(form.canUpdatePassword());
    form.setConfirmPassword("x");
    offline.auth->setSubmitting(true);
    EXPECT_FALSE(form.canUpdatePassword());
}

TEST_F(AuthFormTest, ComposedAndDecomposedPasswordsMatch) {
    // One side holds é as a single code point, the other as e followed by a combining accent. They
    // count as the same text, but letter case still matters, as the third check shows.
    EXPECT_TRUE(AuthForm::sameText(QStringLiteral("caf\u00e9-pass"), QStringLiteral("cafe\u0301-pass")));
    EXPECT_FALSE(AuthForm::sameText("secret-1", "secret-2"));
    EXPECT_FALSE(AuthForm::sameText("Secret", "secret"));

    form.start(AuthForm::ResetPassword);
    form.setNewPassword(QStringLiteral("caf\u00e9-pass"));
    form.setConfirmPassword(QStringLiteral("cafe\u0301-pass"));
    form.submitNewPassword();
    // Equal: the request is made (and fails, nobody is signed in) instead of the local message.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isSubmitting(); }, 5000));
    EXPECT_FALSE(offline.auth->errorMessage().isEmpty());
    EXPECT_NE(offline.auth->errorMessage(), "Passwords do not match");
}

TEST_F(AuthFormTest, DifferentPasswordsGiveTheMessageWithoutARequest) {
    form.start(AuthForm::ResetPassword);
    // Set by hand so that the last check can show that a failed update leaves it set.
    offline.auth->setNeedsPasswordReset(true);
    form.setNewPassword("secret-one");
    form.setConfirmPassword("secret-two");
    form.submitNewPassword();
    // The comparison happens inside the submit call itself, so the message can be checked without
    // running the event loop.
    EXPECT_EQ(offline.auth->errorMessage(), "Passwords do not match");
    EXPECT_FALSE(offline.auth->isSubmitting());
    // Equal now: the request replaces the message with its own failure,
    // and the failure keeps reset mode.
    form.setConfirmPassword("secret-one");
    form.submitNewPassword();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isSubmitting(); }, 5000));
    EXPECT_FALSE(offline.auth->errorMessage().isEmpty());
    EXPECT_NE(offline.auth->errorMessage(), "Passwords do not match");
    EXPECT_TRUE(offline.auth->needsPasswordReset());
}

TEST_F(AuthFormTest, MessagesSurviveModeSwitchesAndBackToSignInClearsTheSuccessLine) {
    form.setEmail("someone@example.com");
    form.setPassword("pw");
    form.submitSignIn();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isSubmitting(); }, 5000));
    // The message is kept as a value and compared later, so the test doesn't depend on its
    // wording.
    const QString failure = offline.auth->errorMessage();
    EXPECT_FALSE(failure.isEmpty());
    form.switchMode(AuthForm::SignUp);
    EXPECT_EQ(offline.auth->errorMessage(), failure);
    EXPECT_EQ(form.email(), "someone@example.com"); // texts survive too
    form.switchMode(AuthForm::SignIn);
    form.switchMode(AuthForm::ForgotPassword);
    // The success line is set by hand because no request can succeed against this backend.
    offline.auth->setSuccessMessage("Check your email for the reset link");
    form.backToSignIn();
    EXPECT_EQ(form.mode(), AuthForm::SignIn);
    EXPECT_TRUE(offline.auth->successMessage().isEmpty());
    // Going back clears only the success line; the earlier failure and the typed email stay.
    EXPECT_EQ(offline.auth->errorMessage(), failure);
    EXPECT_EQ(form.email(), "someone@example.com");
}

TEST_F(AuthFormTest, SubtitlesAndStartMode) {
    EXPECT_EQ(form.mode(), AuthForm::SignIn);
    EXPECT_EQ(form.subtitle(), "Sign in to your account");
    form.start(AuthForm::ResetPassword);
    EXPECT_EQ(form.subtitle(), "Choose a new password");
    // The overload that takes a mode needs no form, so these two subtitles are checked without
    // switching.
    EXPECT_EQ(AuthForm::subtitle(AuthForm::SignUp), "Create your account");
    EXPECT_EQ(AuthForm::subtitle(AuthForm::ForgotPassword), "Reset your password");
}

TEST_F(AuthFormTest, ProviderSignInWaitsForTheBrowserAndCancelLeavesNoMessage) {
    form.startGoogleSignIn();
    // The browser is opened within the call. The test's opener only counts and reports success, so
    // the sign-in stays pending until it is cancelled.
    EXPECT_EQ(offline.browserOpens, 1);
    ASSERT_TRUE(offline.auth->isWaitingForBrowser());
    EXPECT_TRUE(offline.auth->isSubmitting());
    EXPECT_FALSE(form.canUseProviders());
    form.startAppleSignIn(); // busy: nothing starts
    EXPECT_EQ(offline.browserOpens, 1);
    form.cancelWebSignIn();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return !offline.auth->isSubmitting(); }, 5000));
    // A cancelled sign-in ends like any other request but is not reported as an error.
    EXPECT_TRUE(offline.auth->errorMessage().isEmpty());
    EXPECT_FALSE(offline.auth->isWaitingForBrowser());
}

TEST(AuthGate, ScreenOrder) {
    struct Case {
        bool loading, reset, signedIn;
        AuthGateState::Screen screen;
    };
    // Loading wins over a pending reset, and the reset wins over the session. With all three flags
    // set the screen is Loading; without loading, the reset screen comes up whether or not
    // somebody is signed in.
    for (const Case c : {Case{true, true, true, AuthGateState::Loading}, Case{false, true, true, AuthGateState::ResetPassword},
                         Case{false, true, false, AuthGateState::ResetPassword},
                         Case{false, false, true, AuthGateState::SignedIn}, Case{false, false, false, AuthGateState::SignIn}})
        EXPECT_EQ(AuthGateState::screenFor(c.loading, c.reset, c.signedIn), c.screen)
            << c.loading << c.reset << c.signedIn;
}
