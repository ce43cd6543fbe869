/*
 * Builds the backend-facing services at launch and connects them to the application and to QML. It
 * first offers the command line's links to an already running instance and stops there if they are
 * taken; then it loads the configuration, without which nothing further is built. The services are
 * children of the application, and the QML singletons are registered here, so this must run before
 * any QML that imports them is loaded. Sign-in events and application activation drive the recipe
 * store, while incoming links go to the auth service.
 */
#include "BackendServices.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QSettings>

#include <cstdio>

#include "backend/services/AnalyticsClient.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/ProfileService.hpp"
#include "backend/services/SupabaseRecipeRepository.hpp"
#include "core/Log.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/SingleInstance.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"

namespace zarid::app {

BackendStart startBackendServices(QGuiApplication& app, const QStringList& arguments) {
    const QList<QUrl> links = platform::SingleInstance::linksIn(arguments);
    auto* instance = new platform::SingleInstance(platform::SingleInstance::defaultSocketPath(), &app);
    // Comes before any settings or services are touched, so a process that only passes on its
    // links leaves no other work behind.
    if (instance->forward(links)) return BackendStart::handedOver;

    QSettings settings;
    QString error;
    // Must succeed before the shared client is used below, whose configuration also supplies the
    // picture address.
    if (!BackendConfig::load(settings, &error)) {
        std::fprintf(stderr, "zarid: %s\n", qPrintable(error));
        return BackendStart::failed;
    }
    BackendClient& client = BackendClient::shared();
    // Camera-body pictures come from the same backend's public storage.
    CameraBodyImageLoader::shared().setBaseUrl(client.config().baseURL);
    auto* auth = new AuthService(client, &app);
    auto* profile = new ProfileService(client, true, &app);
    configureAnalytics();
    // QML does not own an instance registered this way; the application, as parent, deletes it.
    qmlRegisterSingletonInstance("Zarid.Backend", 1, 0, "AuthService", auth);
    qmlRegisterSingletonInstance("Zarid.Backend", 1, 0, "ProfileService", profile);

    // The recipe catalogue: from its files at once, loaded when someone signs
    // in, refreshed when the application comes back while signed in.
    RecipeStore::Options recipeOptions;
    // Photos the store deletes or replaces leave the photo cache.
    recipeOptions.forgetCachedPhoto = [](const RecipePhoto& photo) { RecipePhotoCache::shared().invalidatePhoto(photo); };
    auto* recipes = new RecipeStore(std::make_shared<SupabaseRecipeRepository>(client), recipeOptions, &app);
    recipes->startRealtimeListener(client);
    client.auth().addListener(recipes, [recipes, &client](AuthChangeEvent event, const std::optional<AuthSession>& session) {
        // A restored session counts only if at least kExpiryMargin remains before it expires;
        // exactly the margin is enough. A fresh sign-in below skips this test and needs only a
        // session.
        const bool valid = session && session->expiresAt - client.now() >= AuthClient::kExpiryMargin;
        if ((event == AuthChangeEvent::initialSession && valid) || (event == AuthChangeEvent::signedIn && session))
            recipes->load();
    });
    // Passing recipes as the context ends the connection when the store is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, recipes, [recipes, &client](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && client.auth().currentSession()) recipes->refreshIfStale(5);
    });
    qmlRegisterSingletonInstance("Zarid.Recipes", 1, 0, "RecipeStore", recipes);

    // Whether the network is there, for the views' offline states.
    auto* reachability = new NetworkReachability(std::make_unique<SystemNetworkPathSource>(), &app);
    qmlRegisterSingletonInstance("Zarid.Platform", 1, 0, "NetworkReachability", reachability);

    auto route = [auth](const QUrl& link) {
        // Links with another host are dropped silently.
        if (link.host() == "auth") auth->handleIncomingURL(link);
    };
    // Connected before listening starts, so a link that arrives early already has a receiver.
    QObject::connect(instance, &platform::SingleInstance::linkReceived, auth, route);
    instance->listen();
    // No other instance took these links, so this one handles them itself, now that the auth
    // service and the recipe listener exist.
    for (const QUrl& link : links) route(link);

    // The answer has no bearing on the result: startup reports ready either way, and a status
    // other than 200 only leaves a warning in the log.
    client.send("GET", "/health").then(&app, [&client](const HttpResult& r) {
        if (r.status != 200)
            log::warning("BackendClient", "The backend at " + client.config().baseText().toStdString() +
                                              " is not reachable; signing in waits until it is.");
    });
    return BackendStart::ready;
}

} // namespace zarid::app
