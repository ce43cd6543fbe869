/*
 * Turns source folders into stored path bookmarks and back again. save() and remove() each load
 * the whole map, change it and write it back, while restore() resolves every entry to a folder
 * that exists now. Nothing is cached between calls: the settings value is the only state.
 */
#include "library/services/SourceBookmarks.hpp"

#include <QSettings>
#include <QVariantMap>

#include "core/Log.hpp"
#include "library/FolderCovering.hpp"

namespace zarid {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSourceBookmarksLog = "PhotoLibrary";
}

SourceBookmarks::SourceBookmarks(QSettings& settings) : settings_(settings) {}

std::optional<QByteArray> SourceBookmarks::create(const fs::path& folder, std::string& error) {
    std::error_code ec;
    // The error code overload keeps a failing file system query from throwing; it simply counts as
    // no folder.
    if (!folder.is_absolute() || !fs::is_directory(folder, ec)) {
        error = "The folder doesn\xE2\x80\x99t exist.";
        return std::nullopt;
    }
    const std::string text = canonicalFolder(folder).string();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<SourceBookmarks::Resolved> SourceBookmarks::resolve(const QByteArray& bookmark, std::string& error) {
    const fs::path stored(bookmark.toStdString());
    std::error_code ec;
    if (bookmark.isEmpty() || !stored.is_absolute() || !fs::is_directory(stored, ec)) {
        error = "The folder doesn\xE2\x80\x99t exist.";
        return std::nullopt;
    }
    const fs::path real = fs::canonical(stored, ec);
    // The folder was there a moment ago but its real path cannot be worked out, so the stored path
    // is used and not marked stale.
    if (ec) return Resolved{canonicalFolder(stored), false};
    // Stale when links lead elsewhere: a stored /a/link pointing to /b/photos gives the folder
    // /b/photos with stale set.
    return Resolved{real, real.native() != canonicalFolder(stored).native()};
}

std::map<std::string, QByteArray> SourceBookmarks::load() const {
    std::map<std::string, QByteArray> entries;
    const QVariant value = settings_.value(kKey);
    // Checked by exact type, because QVariant conversions could otherwise turn a foreign value
    // into something that looks usable.
    if (value.typeId() != QMetaType::QVariantMap) return entries;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().typeId() == QMetaType::QByteArray) entries.emplace(it.key().toStdString(), it.value().toByteArray());
    return entries;
}

void SourceBookmarks::write(const std::map<std::string, QByteArray>& entries) {
    QVariantMap map;
    for (const auto& [path, data] : entries) map.insert(QString::fromStdString(path), data);
    settings_.setValue(kKey, map);
    // Pushes the change to permanent storage now instead of at Qt's next automatic sync.
    settings_.sync();
}

bool SourceBookmarks::save(const fs::path& folder) {
    std::string error;
    const auto data = create(folder, error);
    if (!data) {
        log::error(kSourceBookmarksLog, "saveBookmark: failed for " + log::priv(folder.string()) + ": " + log::priv(error));
        return false;
    }
    auto entries = load();
    entries.insert_or_assign(canonicalFolder(folder).string(), *data);
    write(entries);
    return true;
}

void SourceBookmarks::remove(const fs::path& folder) {
    auto entries = load();
    entries.erase(canonicalFolder(folder).string());
    // A source added through a symbolic link is stored under the link's path
    // and restored under the folder's own (or the reverse): every entry that
    // resolves to the removed folder goes, or it would return at the next launch.
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    // When the folder is gone there is no real path to compare with, and only the entry under its
    // own path is dropped.
    if (!ec) {
        std::erase_if(entries, [&real](const auto& entry) {
            std::string error;
            const auto resolved = resolve(entry.second, error);
            // Bookmarks that do not resolve at the moment, such as those on an unplugged drive, do
            // not match and stay stored.
            return resolved && resolved->folder == real;
        });
    }
    write(entries);
}

void SourceBookmarks::migrateLegacy() {
    const QVariant value = settings_.value(kLegacyKey);
    if (!value.isValid()) return;
    std::string error;
    if (value.typeId() == QMetaType::QByteArray) {
        // Saved under the resolved folder, so a legacy bookmark that went through a link is stored
        // with the real path.
        if (const auto resolved = resolve(value.toByteArray(), error)) save(resolved->folder);
    }
    // Removed whatever the value held, so the migration finds nothing to do at the next launch.
    settings_.remove(kLegacyKey);
    settings_.sync();
}

std::vector<SourceBookmarks::Resolved> SourceBookmarks::restore() const {
    std::vector<Resolved> out;
    for (const auto& [path, data] : load()) {
        std::string error;
        // A failing bookmark is logged and left out of the result only; the stored map is not
        // touched, so the folder can come back on a later launch.
        if (auto resolved = resolve(data, error)) {
            out.push_back(std::move(*resolved));
        } else {
            log::error(kSourceBookmarksLog, "restoreBookmarks: failed for " + log::priv(path) + ": " + log::priv(error));
        }
    }
    return out;
}

} // namespace zarid
