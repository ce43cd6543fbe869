// The sign-in screen against a real zarid-backend: the gate and AuthView in
// the QML harness, driven with real mouse and key events.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "../AccountTestSupport.hpp"
#include "account/AuthForm.hpp"
#include "backend/services/ServiceTestSupport.hpp"
#include "ui/UiSetup.hpp"
#include "ui/UiTestSupport.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Plays a user at the sign-in screen and checks two sides of each step: which named items the gate
// shows, and what the AuthService behind it reports. Input goes in as window events, the service
// exchanges requests with the running backend, and spinUntil lets replies arrive before the
// checks. Every test gets its own client, service, view model and gate, while the backend instance
// is shared, so accounts need distinct emails.
class SignInAgainstBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::registerFonts(); }

    // Declaration order matters: the service is built from this client and the view model from the
    // service. Destruction runs in reverse, so the gate goes first and the client last.
    TestClient backend;
    std::unique_ptr<AuthService> auth = std::make_unique<AuthService>(*backend.client);
    AccountViewModel account{{auth.get(), nullptr, nullptr}};
    AccountHarness harness;
    std::unique_ptr<QQuickItem> gate;

    void SetUp() override {
        spinUntil([&] { return !auth->isLoading(); });
        gate = harness.item(R"(
AuthGate {
    width: 900; height: 700
    signedInContent: Component { Rectangle { objectName: "signedIn"; color: "black" } }
})",
                            {{"account", QVariant::fromValue<QObject*>(&account)}});
        ASSERT_NE(gate, nullptr);
        harness.render(gate.get(), QSize(900, 700));
    }
    QQuickItem* find(const char* name) { return findItem(gate.get(), name); }
    // An item that does not exist yet counts as not shown, so waits can poll for screens still to
    // be created. isVisible() is also false when an ancestor is hidden.
    bool shown(const char* name) {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void click(const char* name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));
    }
    void type(const char* name, const QString& text) {
        // Keys are sent to the window, not to an item, so the click must first give the field the
        // focus.
        click(name);
        typeText(gate->window(), text);
    }
    static QString uniqueEmail(const char* who) {
        static int n = 0;
        return QString("%1-%2-%3@example.com").arg(who).arg(QCoreApplication::applicationPid()).arg(++n);
    }
};

} // namespace

TEST_F(SignInAgainstBackend, SignUpGivesASession) {
    EXPECT_TRUE(shown("signInForm"));
    click("signUpPromptLink");
    type("displayNameField", "Nora");
    type("emailField", uniqueEmail("nora"));
    type("passwordField", "secret-pass");
    click("createAccountButton");
    spinUntil([&] { return shown("signedIn"); });
    EXPECT_TRUE(shown("signedIn"));
    EXPECT_EQ(auth->userMetadata().value("display_name").toString(), "Nora");
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join("\n").toStdString();
}

TEST_F(SignInAgainstBackend, WrongPasswordShowsTheBackendsMessage) {
    const Session account = BackendTestServer::instance().signUp("Wrong");
    type("emailField", QString::fromStdString(account.email));
    type("passwordField", "not-the-password");
    click("signInButton");
    // Waits for both, because the lines below read the message and the button's enabled state.
    spinUntil([&] { return !auth->isSubmitting() && shown("errorLine"); });
    EXPECT_EQ(find("errorLine")->property("text").toString(), "Invalid login credentials");
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_TRUE(find("signInButton")->isEnabled()); // the texts stay for another try
}

TEST_F(SignInAgainstBackend, ResetLinkFromTheOutboxLeadsToANewPassword) {
    const Session account = BackendTestServer::instance().signUp("Reset");
    click("forgotPasswordLink");
    type("emailField", QString::fromStdString(account.email));
    click("sendResetButton");
    spinUntil([&] { return shown("successLine"); });
    EXPECT_EQ(find("successLine")->property("text").toString(), "Check your email for the reset link");

    const auto outbox = BackendTestServer::instance().get("/__test/outbox").json();
    ASSERT_FALSE(outbox.empty());
    const std::string link = outbox.back()["link"].get<std::string>();
    // get() is given a path, so the base URL's length is cut off the front of the link. The 303 is
    // not followed; its Location is handed to the service by hand, as the desktop would deliver
    // it.
    const auto verify = BackendTestServer::instance().get(link.substr(BackendTestServer::instance().baseUrl().size()));
    ASSERT_EQ(verify.status, 303);
    auth->handleIncomingURL(QUrl(QString::fromUtf8(verify.header("Location"))));
    spinUntil([&] { return shown("resetPasswordForm"); });
    ASSERT_TRUE(shown("resetPasswordForm"));
    EXPECT_TRUE(find("newPasswordField")->property("text").toString().isEmpty()); // a fresh screen

    type("newPasswordField", "brand-new-pass");
    type("confirmPasswordField", "brand-new-pass");
    click("updatePasswordButton");
    spinUntil([&] { return shown("signedIn"); });
    EXPECT_TRUE(shown("signedIn"));
    EXPECT_FALSE(auth->needsPasswordReset());

    // The new password signs in.
    TestClient other;
    AuthService second(*other.client);
    spinUntil([&] { return !second.isLoading(); });
    second.signIn(QString::fromStdString(account.email), "brand-new-pass");
    // Ends on either outcome, so a refusal is reported with its message.
    spinUntil([&] { return second.isAuthenticated() || !second.errorMessage().isEmpty(); });
    EXPECT_TRUE(second.isAuthenticated()) << second.errorMessage().toStdString();
}

TEST_F(SignInAgainstBackend, WebProviderThenCancelLeavesNoMessage) {
    click("googleButton");
    // Nothing spins between the click and these checks: the URL must be opened and the waiting
    // state shown within the click itself.
    ASSERT_TRUE(backend.opened.isValid());
    EXPECT_TRUE(auth->isSubmitting());
    EXPECT_TRUE(shown("waitingForBrowser"));
    // The stand-in provider answers the browser; the user cancels before the link comes back.
    const std::string pathAndQuery =
        backend.opened.toString(QUrl::FullyEncoded).toStdString().substr(BackendTestServer::instance().baseUrl().size());
    // The redirect's target is deliberately not passed to handleIncomingURL, so the sign-in is
    // still pending when it is cancelled.
    ASSERT_EQ(BackendTestServer::instance().get(pathAndQuery).status, 302);
    click("cancelWebSignInLink");
    spinUntil([&] { return !auth->isSubmitting(); });
    EXPECT_FALSE(auth->isSubmitting());
    EXPECT_TRUE(auth->errorMessage().isEmpty());
    EXPECT_FALSE(shown("waitingForBrowser"));
    EXPECT_FALSE(shown("errorLine"));
    EXPECT_TRUE(find("googleButton")->isEnabled());
    EXPECT_FALSE(auth->isAuthenticated());
}
