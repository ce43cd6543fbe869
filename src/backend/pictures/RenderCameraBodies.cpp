// Build-time tool: renders the camera body drawings of resources/camera-bodies
// into the pictures the backend's "camera-bodies" bucket serves, one folder
// per body slug and colour with sm.png and lg.png.
//
//   zarid-render-camera-bodies DRAWINGS-DIR OUTPUT-DIR
//
// Every body slug of the camera catalogue must have a drawing (drawings.txt);
// each is drawn in every colour the slug is offered in, its body gradient
// taken from the colour's swatch stops. Exits non-zero on any gap or failure.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "bodies/CameraModel.hpp"

namespace {

// The drawings paint the body with the black swatch's stops; every other
// colour replaces these two values.
constexpr const char* kLightStop = "#454545";
constexpr const char* kDarkStop = "#0D0D0D";

struct Size {
    const char* name;
    int width;
    int height;
};
// Transparent margins (a twelfth of each side) stay around the body: the
// pill trims them, the account views show the picture as it is.
constexpr Size kSizes[] = {{"sm", 240, 180}, {"lg", 960, 720}};

void fail(const std::string& message) { std::fprintf(stderr, "render-camera-bodies: %s\n", message.c_str()); }

std::map<std::string, std::string> readDrawingTable(const QString& path) {
    std::map<std::string, std::string> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2) table[parts[0].toStdString()] = parts[1].toStdString();
    }
    return table;
}

QImage render(const QByteArray& svg, const Size& size) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF area = QRectF(image.rect()).adjusted(size.width / 12.0, size.height / 12.0, -size.width / 12.0,
                                                      -size.height / 12.0);
    QSizeF drawn = renderer.viewBoxF().size();
    drawn.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fail("usage: zarid-render-camera-bodies DRAWINGS-DIR OUTPUT-DIR");
        return 2;
    }
    const QDir drawings(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const auto table = readDrawingTable(drawings.filePath("drawings.txt"));

    std::set<std::string> slugs;
    for (const auto& body : zarid::CameraModel::all())
        if (body.bodySlug) slugs.insert(*body.bodySlug);

    bool ok = true;
    for (const auto& slug : slugs) {
        const auto drawing = table.find(slug);
        if (drawing == table.end()) {
            fail("no drawing for " + slug + " in drawings.txt");
            ok = false;
            continue;
        }
        QFile file(drawings.filePath(QString::fromStdString(drawing->second)));
        if (!file.open(QIODevice::ReadOnly)) {
            fail("cannot read " + drawing->second);
            ok = false;
            continue;
        }
        const QByteArray source = file.readAll();
        if (!source.contains(kLightStop) || !source.contains(kDarkStop)) {
            fail(drawing->second + " has no body gradient (" + kLightStop + " to " + kDarkStop + ")");
            ok = false;
            continue;
        }
        zarid::CameraModel sample;
        sample.bodySlug = slug;
        for (const auto& color : sample.colorOptions()) {
            const auto stops = zarid::CameraModel::swatchHex(color);
            if (!stops) {
                fail("no swatch for the colour " + color + " of " + slug);
                ok = false;
                continue;
            }
            QByteArray svg = source;
            svg.replace(kLightStop, QByteArray("#") + stops->first.c_str());
            svg.replace(kDarkStop, QByteArray("#") + stops->second.c_str());
            const QString folder = QString::fromStdString(slug + "/" + color);
            if (!output.mkpath(folder)) {
                fail("cannot create " + folder.toStdString());
                ok = false;
                continue;
            }
            for (const auto& size : kSizes) {
                const QImage image = render(svg, size);
                const QString path = output.filePath(folder + "/" + size.name + ".png");
                if (image.isNull() || !image.save(path, "PNG")) {
                    fail("cannot render " + path.toStdString());
                    ok = false;
                }
            }
        }
    }
    return ok ? 0 : 1;
}
