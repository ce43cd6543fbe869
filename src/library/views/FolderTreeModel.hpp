#pragma once
// The navigator's folder tree as a flat list model: every visible folder
// (the sources, and the listed subfolders of each expanded folder, depth
// first) with what its row shows. Rebuilt when the library's tree,
// expansion, loading marks or counts change, or the sidebar's selection or
// rename; rows that stay signal only their changes, so the list keeps its
// scroll position.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarid {

class PhotoLibrary;

struct FolderRow {
    std::string path;
    std::string name;
    int depth = 0;
    bool listed = false;      // the subfolders are known
    bool hasChildren = false; // listed and not empty
    bool isExpanded = false;
    bool isLoading = false;
    std::int64_t count = 0;   // media files (0: no count shown)
    std::int64_t cloudOnly = 0;
    bool isSource = false;
    bool isSelected = false;
    bool isRenaming = false;
    bool operator==(const FolderRow&) const = default;
};

class FolderTreeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the navigator view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1, NameRole, DepthRole, HasChildrenRole, IsExpandedRole, IsLoadingRole,
        MediaCountRole, IsSourceRole, IsSelectedRole, IsRenamingRole, CanSplitRole, CanDownloadRole, ListedRole,
    };

    explicit FolderTreeModel(PhotoLibrary& library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<FolderRow>& rows() const { return rows_; }
    int indexOf(const std::string& path) const;

    void setSelection(const std::string& path);
    void setRenaming(const std::string& path);
    void rebuild();

    // Folder paths compared as text, a trailing "/" ignored.
    static bool samePath(const std::string& a, const std::string& b);

signals:
    void countChanged();

private:
    PhotoLibrary& library_;
    std::vector<FolderRow> rows_;
    std::string selection_;
    std::string renaming_;
};

} // namespace zarid
