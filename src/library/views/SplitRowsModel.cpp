/*
 * Serves a vector of rows to a QML list by role, and turns each replacement of the whole vector
 * into the smallest signal it can: none, an insertion at the end, or a reset.
 */
#include "SplitRowsModel.hpp"

#include <algorithm>

namespace zarid {

SplitRowsModel::SplitRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int SplitRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SplitRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole: return r.name;
    case DetailRole: return r.detail;
    case MergedRole: return r.merged;
    default: return {};
    }
}

QHash<int, QByteArray> SplitRowsModel::roleNames() const {
    return {{NameRole, "name"}, {DetailRole, "detail"}, {MergedRole, "merged"}};
}

void SplitRowsModel::setRows(std::vector<Row> rows) {
    if (rows == rows_) return;
    const bool appended = rows.size() > rows_.size() && std::equal(rows_.begin(), rows_.end(), rows.begin());
    if (appended) {
        // The range is inclusive: growing from 3 rows to 5 announces rows 3 to 4, and must do so
        // before the vector changes.
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows.size()) - 1);
        rows_ = std::move(rows);
        endInsertRows();
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

} // namespace zarid
