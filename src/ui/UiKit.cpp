/*
 * Gives QML the helpers it cannot write itself: site links, keyboard focus in alerts, tag
 * comparison, icon proportions and window handling. Most methods convert QML's types and pass the
 * work on. The title bar double click does more: it reads the desktop's setting, turns it into an
 * action and applies that to the window.
 */
#include "ui/UiKit.hpp"

#include "ui/AlertFocus.hpp"
#include "ui/IconProvider.hpp"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

namespace zarid {

namespace {

std::vector<AlertButtonStyle> toStyles(const QStringList& names) {
    std::vector<AlertButtonStyle> styles;
    styles.reserve(size_t(names.size()));
    for (const auto& n : names) styles.push_back(alertButtonStyleFromName(n.toStdString()));
    return styles;
}

// Covers both forms an empty QML value takes: undefined arrives as an invalid variant, null as a
// valid one that is null.
bool isUnset(const QVariant& v) { return !v.isValid() || v.isNull(); }

} // namespace

UiKit::UiKit(QObject* parent) : QObject(parent) {}

QUrl UiKit::termsURL() {
    static const QUrl url(QStringLiteral("https://zarid.app/terms/"));
    return url;
}

QUrl UiKit::privacyURL() {
    static const QUrl url(QStringLiteral("https://zarid.app/privacy/"));
    return url;
}

QString UiKit::siteHost() { return QStringLiteral("zarid.app"); }

QUrl UiKit::feedbackBoardURL() {
    static const QUrl url(QStringLiteral("https://feedback.zarid.app/ideas"));
    return url;
}

QUrl UiKit::problemReportBoardURL() {
    static const QUrl url(QStringLiteral("https://feedback.zarid.app/problems"));
    return url;
}

int UiKit::alertDefaultFocus(const QStringList& styles) const { return AlertFocus::defaultIndex(toStyles(styles)); }

// QML has no optional int, so -1 stands for no focused button in both directions: a negative
// current goes in as nullopt, and no result comes back as -1.
int UiKit::alertNextFocus(const QStringList& styles, int current, bool backwards) const {
    const auto next = AlertFocus::next(toStyles(styles), current < 0 ? std::nullopt : std::optional<int>(current), backwards);
    return next.value_or(-1);
}

bool UiKit::tagMatches(const QVariant& value, const QVariant& selection, bool selectionIsOptional,
                       bool optionalMatch) const {
    // An unset selection matches nothing, not even an unset value.
    if (isUnset(selection)) return false;
    if (selectionIsOptional && !optionalMatch) return false;
    // Values that cannot be ordered against each other count as different.
    return QVariant::compare(value, selection) == QPartialOrdering::Equivalent;
}

double UiKit::iconAspectRatio(const QString& name) const { return ui::IconProvider::aspectRatio(name); }

void UiKit::startWindowMove(QWindow* window) const {
    if (window) window->startSystemMove();
}

void UiKit::titlebarDoubleClick(QWindow* window) const { perform(desktopDoubleClickAction(), window); }

TitlebarDoubleClickAction UiKit::desktopDoubleClickAction() {
    // The variable can hold a list such as ubuntu:GNOME, so the name is searched for within it.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktop.contains(QLatin1String("KDE"))) {
        const QString file =
            QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kwinrc"));
        if (!file.isEmpty()) {
            QSettings kwin(file, QSettings::IniFormat);
            const QString value = kwin.value(QStringLiteral("Windows/TitlebarDoubleClickCommand")).toString();
            if (!value.isEmpty()) return TitlebarDoubleClick::fromKde(value.toStdString());
        }
        // KDE never falls through to the GNOME query below.
        return TitlebarDoubleClick::fallback();
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    // Any desktop other than KDE is asked through the GNOME key, but an unnamed one is not asked
    // at all.
    if (!gsettings.isEmpty() && !desktop.isEmpty()) {
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.preferences"),
                                  QStringLiteral("action-double-click-titlebar")});
        // This blocks the calling thread, so the wait is capped at 300 ms.
        if (process.waitForFinished(300) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            const QByteArray out = process.readAllStandardOutput();
            if (!out.trimmed().isEmpty()) return TitlebarDoubleClick::fromGnome(out.toStdString());
        } else {
            // Also reached when gsettings failed to start or returned an error; both calls then
            // have nothing to do and return at once.
            process.kill();
            // Killed, it ends at once; a QProcess must not be destroyed while it runs.
            process.waitForFinished(-1);
        }
    }
    return TitlebarDoubleClick::fallback();
}

void UiKit::perform(TitlebarDoubleClickAction action, QWindow* window) {
    if (!window) return;
    switch (action) {
    case TitlebarDoubleClickAction::minimize: window->showMinimized(); break;
    case TitlebarDoubleClickAction::none: break;
    case TitlebarDoubleClickAction::zoom:
        // Only a maximised window is restored; any other state, full screen included, becomes
        // maximised.
        if (window->visibility() == QWindow::Maximized) window->showNormal();
        else window->showMaximized();
        break;
    }
}

} // namespace zarid
