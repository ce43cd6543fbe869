#pragma once
// Where the backend is: its base address, the publishable key the client
// presents, the analytics ingestion address and the password-reset redirect.
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace zarid {

struct BackendConfig {
    static constexpr const char* kDefaultBaseURL = "http://127.0.0.1:54321";
    static constexpr const char* kDefaultPublishableKey = "zarid-local-publishable-key";
    static constexpr const char* kWebSignInRedirect = "dev.pruvo.zarid://auth/callback";
    static constexpr const char* kDefaultPasswordResetRedirect = "dev.pruvo.zarid://auth/reset-password";

    QUrl baseURL;            // no trailing "/"
    QString publishableKey;
    QUrl analyticsURL;       // empty: analytics off
    QString analyticsKey;
    QString passwordResetRedirect = kDefaultPasswordResetRedirect;

    // The text of the base address without a trailing "/".
    QString baseText() const;

    // Settings "backend/url", "backend/publishableKey", "backend/passwordResetRedirect",
    // "analytics/url", "analytics/key", overridden by ZARID_BACKEND_URL,
    // ZARID_BACKEND_PUBLISHABLE_KEY, ZARID_ANALYTICS_URL and ZARID_ANALYTICS_KEY.
    // An address that does not parse, or plain http to a host other than
    // the loopback, gives nothing and the reason in `error`.
    static std::optional<BackendConfig> load(QSettings& settings, QString* error);
    // The same checks for given texts.
    static std::optional<BackendConfig> make(const QString& baseURL, const QString& publishableKey, QString* error);

    // http(s) with a host; plain http only to 127.0.0.0/8, ::1 or localhost.
    static bool isAllowedServiceURL(const QUrl& url);
};

} // namespace zarid
