/*
 * Asks the gsettings tool once and turns its answer round, since the tool tells whether animations
 * are on and callers ask whether to reduce them.
 */
#include "platform/ReduceMotion.hpp"

#include <QProcess>
#include <QStandardPaths>

namespace zarid::ReduceMotion {

std::optional<bool> fromGnomeEnableAnimations(std::string_view out) {
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r')) out.remove_suffix(1);
    while (!out.empty() && out.front() == ' ') out.remove_prefix(1);
    if (out == "false") return true;
    if (out == "true") return false;
    return std::nullopt;
}

bool requested() {
    // The first call runs the tool and blocks its caller; threads that call meanwhile wait for the
    // same result.
    static const bool value = [] {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty()) return false;
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("enable-animations")});
        // Also taken when the tool does not start, as waitForFinished is then false. A run longer
        // than 300 ms counts as no answer.
        if (!process.waitForFinished(300) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            process.kill();
            // Killed, it ends at once; a QProcess must not be destroyed while it runs.
            process.waitForFinished(-1);
            return false;
        }
        return fromGnomeEnableAnimations(process.readAllStandardOutput().toStdString()).value_or(false);
    }();
    return value;
}

} // namespace zarid::ReduceMotion
