#pragma once
// Serves the application's single-colour icons tinted in any colour:
// "image://zicon/<name>?<color>" where <name> is a "zicon-" asset or a
// symbol name of the icon table (resources/icons/icons.json) and <color> a
// colour's hex digits without "#" (a "#" would start a URL fragment), "ff9f00"
// or with alpha first, "80ffffff".
#include <QHash>
#include <QQuickImageProvider>
#include <QString>

namespace zarid::ui {

class IconProvider : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "zicon";

    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The file behind an icon name, from the icon table; empty when the name is unknown.
    static QString fileFor(const QString& name);
    // Every name of the icon table with its file.
    static const QHash<QString, QString>& table();
    // Width over height of the icon's artwork (1 for an unknown name).
    static double aspectRatio(const QString& name);
    // The icon drawn at `size` in `color`; a null image for an unknown name.
    static QImage render(const QString& name, const QColor& color, QSize size);
};

} // namespace zarid::ui
