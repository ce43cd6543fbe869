#pragma once
// The stored form of the library's source folders. A bookmark is the
// folder's absolute path (UTF-8 bytes); all of them live in one map value
// "zarid_DirectoryBookmarks" (path → bookmark) of the application settings.
// An earlier release kept one bookmark under "zarid_DirectoryBookmark"; it is
// carried over once. Main thread only.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

class QSettings;

namespace zarid {

class SourceBookmarks {
public:
    static constexpr const char* kKey = "zarid_DirectoryBookmarks";
    static constexpr const char* kLegacyKey = "zarid_DirectoryBookmark";

    // Reads and writes `settings`, which must outlive this object.
    explicit SourceBookmarks(QSettings& settings);

    struct Resolved {
        std::filesystem::path folder;
        bool stale = false; // reached through a path other than the stored one
    };

    // The bookmark of an existing folder; none with a reason otherwise.
    static std::optional<QByteArray> create(const std::filesystem::path& folder, std::string& error);
    // The folder a bookmark names while it still resolves to a folder.
    static std::optional<Resolved> resolve(const QByteArray& bookmark, std::string& error);

    // The stored map; a value that is not a map reads as empty, and entries
    // that are not bookmarks are passed over (the others stay readable).
    std::map<std::string, QByteArray> load() const;
    // Stores the folder's bookmark under its path, replacing an older one.
    bool save(const std::filesystem::path& folder);
    // Drops the entry under the path and every entry whose bookmark resolves
    // to the same folder (one stored through a symbolic link), and writes the
    // map back.
    void remove(const std::filesystem::path& folder);
    // Carries the legacy key over into the map, then removes the legacy key.
    void migrateLegacy();
    // Every stored bookmark that resolves; failures are logged and stay stored.
    std::vector<Resolved> restore() const;

private:
    void write(const std::map<std::string, QByteArray>& entries);
    QSettings& settings_;
};

} // namespace zarid
