#pragma once
// The application object. Before anything else it looks for a running
// instance and hands it the launch argument. Otherwise it creates the
// long-lived services in a fixed order (library and open-photo document,
// backend client, recipe store, account and profile services, camera link,
// network reachability, then analytics), listens for later starts and
// loads the one main window: the menu bar, the sign-in gate and, signed in,
// its content; the help window beside it. The services live until the
// process ends; signing out only replaces the window's content.
//
// From outside arrive: the launch argument and later starts' arguments (a
// folder or media file opens in the library; a link reaches the account
// service only when it is an account callback; a later start also raises
// the window) and the application becoming active (a stale recipe
// catalogue is refreshed while signed in).
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/shell/ActivationRefresh.hpp"
#include "app/shell/IncomingLinks.hpp"
#include "app/shell/SoftwareUpdateService.hpp"

class QGuiApplication;
class QQuickWindow;

namespace zarid {

class AccountViewModel;
class AppViewModel;
class AuthService;
class CameraConnectionStore;
class NetworkReachability;
class ProfileService;
class RecipeStore;

namespace platform {
class SingleInstance;
}

class ZaridApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by main()")
    Q_PROPERTY(zarid::app::SoftwareUpdateService* updater READ updater CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool aboutShown READ aboutShown NOTIFY aboutShownChanged)

public:
    enum class Start { running, handedOver, failed };

    ZaridApp(QGuiApplication& application, QStringList arguments);
    ~ZaridApp() override;

    // Hands the argument to a running instance (handedOver: exit 0), or
    // creates the services and shows the window; `failed` after a plain
    // message on stderr.
    Start start();
    int exitCode() const { return exitCode_; }

    app::SoftwareUpdateService* updater() const { return updater_; }
    QString version() const { return app::SoftwareUpdateService::buildVersion(); }
    bool aboutShown() const { return aboutShown_; }
    Q_INVOKABLE void showAbout();
    Q_INVOKABLE void dismissAbout();

signals:
    void aboutShownChanged();

private:
    bool createServices();
    bool loadWindow();
    void openArgument(const app::LaunchArgument& argument);
    void handleOpenURL(const QUrl& url);
    void messageReceived(const QString& message);
    void raiseWindow();

    QGuiApplication& application_;
    QStringList arguments_;
    app::LaunchArgument launchArgument_;
    int exitCode_ = 0;
    platform::SingleInstance* instance_ = nullptr;

    // The services, in the order they are created.
    std::unique_ptr<AppViewModel> shell_; // the library and the open-photo document
    RecipeStore* recipeStore_ = nullptr;
    AuthService* authService_ = nullptr;
    ProfileService* profileService_ = nullptr;
    CameraConnectionStore* cameraConnection_ = nullptr;
    NetworkReachability* reachability_ = nullptr;
    AccountViewModel* account_ = nullptr;
    app::SoftwareUpdateService* updater_ = nullptr;
    std::optional<app::ActivationRefresh> activation_;

    std::unique_ptr<QQmlApplicationEngine> engine_;
    QPointer<QQuickWindow> window_;
    bool aboutShown_ = false;
};

} // namespace zarid
