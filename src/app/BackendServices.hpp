#pragma once
// The application's backend side: the client, the account and profile
// services (registered for QML as the singletons Zarid.Backend.AuthService and
// Zarid.Backend.ProfileService), analytics, and the hand-over of
// dev.pruvo.zarid links between instances.
#include <QStringList>

class QGuiApplication;

namespace zarid::app {

enum class BackendStart { ready, handedOver, failed };

// Hands links to a running instance (handedOver: this process should end),
// or creates the services; `failed` after a plain message on stderr.
BackendStart startBackendServices(QGuiApplication& app, const QStringList& arguments);

} // namespace zarid::app
