#include "backend/services/BackendConfig.hpp"

#include <QHostAddress>
#include <QSettings>
#include <QtGlobal>

namespace zarid {

namespace {

QString environment(const char* name) { return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString(); }

} // namespace

QString BackendConfig::baseText() const {
    QString text = baseURL.toString(QUrl::FullyEncoded);
    while (text.endsWith('/')) text.chop(1);
    return text;
}

bool BackendConfig::isAllowedServiceURL(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const QString host = url.host().toLower();
    if (host == "localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<BackendConfig> BackendConfig::make(const QString& baseURL, const QString& publishableKey, QString* error) {
    QString text = baseURL.trimmed();
    while (text.endsWith('/')) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        if (error) *error = QStringLiteral("The backend address \"%1\" is not a valid address.").arg(baseURL);
        return std::nullopt;
    }
    if (!isAllowedServiceURL(url) || url.hasQuery() || url.hasFragment()) {
        if (error)
            *error = QStringLiteral("The backend address \"%1\" is not allowed: use https, or http only to this "
                                    "computer (127.0.0.1 or localhost).")
                         .arg(baseURL);
        return std::nullopt;
    }
    BackendConfig config;
    config.baseURL = url;
    config.publishableKey = publishableKey;
    return config;
}

std::optional<BackendConfig> BackendConfig::load(QSettings& settings, QString* error) {
    QString base = settings.value("backend/url", kDefaultBaseURL).toString();
    QString key = settings.value("backend/publishableKey", kDefaultPublishableKey).toString();
    if (const QString env = environment("ZARID_BACKEND_URL"); !env.isEmpty()) base = env;
    if (const QString env = environment("ZARID_BACKEND_PUBLISHABLE_KEY"); !env.isEmpty()) key = env;
    auto config = make(base, key, error);
    if (!config) return std::nullopt;
    config->passwordResetRedirect = settings.value("backend/passwordResetRedirect", kDefaultPasswordResetRedirect).toString();

    // Analytics: the setting or the environment; by default the backend's own
    // ingestion route; an empty text switches it off.
    QString analytics = config->baseText() + "/analytics/v1/batch";
    if (settings.contains("analytics/url")) analytics = settings.value("analytics/url").toString();
    if (qEnvironmentVariableIsSet("ZARID_ANALYTICS_URL")) analytics = qEnvironmentVariable("ZARID_ANALYTICS_URL");
    if (!analytics.trimmed().isEmpty()) {
        const QUrl url(analytics.trimmed(), QUrl::StrictMode);
        if (!isAllowedServiceURL(url)) {
            if (error) *error = QStringLiteral("The analytics address \"%1\" is not allowed.").arg(analytics);
            return std::nullopt;
        }
        config->analyticsURL = url;
    }
    config->analyticsKey = settings.value("analytics/key", key).toString();
    if (const QString env = environment("ZARID_ANALYTICS_KEY"); !env.isEmpty()) config->analyticsKey = env;
    return config;
}

} // namespace zarid
