#pragma once
// Shared pieces of the account view tests: an account service whose backend
// never answers (every request fails at once with a network error), and a
// QML harness that knows Zarid.Account.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "account/AccountSetup.hpp"
#include "account/AccountViewModel.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/SessionStore.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/views/CameraBodyPictureModel.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::test {

struct OfflineAuth {
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<AuthService> auth;
    int browserOpens = 0;

    // `startNow`: read the stored session at once, which ends loading.
    // `signedIn`: a session good for hours is stored, so requests are sent
    // (and refused by the port a turn of the event loop later) instead of
    // failing at once for want of a session.
    explicit OfflineAuth(bool startNow = true, bool signedIn = false) {
        QString error;
        // Port 9 (discard) on the loopback: nothing listens, so requests fail fast.
        auto config = BackendConfig::make("http://127.0.0.1:9", "offline-key", &error);
        BackendClient::Options options;
        auto store = std::make_shared<InMemorySessionStore>();
        if (signedIn) {
            AuthSession s;
            s.accessToken = "offline-token";
            s.refreshToken = "offline-refresh";
            s.expiresAt = 4e9;
            s.user.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
            s.userJson = {{"id", "00000000-0000-4000-8000-000000000001"}};
            store->write(AuthClient::kSessionKey, s.toStored());
        }
        options.sessionStore = store;
        options.openUrl = [this](const QUrl&) {
            ++browserOpens;
            return true;
        };
        client = std::make_unique<BackendClient>(*config, options);
        auth = std::make_unique<AuthService>(*client);
        if (startNow) client->auth().start();
    }
};

// The start of a suite of view tests: the application and the fonts; camera
// body pictures are asked of the discard port, so nothing reaches a real
// backend.
inline void setUpViewTests() {
    ensureGuiApplication();
    ui::registerFonts();
    CameraBodyPictureModel::setDefaultBaseURL(QUrl("http://127.0.0.1:9"));
}

// A published Fujifilm recipe by "Ada".
inline Recipe publishedRecipe(Uuid id, std::string name, std::int64_t favourites = 0,
                              std::string filmSimulation = "Classic Chrome") {
    Recipe r;
    r.id = id;
    r.name = std::move(name);
    r.author = "Ada";
    r.cameraBrand = "fujifilm";
    r.settings.filmSimulation = std::move(filmSimulation);
    r.visibility = "published";
    r.favoriteCount = favourites;
    return r;
}

// Types `text` into the focused item: one key press and release per
// character, as a keyboard sends them.
inline void typeText(QQuickWindow* window, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

class AccountHarness : public QmlHarness {
public:
    AccountHarness() { test::setUpAccountModules(engine()); }
    std::unique_ptr<QQuickItem> item(const QByteArray& body, const QVariantMap& properties = {}) {
        auto object = createFromText("import QtQuick\nimport Zarid.Ui\nimport Zarid.Recipes\nimport Zarid.Account\n" + body, properties);
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
    }
};

} // namespace zarid::test
