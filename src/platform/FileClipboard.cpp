/*
 * Puts local files on the desktop clipboard in two formats and reads them back through the
 * clipboard's URL list.
 */
#include "platform/FileClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace zarid::platform {

void SystemFileClipboard::writeFiles(const std::vector<std::filesystem::path>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QByteArray gnome("copy");
    for (const auto& f : files) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(f.string()));
        urls << url;
        // Two files give "copy", then one encoded URI per line. Encoding turns a line break in a
        // name into %0A, so it cannot split an entry.
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls); // text/uri-list
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::vector<std::filesystem::path> SystemFileClipboard::readFiles() const {
    std::vector<std::filesystem::path> out;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) out.emplace_back(url.toLocalFile().toStdString());
    return out;
}

} // namespace zarid::platform
