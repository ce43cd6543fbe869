/*
 * Shows a window of a longer listing as a small list model. The setters change the listing, the
 * start or the length, then call sync, which compares what the listing can fill now with shown_,
 * the row count last announced, and announces the difference. rowCount and data both answer from
 * shown_, so a view meets no count that a begin/end pair has not announced.
 */
#include "library/views/PhotoRangeModel.hpp"

#include <algorithm>

namespace zarid {

PhotoRangeModel::PhotoRangeModel(QObject* parent) : QAbstractListModel(parent) {}

void PhotoRangeModel::setPhotos(FilteredPhotoModel* photos) {
    if (photos == photos_) return;
    if (photos_) disconnect(photos_, nullptr, this, nullptr);
    photos_ = photos;
    if (photos_) {
        // After any change of the listing the run may hold other photos.
        auto listingChanged = [this] { sync(true); };
        connect(photos_, &QAbstractItemModel::rowsInserted, this, listingChanged);
        connect(photos_, &QAbstractItemModel::rowsRemoved, this, listingChanged);
        connect(photos_, &QAbstractItemModel::rowsMoved, this, listingChanged);
        connect(photos_, &QAbstractItemModel::modelReset, this, listingChanged);
        connect(photos_, &QAbstractItemModel::dataChanged, this, &PhotoRangeModel::sourceChanged);
        // The QPointer is already null when destroyed is emitted, so available() gives 0 and sync
        // removes the rows.
        connect(photos_, &QObject::destroyed, this, [this] { sync(true); });
    }
    sync(true);
    emit photosChanged();
}

void PhotoRangeModel::setFirst(int first) {
    first = std::max(first, 0);
    if (first == first_) return;
    first_ = first;
    sync(true);
    emit firstChanged();
}

void PhotoRangeModel::setCount(int count) {
    count = std::max(count, 0);
    if (count == count_) return;
    count_ = count;
    sync(false);
    emit countChanged();
}

int PhotoRangeModel::available() const {
    if (!photos_) return 0;
    // With 10 photos, first_ 8 and count_ 5 this gives 2; with first_ 12 it is -2, raised to 0.
    // The clamp needs count_ >= 0, which setCount ensures.
    return std::clamp(photos_->count() - first_, 0, count_);
}

void PhotoRangeModel::sync(bool moved) {
    const int next = available();
    const int kept = std::min(shown_, next);
    if (next < shown_) {
        beginRemoveRows({}, next, shown_ - 1);
        shown_ = next;
        endRemoveRows();
    } else if (next > shown_) {
        beginInsertRows({}, shown_, next - 1);
        shown_ = next;
        endInsertRows();
    }
    // Going from 5 rows to 3 removes rows 3 to 4, then reports 0 to 2 as changed.
    if (moved && kept > 0) emit dataChanged(index(0), index(kept - 1));
}

void PhotoRangeModel::sourceChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
    if (!from.isValid() || !to.isValid()) return;
    // With first_ 20 and 10 rows shown, a change of listing rows 15 to 24 becomes rows 0 to 4
    // here. A change wholly outside the run gives a > b.
    const int a = std::max(from.row() - first_, 0);
    const int b = std::min(to.row() - first_, shown_ - 1);
    if (a <= b) emit dataChanged(index(a), index(b), roles);
}

int PhotoRangeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant PhotoRangeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= shown_ || !photos_) return {};
    const int position = first_ + index.row();
    // The listing may already be shorter than shown_ while a removal is being announced.
    if (position >= photos_->count()) return {};
    if (role == PositionRole) return position;
    return photos_->data(photos_->index(position), role);
}

QHash<int, QByteArray> PhotoRangeModel::roleNames() const {
    // Fixed, whether or not the listing is set yet: a view reads them once.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> all = FilteredPhotoModel().roleNames();
        all.insert(PositionRole, "position");
        return all;
    }();
    return names;
}

} // namespace zarid
