/*
 * Asks the file manager over D-Bus to select the items, and opens the first item's parent folder
 * when the bus is absent or the call fails.
 */
#include "platform/FileRevealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "core/Log.hpp"

namespace zarid::platform {

void DesktopFileRevealer::reveal(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) return;
    QStringList uris;
    for (const auto& item : items) uris << QUrl::fromLocalFile(QString::fromStdString(item.string())).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // The second argument is the startup id, which ShowItems expects even when it is empty.
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Blocks the calling thread for at most 3 seconds; a timeout arrives as an error reply and
        // leads to the fallback below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
        log::info("FileRevealer", "ShowItems failed: " + reply.errorMessage().toStdString());
    }
    const auto folder = items.front().parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace zarid::platform
