#include "app/ZaridApp.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "account/AccountViewModel.hpp"
#include "app/AppViewModel.hpp"
#include "app/QmlSetup.hpp"
#include "backend/services/AnalyticsClient.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/BackendClient.hpp"
#include "backend/services/ProfileService.hpp"
#include "backend/services/SupabaseRecipeRepository.hpp"
#include "camera/services/CameraConnectionStore.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "core/Log.hpp"
#include "core/StartupTimeline.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/SingleInstance.hpp"
#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "templates/views/CameraBodyImageLoader.hpp"

namespace zarid {

namespace {

constexpr const char* kZaridAppLog = "ZaridApp";

bool envFlag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::string(v) != "0";
}

} // namespace

ZaridApp::ZaridApp(QGuiApplication& application, QStringList arguments)
    : application_(application), arguments_(std::move(arguments)) {
    launchArgument_ = app::parseLaunchArgument(arguments_.value(1), QDir::currentPath());
}

ZaridApp::~ZaridApp() {
    engine_.reset();
    // The backend client is the application's child made before these
    // services, so the application would delete it first; the services end
    // their realtime channels on it, so they go now, newest first.
    delete account_;
    account_ = nullptr;
    delete profileService_;
    profileService_ = nullptr;
    delete authService_;
    authService_ = nullptr;
    delete recipeStore_;
    recipeStore_ = nullptr;
    // The camera link is the application's child too: its workers finish
    // the jobs already queued (a recipe being written to the camera) before
    // main ends the process without the application's own teardown.
    delete cameraConnection_;
    cameraConnection_ = nullptr;
}

ZaridApp::Start ZaridApp::start() {
    // One instance per user: a running one gets the argument and raises its window.
    instance_ = new platform::SingleInstance(platform::SingleInstance::defaultSocketPath(), this);
    switch (instance_->forward(app::instanceMessage(launchArgument_))) {
    case platform::SingleInstance::Forward::delivered: return Start::handedOver;
    case platform::SingleInstance::Forward::unanswered:
        std::fprintf(stderr, "zarid: a running zarid did not answer; try again, or end it first.\n");
        return Start::failed;
    case platform::SingleInstance::Forward::noInstance: break;
    }
    startup::mark("single-instance check done");
    if (!createServices()) return Start::failed;
    startup::mark("services made");
    connect(instance_, &platform::SingleInstance::messageReceived, this, &ZaridApp::messageReceived);
    instance_->listen();
    if (!loadWindow()) return Start::failed;
    startup::mark("window loaded");
    openArgument(launchArgument_);
    return Start::running;
}

bool ZaridApp::createServices() {
    // 1–2. The photo library (its rating store, edit clipboard and the
    // bookmarked sources) and the open-photo document, with the library
    // views' state over them.
    AppViewModel::Options shellOptions;
    shellOptions.audioEnabled = !envFlag("ZARID_NO_AUDIO");
    shell_ = std::make_unique<AppViewModel>(shellOptions);

    // 3. The one backend client, shared by everything below.
    QSettings settings;
    QString error;
    if (!BackendConfig::load(settings, &error)) {
        std::fprintf(stderr, "zarid: %s\n", qPrintable(error));
        return false;
    }
    BackendClient& client = BackendClient::shared();
    // Camera-body pictures come from the same backend's public storage.
    CameraBodyImageLoader::shared().setBaseUrl(client.config().baseURL);

    // 4. The recipe catalogue, from its files at once, following the backend
    // live; loaded whenever someone signs in.
    RecipeStore::Options recipeOptions;
    // Photos the store deletes or replaces leave the photo cache.
    recipeOptions.forgetCachedPhoto = [](const RecipePhoto& photo) { RecipePhotoCache::shared().invalidatePhoto(photo); };
    recipeStore_ = new RecipeStore(std::make_shared<SupabaseRecipeRepository>(client), recipeOptions, &application_);
    recipeStore_->startRealtimeListener(client);
    RecipeStore* recipes = recipeStore_;
    client.auth().addListener(recipes, [recipes, &client](AuthChangeEvent event, const std::optional<AuthSession>& session) {
        const bool valid = session && session->expiresAt - client.now() >= AuthClient::kExpiryMargin;
        if ((event == AuthChangeEvent::initialSession && valid) || (event == AuthChangeEvent::signedIn && session))
            recipes->load();
    });

    // 5–6. The account session (loading until the stored one is judged) and the profile.
    authService_ = new AuthService(client, &application_);
    profileService_ = new ProfileService(client, true, &application_);

    // 7. The USB camera link; the engine's views find it as a singleton.
    engine_ = std::make_unique<QQmlApplicationEngine>();
    cameraConnection_ = camera::startCameraLink();

    // 8. Whether the network is there, for the views' offline states.
    reachability_ = new NetworkReachability(std::make_unique<SystemNetworkPathSource>(), &application_);

    // The account screens over the session, the profile and the network.
    account_ = new AccountViewModel({authService_, profileService_, reachability_}, &application_);
    shell_->setAccount(account_);
    // The signed-in window's recipes mode is made with these.
    shell_->setRecipeServices({recipeStore_, profileService_, authService_, reachability_});

    // 9. The application becoming active refreshes a stale catalogue while signed in.
    AuthService* auth = authService_;
    activation_.emplace([auth] { return auth->isAuthenticated(); },
                        [recipes](double maxAge) { recipes->refreshIfStale(maxAge); });
    connect(&application_, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { activation_->applicationStateChanged(state); });

    // 10. Analytics, last.
    configureAnalytics();

    updater_ = new app::SoftwareUpdateService(this);

    client.send("GET", "/health").then(this, [&client](const HttpResult& r) {
        if (r.status != 200)
            log::warning("BackendClient", "The backend at " + client.config().baseText().toStdString() +
                                              " is not reachable; signing in waits until it is.");
    });
    return true;
}

bool ZaridApp::loadWindow() {
    QQmlApplicationEngine& engine = *engine_;
    app::setUpEngine(engine, cameraConnection_);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &application_,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(shell_.get())},
                                 {QStringLiteral("shell"), QVariant::fromValue(this)},
                                 {QStringLiteral("account"), QVariant::fromValue(account_)}});
    engine.load(QUrl(QStringLiteral("qrc:/Zarid/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window_) {
        connect(window_, &QQuickWindow::frameSwapped, this, [] { startup::mark("first frame swapped"); },
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    return true;
}

void ZaridApp::openArgument(const app::LaunchArgument& argument) {
    // The stored sources come back; a folder argument opens, a media file
    // opens its folder with the file selected, anything else is ignored.
    QStringList startArguments{arguments_.value(0)};
    if (argument.kind == app::LaunchArgument::Kind::path) startArguments << argument.path;
    shell_->start(startArguments);
    if (argument.kind == app::LaunchArgument::Kind::link) handleOpenURL(argument.link);
}

void ZaridApp::handleOpenURL(const QUrl& url) {
    if (app::isAuthCallback(url))
        authService_->handleIncomingURL(url);
    else
        log::info(kZaridAppLog, "ignored a link that is no account callback");
}

void ZaridApp::messageReceived(const QString& message) {
    raiseWindow();
    const app::LaunchArgument argument = app::parseLaunchArgument(message, QDir::rootPath());
    switch (argument.kind) {
    case app::LaunchArgument::Kind::link: handleOpenURL(argument.link); break;
    case app::LaunchArgument::Kind::path:
        // Later starts send absolute paths; anything relative is refused.
        if (QDir::isAbsolutePath(message) || message.startsWith("file:")) shell_->openLaunchArgument(argument.path);
        break;
    case app::LaunchArgument::Kind::none: break;
    }
}

void ZaridApp::raiseWindow() {
    if (!window_) return;
    if (window_->windowStates() & Qt::WindowMinimized) window_->showNormal();
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void ZaridApp::showAbout() {
    if (aboutShown_) return;
    aboutShown_ = true;
    emit aboutShownChanged();
}

void ZaridApp::dismissAbout() {
    if (!aboutShown_) return;
    aboutShown_ = false;
    emit aboutShownChanged();
}

} // namespace zarid
