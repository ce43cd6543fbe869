/*
 * Keeps a packed copy of the photo listing as rows and turns each new packing into the smallest
 * run of model signals it can find from the row ids. Listing signals, a new geometry and a new
 * column count all lead to repack, which packs the whole listing for the model's layout and hands
 * the result to apply. There the old and new rows are compared, rows_ is brought up to date step
 * by step with its signals, and rowOf_ is replaced as well. Until a positive width or column count
 * has been set, repack does nothing and the model stays empty.
 */
#include "library/views/GalleryRowsModel.hpp"

#include <iterator>

#include "library/services/FilteredPhotoModel.hpp"
#include "library/views/ListDiff.hpp"

namespace zarid {

GalleryRowsModel::GalleryRowsModel(FilteredPhotoModel& photos, QObject* parent)
    : GalleryRowsModel(photos, Packing::Justified, parent) {}

GalleryRowsModel::GalleryRowsModel(FilteredPhotoModel& photos, Packing packing, QObject* parent)
    : QAbstractListModel(parent), photos_(photos), packing_(packing) {
    auto listingChanged = [this] { repack(); };
    connect(&photos_, &QAbstractItemModel::rowsInserted, this, listingChanged);
    connect(&photos_, &QAbstractItemModel::rowsRemoved, this, listingChanged);
    connect(&photos_, &QAbstractItemModel::modelReset, this, listingChanged);
    connect(&photos_, &QAbstractItemModel::dataChanged, this, &GalleryRowsModel::photosChanged);
}

int GalleryRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : count();
}

QVariant GalleryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case RowIdRole: return QString::fromStdString(row.id);
    case RowHeightRole:
        if (packing_ == Packing::Columns) return 0.0;
        return gallery::safeRowHeight(row.height, gallery::kJustifiedTargetHeight * zoom_);
    case FirstPositionRole: return static_cast<int>(row.first);
    case PhotoCountRole: return static_cast<int>(row.count);
    default: return {};
    }
}

QHash<int, QByteArray> GalleryRowsModel::roleNames() const {
    return {{RowIdRole, "rowId"}, {RowHeightRole, "rowHeight"}, {FirstPositionRole, "firstPosition"},
            {PhotoCountRole, "photoCount"}};
}

void GalleryRowsModel::setGeometry(double width, double zoom) {
    // Clamping comes before the comparison below, so zooms of 3 and 5 both count as 2 and do not
    // pack twice.
    zoom = gallery::clampZoom(zoom);
    if (!(width > 0)) return;
    if (width == width_ && zoom == zoom_) return;
    width_ = width;
    zoom_ = zoom;
    repack();
}

void GalleryRowsModel::setColumns(int columns) {
    if (columns < 1 || columns == columns_) return;
    columns_ = columns;
    repack();
}

void GalleryRowsModel::repack() {
    if (packing_ == Packing::Columns) {
        // The count is 0 until setColumns is first called, so listing signals that come earlier
        // pack nothing.
        if (columns_ > 0) apply(gallery::packColumns(photos_.items(), columns_));
        return;
    }
    if (!(width_ > 0)) return;
    apply(gallery::packRows(photos_.items(), width_, gallery::kJustifiedTargetHeight * zoom_, gallery::kJustifiedGap));
}

int GalleryRowsModel::rowOf(int position) const {
    // Covers a position past the listing as well as calls made before the first packing, when the
    // lookup is empty.
    if (position < 0 || position >= static_cast<int>(rowOf_.size())) return -1;
    return static_cast<int>(rowOf_[static_cast<std::size_t>(position)]);
}

void GalleryRowsModel::apply(std::vector<gallery::JustifiedRow> next) {
    // Copied rather than referenced, because the steps below overwrite, move or erase the first
    // row.
    const std::string oldFirst = rows_.empty() ? std::string() : rows_.front().id;
    const int before = count();
    // Keep the rows that stay at both ends; replace the middle.
    const auto [prefix, suffix] = commonEnds(
        rows_, next, [](const gallery::JustifiedRow& a, const gallery::JustifiedRow& b) { return a.id == b.id; });
    // Old ids A B C D E against new A X D E have a prefix of 1 and a suffix of 2, so the middles
    // are 2 and 1 and one row is shared: B becomes X in place and C is removed. The subtraction
    // relies on prefix and suffix not overlapping in either list.
    const int oldMiddle = static_cast<int>(rows_.size() - prefix - suffix);
    const int newMiddle = static_cast<int>(next.size() - prefix - suffix);
    const int shared = std::min(oldMiddle, newMiddle);
    // Rows matched by position change in place; each row of `next` is
    // taken (moved) at most once: the ranges below do not overlap.
    auto changedRange = [&](std::size_t from, std::size_t to) { // [from, to) of rows_ compared with next
        int first = -1;
        for (std::size_t r = from; r < to; ++r) {
            const bool differs = !(rows_[r] == next[r]);
            // The comparison is done before this move, as the moved row in next no longer has its
            // id.
            if (differs) rows_[r] = std::move(next[r]);
            if (differs && first < 0) first = static_cast<int>(r);
            // An equal row ends a run, so neighbouring changes go out as one signal: if rows 2 to
            // 4 differ and 5 does not, the signal covers 2 to 4.
            if (!differs && first >= 0) {
                emit dataChanged(index(first), index(static_cast<int>(r) - 1));
                first = -1;
            }
        }
        if (first >= 0) emit dataChanged(index(first), index(static_cast<int>(to) - 1));
    };
    // The lookup is replaced before the first signal, while rows_ is still being changed. A slot
    // that runs in between can therefore get a row number at or past count() and has to check it.
    rowOf_ = gallery::rowOfPositions(next);
    changedRange(0, prefix + static_cast<std::size_t>(shared));
    if (oldMiddle > shared) {
        const int at = static_cast<int>(prefix) + shared;
        beginRemoveRows({}, at, at + (oldMiddle - shared) - 1);
        // The erase stands between the begin and end calls, as Qt requires, so that views see the
        // old rows before and the new ones after.
        rows_.erase(rows_.begin() + at, rows_.begin() + at + (oldMiddle - shared));
        endRemoveRows();
    } else if (newMiddle > shared) {
        const int at = static_cast<int>(prefix) + shared;
        beginInsertRows({}, at, at + (newMiddle - shared) - 1);
        // Up to this index both lists already agree, so the same offset serves as the insertion
        // point in rows_ and as the start of the new rows in next.
        rows_.insert(rows_.begin() + at, std::make_move_iterator(next.begin() + at),
                     std::make_move_iterator(next.begin() + at + (newMiddle - shared)));
        endInsertRows();
    }
    // The suffix rows keep their ids but may have moved positions or heights.
    changedRange(next.size() - suffix, next.size());
    // These two signals come last, so their slots find rows_ and the lookup in agreement.
    if (count() != before) emit countChanged();
    const std::string newFirst = rows_.empty() ? std::string() : rows_.front().id;
    if (newFirst != oldFirst) emit firstRowChanged();
}

void GalleryRowsModel::photosChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
    if (!from.isValid() || !to.isValid()) return;
    // The rows' cells read the listing themselves; a change other than a
    // selection flip may have changed an aspect ratio or an id, so pack
    // again (only rows that differ signal).
    const bool selectionOnly = roles.size() == 1 && roles.front() == FilteredPhotoModel::IsSelectedRole;
    if (!selectionOnly) repack();
}

} // namespace zarid
