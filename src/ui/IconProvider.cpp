/*
 * Draws single-colour SVG icons from the Qt resources. requestImage() splits an id into name and
 * colour and calls render(), which finds the file through table(), fits the artwork into the
 * requested box and replaces its colours with the tint. The table is read from JSON on first use
 * and kept for the life of the process.
 */
#include "ui/IconProvider.hpp"

#include "core/Log.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

namespace zarid::ui {

namespace {

const QString kIconDir = QStringLiteral(":/Zarid/Ui/icons/");

QHash<QString, QString> loadTable() {
    QHash<QString, QString> table;
    QFile file(kIconDir + QStringLiteral("icons.json"));
    // Without the file the table stays empty, so every name is then unknown; table() keeps that
    // result and does not try again.
    if (!file.open(QIODevice::ReadOnly)) {
        log::error("Theme", "icon table missing from the resources");
        return table;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) table.insert(it.key(), it.value().toString());
    return table;
}

} // namespace

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

const QHash<QString, QString>& IconProvider::table() {
    // A local static is initialised once even if several threads get here together, which matters
    // because QML may request images outside the GUI thread.
    static const QHash<QString, QString> t = loadTable();
    return t;
}

QString IconProvider::fileFor(const QString& name) { return table().value(name); }

double IconProvider::aspectRatio(const QString& name) {
    const QString file = fileFor(name);
    QFile svg(kIconDir + file);
    // An unknown name leaves just the directory in the path, so the empty file name is tested
    // before anything is opened.
    if (file.isEmpty() || !svg.open(QIODevice::ReadOnly)) return 1.0;
    QSvgRenderer renderer(svg.readAll());
    QSizeF art = renderer.viewBoxF().size();
    // An SVG without a usable view box is measured by its default size.
    if (art.isEmpty()) art = renderer.defaultSize();
    return art.height() > 0 ? art.width() / art.height() : 1.0;
}

QImage IconProvider::render(const QString& name, const QColor& color, QSize size) {
    const QString file = fileFor(name);
    if (file.isEmpty()) return {};
    QFile svg(kIconDir + file);
    if (!svg.open(QIODevice::ReadOnly)) return {};
    QSvgRenderer renderer(svg.readAll());
    if (!renderer.isValid()) return {};
    if (!size.isValid() || size.isEmpty()) size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the tinting below relies on alpha being 0 wherever
    // nothing was drawn.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the artwork's aspect ratio inside the requested box.
        QSizeF art = renderer.viewBoxF().size();
        if (art.isEmpty()) art = renderer.defaultSize();
        // Artwork of 24 × 12 in a 32 × 32 box becomes 32 × 16 and is centred 8 pixels from the
        // top.
        art.scale(QSizeF(size), Qt::KeepAspectRatio);
        const QRectF target((size.width() - art.width()) / 2, (size.height() - art.height()) / 2, art.width(),
                            art.height());
        renderer.render(&painter, target);
        // Template image: the shape keeps its coverage and takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the tint by the alpha already present: empty pixels stay empty, and
        // a half-covered edge pixel gets half the tint.
        painter.fillRect(image.rect(), color);
    }
    return image;
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const QString name = query < 0 ? id : id.left(query);
    // The "#" that the id had to leave out is put back for QColor; a missing or unreadable colour
    // ends as white.
    QColor color = query < 0 ? QColor(Qt::white) : QColor(QLatin1Char('#') + id.mid(query + 1));
    if (!color.isValid()) color = Qt::white;
    // A requested size of 0 × 0 still counts as valid here; render() then takes the artwork's
    // default size.
    QImage image = render(name, color, requestedSize.isValid() ? requestedSize : QSize(32, 32));
    if (image.isNull()) {
        log::warning("Theme", "unknown icon: " + name.toStdString());
        // A transparent pixel stands in for the unknown icon, so QML receives an image instead of
        // a load error.
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size) *size = image.size();
    return image;
}

} // namespace zarid::ui
