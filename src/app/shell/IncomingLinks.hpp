#pragma once
// What reaches the application from outside: the launch argument (a folder,
// a media file in its folder, or a link) and the links handed over by the
// desktop. Account callbacks go to the account service; everything else that
// arrives as a link is ignored.
#include <QString>
#include <QUrl>

namespace zarid::app {

// The application's URL scheme.
inline constexpr const char* kUrlScheme = "dev.pruvo.zarid";

// An account callback: "dev.pruvo.zarid://auth…" (any path), or a secure link
// to the product's site (`siteHost`) whose first path component is "auth".
// Scheme, host and path compare exactly.
bool isAuthCallback(const QUrl& url, const QString& siteHost);
bool isAuthCallback(const QUrl& url); // against the product's own site

// One launch argument, as given on the command line or by a later start.
struct LaunchArgument {
    enum class Kind { none, link, path };
    Kind kind = Kind::none;
    QUrl link;    // kind link: a URL with a scheme other than file
    QString path; // kind path: absolute and clean; file:// arguments become paths
};

// Reads `argument`; a relative path is taken from `workingFolder`.
LaunchArgument parseLaunchArgument(const QString& argument, const QString& workingFolder);

// The message a later start sends to the running instance: the absolute path
// or the link text, or empty (only raise the window).
QString instanceMessage(const LaunchArgument& argument);

} // namespace zarid::app
