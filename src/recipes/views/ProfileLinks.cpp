/*
 * Checks a profile's web links before handing them to an opener, and turns its camera ids into
 * rows for QML.
 */
#include "recipes/views/ProfileLinks.hpp"

#include <QDesktopServices>
#include <QVariantMap>

#include "bodies/CameraModel.hpp"

namespace zarid::profilelinks {
namespace {

// Held in a function so that it is made at first use; openExternalLink() and setLinkOpener() share
// the one instance.
std::function<bool(const QUrl&)>& linkOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

bool openExternalLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return false;
    if (linkOpener()) return linkOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setLinkOpener(std::function<bool(const QUrl&)> opener) { linkOpener() = std::move(opener); }

QVariantList cameraPills(const Profile& profile) {
    QVariantList out;
    for (const std::string& id : profile.cameras) {
        // An id the catalogue does not know gives no pill; the others keep their order.
        if (!CameraModel::find(id)) continue;
        const auto color = profile.cameraColors.find(id);
        out.append(QVariantMap{
            {"id", QString::fromStdString(id)},
            {"bodyColor", QString::fromStdString(color == profile.cameraColors.end() ? "black" : color->second)}});
    }
    return out;
}

} // namespace zarid::profilelinks
