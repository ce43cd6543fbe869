/*
 * Flattens the library's folder tree into list rows and keeps QML's view in step with it. Changes
 * in the library, the selection or the renamed folder all lead to rebuild(), which walks the tree
 * into a fresh list, compares it with rows_ and signals the differences. Paths identify rows
 * there, so a folder whose other fields change keeps its row. data() then answers from rows_
 * alone, without asking the library.
 */
#include "library/views/FolderTreeModel.hpp"

#include <functional>

#include "library/services/PhotoLibrary.hpp"
#include "library/views/ListDiff.hpp"

namespace zarid {

namespace {

// Stops at one character so that the root "/" survives; "/a//" becomes "/a".
std::string_view trimSlash(std::string_view s) {
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    return s;
}

} // namespace

// Empty paths match nothing, not even each other. With no selection or rename set, selection_ and
// renaming_ are empty and no row gets marked.
bool FolderTreeModel::samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    return trimSlash(a) == trimSlash(b);
}

FolderTreeModel::FolderTreeModel(PhotoLibrary& library, QObject* parent) : QAbstractListModel(parent), library_(library) {
    for (auto signal : {&PhotoLibrary::sourcesChanged, &PhotoLibrary::expandedFoldersChanged,
                        &PhotoLibrary::loadingFoldersChanged, &PhotoLibrary::mediaCountsChanged})
        connect(&library_, signal, this, &FolderTreeModel::rebuild);
    // Fills the rows for a library that already has sources, since no signal would announce them.
    rebuild();
}

// A flat list has no children, so any valid parent has zero rows.
int FolderTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const FolderRow& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return QString::fromStdString(r.name);
    case PathRole: return QString::fromStdString(r.path);
    case DepthRole: return r.depth;
    case HasChildrenRole: return r.hasChildren;
    case IsExpandedRole: return r.isExpanded;
    case IsLoadingRole: return r.isLoading;
    case MediaCountRole: return static_cast<qlonglong>(r.count);
    case IsSourceRole: return r.isSource;
    case IsSelectedRole: return r.isSelected;
    case IsRenamingRole: return r.isRenaming;
    case CanSplitRole: return r.count > 0;
    case CanDownloadRole: return r.cloudOnly > 0;
    case ListedRole: return r.listed;
    default: return {};
    }
}

QHash<int, QByteArray> FolderTreeModel::roleNames() const {
    return {{PathRole, "path"},           {NameRole, "name"},         {DepthRole, "depth"},
            {HasChildrenRole, "hasChildren"}, {IsExpandedRole, "isExpanded"}, {IsLoadingRole, "isLoading"},
            {MediaCountRole, "mediaCount"}, {IsSourceRole, "isSource"}, {IsSelectedRole, "isSelected"},
            {IsRenamingRole, "isRenaming"}, {CanSplitRole, "canSplit"}, {CanDownloadRole, "canDownload"},
            {ListedRole, "listed"}};
}

// Linear search by samePath, so a trailing slash makes no difference; -1 when the folder is not in
// a visible row.
int FolderTreeModel::indexOf(const std::string& path) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (samePath(rows_[i].path, path)) return static_cast<int>(i);
    return -1;
}

void FolderTreeModel::setSelection(const std::string& path) {
    if (path == selection_) return;
    selection_ = path;
    rebuild();
}

void FolderTreeModel::setRenaming(const std::string& path) {
    if (path == renaming_) return;
    renaming_ = path;
    rebuild();
}

void FolderTreeModel::rebuild() {
    std::vector<FolderRow> next;
    const auto& expanded = library_.expandedFolders();
    const auto& loading = library_.loadingFolders();
    const auto& counts = library_.mediaCounts();
    // A std::function because the lambda calls itself. A parent is pushed before its children,
    // which gives the depth-first order of the rows.
    std::function<void(const FolderNode&, int)> visit = [&](const FolderNode& node, int depth) {
        FolderRow row;
        row.path = node.id.string();
        row.name = node.name;
        row.depth = depth;
        // Missing children mean the folder has not been listed yet; an empty list means it was
        // listed and has no subfolders.
        row.listed = node.children.has_value();
        row.hasChildren = node.children && !node.children->empty();
        row.isExpanded = expanded.contains(node.id);
        row.isLoading = loading.contains(node.id);
        if (auto it = counts.find(node.id.native()); it != counts.end()) {
            row.count = it->second.total;
            row.cloudOnly = it->second.cloudOnly;
        }
        row.isSource = node.isSource;
        row.isSelected = samePath(row.path, selection_);
        row.isRenaming = samePath(row.path, renaming_);
        // Saved first, because row is moved into next before the flag is needed.
        const bool open = row.isExpanded;
        next.push_back(std::move(row));
        if (node.children && open)
            for (const auto& child : *node.children) visit(child, depth + 1);
    };
    for (const auto& source : library_.sources()) visit(source, 0);

    // Keep the rows that stay at both ends; the middle is removed and inserted.
    const int before = count();
    // For old rows A B C D and new rows A X D, prefix and suffix are both 1: rows 1 to 2 are
    // removed and X is inserted at 1. A and D keep their places in the view.
    const auto [prefix, suffix] =
        commonEnds(rows_, next, [](const FolderRow& a, const FolderRow& b) { return a.path == b.path; });
    auto changed = [&](std::size_t oldAt, std::size_t newAt) {
        // Rows that are equal in all fields send no signal. The new value is stored before
        // dataChanged, since views read it back through data().
        if (rows_[oldAt] == next[newAt]) return;
        rows_[oldAt] = next[newAt];
        emit dataChanged(index(static_cast<int>(oldAt)), index(static_cast<int>(oldAt)));
    };
    for (std::size_t i = 0; i < prefix; ++i) changed(i, i);
    const std::size_t oldMiddle = rows_.size() - prefix - suffix;
    const std::size_t newMiddle = next.size() - prefix - suffix;
    if (oldMiddle > 0) {
        // Qt expects an inclusive last row, hence the -1, and rows_ may change only between the
        // begin and end calls. An empty middle is skipped because it would give a last row before
        // the first.
        beginRemoveRows({}, static_cast<int>(prefix), static_cast<int>(prefix + oldMiddle) - 1);
        rows_.erase(rows_.begin() + static_cast<long>(prefix), rows_.begin() + static_cast<long>(prefix + oldMiddle));
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, static_cast<int>(prefix), static_cast<int>(prefix + newMiddle) - 1);
        rows_.insert(rows_.begin() + static_cast<long>(prefix), next.begin() + static_cast<long>(prefix),
                     next.begin() + static_cast<long>(prefix + newMiddle));
        endInsertRows();
    }
    // Must follow the removal and insertion: rows_ and next now have equal length, so the same
    // index names the same folder in both.
    for (std::size_t i = next.size() - suffix; i < next.size(); ++i) changed(i, i);
    // Compares totals, so swapping one folder for another does not signal a new count.
    if (count() != before) emit countChanged();
}

} // namespace zarid
