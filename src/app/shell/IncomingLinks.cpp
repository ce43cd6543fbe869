#include "app/shell/IncomingLinks.hpp"

#include <QDir>
#include <QRegularExpression>

#include "ui/UiKit.hpp"

namespace zarid::app {

bool isAuthCallback(const QUrl& url, const QString& siteHost) {
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return false;
    if (url.scheme() == kUrlScheme) return url.host() == "auth";
    if (url.scheme() != "https" || url.host() != siteHost) return false;
    // "/auth/…": the components after the root, the first of them "auth".
    const QStringList components = url.path().split('/', Qt::SkipEmptyParts);
    return url.path().startsWith('/') && !components.isEmpty() && components.first() == "auth";
}

bool isAuthCallback(const QUrl& url) { return isAuthCallback(url, UiKit::siteHost()); }

LaunchArgument parseLaunchArgument(const QString& argument, const QString& workingFolder) {
    LaunchArgument out;
    if (argument.isEmpty()) return out;
    // A scheme of two or more letters: a link ("C:" style drive letters do
    // not occur here, but a one-letter scheme is no link either).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(argument).hasMatch()) {
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid()) return out;
        if (url.scheme() == "file") {
            // Only this computer's files: no host, or "localhost".
            if (!url.host().isEmpty() && url.host() != "localhost") return out;
            QUrl local = url;
            local.setHost(QString());
            out.kind = LaunchArgument::Kind::path;
            out.path = QDir::cleanPath(local.toLocalFile());
            return out;
        }
        out.kind = LaunchArgument::Kind::link;
        out.link = url;
        return out;
    }
    out.kind = LaunchArgument::Kind::path;
    out.path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
    return out;
}

QString instanceMessage(const LaunchArgument& argument) {
    switch (argument.kind) {
    case LaunchArgument::Kind::link: return argument.link.toString(QUrl::FullyEncoded);
    case LaunchArgument::Kind::path: return argument.path;
    case LaunchArgument::Kind::none: break;
    }
    return {};
}

} // namespace zarid::app
