/*
 * Serves the photo rows to Qt views and turns each new listing into row signals. The items and
 * their selection flags sit in two vectors of equal length, so every insert, erase or reset
 * changes both before the closing signal. A new listing takes one of three ways: data changes in
 * place when the paths are the same, a reset when the order or the amount of change demands it,
 * and otherwise removals followed by insertions. The flags cache the answers of the selection
 * test, so the refresh methods can compare old with new and signal just the difference.
 */
#include "library/services/FilteredPhotoModel.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QUrl>

namespace zarid {

namespace {

// More separate insertions and removals than this are applied as a reset.
constexpr int kMaxRuns = 64;

} // namespace

FilteredPhotoModel::FilteredPhotoModel(QObject* parent) : QAbstractListModel(parent) {}

// A list has no child rows, so a valid parent gives 0; otherwise a view could take the photos for
// children of a photo.
int FilteredPhotoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant FilteredPhotoModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const PhotoItem& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case FileNameRole: return QString::fromStdString(item.url().filename().string());
    case UrlRole: return QUrl::fromLocalFile(QString::fromStdString(item.id));
    case PathRole: return QString::fromStdString(item.id);
    case ActualIndexRole: return static_cast<qlonglong>(item.actualIndex);
    case AspectRatioRole: return item.aspectRatio;
    case RatingRole: return static_cast<int>(item.rating.rating);
    case FlagRole: return item.rating.flag ? QString(imageFlagText(*item.rating.flag)) : QString();
    case KindRole: return item.kind ? QString(mediaKindName(*item.kind)) : QString();
    case HasPendingEditRole: return item.hasPendingEdit;
    case IsEditableRole: return isEditable(item.kind);
    // Answers from the cached flag, not from the selection test, so what a view reads changes
    // together with the signal that reports it.
    case IsSelectedRole: return selected_[static_cast<std::size_t>(index.row())] != 0;
    default: return {};
    }
}

// Replaces Qt's default names instead of adding to them: DisplayRole is answered by data() but has
// no name here.
QHash<int, QByteArray> FilteredPhotoModel::roleNames() const {
    return {
        {UrlRole, "url"},
        {PathRole, "path"},
        {FileNameRole, "fileName"},
        {ActualIndexRole, "actualIndex"},
        {AspectRatioRole, "aspectRatio"},
        {RatingRole, "rating"},
        {FlagRole, "flag"},
        {KindRole, "kind"},
        {HasPendingEditRole, "hasPendingEdit"},
        {IsEditableRole, "isEditable"},
        {IsSelectedRole, "isSelected"},
    };
}

// An empty range (first > last, as in the starting 0 and -1) is ignored, so callers can flush
// without checking. No roles are named, which makes views read all of them again.
void FilteredPhotoModel::emitChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first), index(last));
}

void FilteredPhotoModel::apply(const std::vector<PhotoItem>& next) {
    const int before = count();
    // The usual case, a rating or edit changed: the same files in the same
    // order, some rows with new data.
    bool sameFiles = next.size() == items_.size();
    for (std::size_t i = 0; sameFiles && i < next.size(); ++i) sameFiles = next[i].id == items_[i].id;
    if (sameFiles) {
        // Neighbouring changed rows are joined into one signal. With rows 2, 3 and 7 changed, row
        // 3 extends the range, row 7 flushes 2 to 3 and starts its own, and the call after the
        // loop sends 7.
        int first = 0, last = -1;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (items_[i] == next[i]) continue;
            items_[i] = next[i];
            selected_[i] = selectedNow(next[i]);
            const int r = static_cast<int>(i);
            if (last == r - 1 && last >= first) {
                last = r;
            } else {
                emitChanged(first, last);
                first = last = r;
            }
        }
        emitChanged(first, last);
        return;
    }
    // Rows are matched by path. A listing that names a file twice is rare
    // enough to be applied as a reset.
    std::unordered_map<std::string_view, std::size_t> newPosition;
    newPosition.reserve(next.size());
    bool reset = false;
    // emplace reports false for a path already in the map, which is how a duplicate in the new
    // listing forces the reset.
    for (std::size_t i = 0; i < next.size() && !reset; ++i) reset = !newPosition.emplace(next[i].id, i).second;
    std::unordered_set<std::string_view> oldSet;
    oldSet.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size() && !reset; ++i) reset = !oldSet.insert(items_[i].id).second;

    // Rows that stay must keep their order, else only a reset can say it. A
    // listing that changes in very many places (a filter switched on or off
    // over thousands of photos) is also reset: one signal instead of
    // thousands, and there is no position worth keeping.
    int runs = 0;
    if (!reset) {
        std::size_t last = 0;
        bool first = true;
        bool inRun = false;
        for (const auto& item : items_) {
            auto it = newPosition.find(item.id);
            if (it == newPosition.end()) {
                // A run is counted at its first row: removing rows 2, 3 and 7 makes two. Removals
                // and insertions share the one total, so 64 runs are still applied singly and 65
                // are not.
                if (!inRun) ++runs;
                inRun = true;
                continue;
            }
            inRun = false;
            // Kept rows must have rising positions in the new listing. Old A, B, C against new A,
            // C, B gives 0, 2, 1, and the 1 forces a reset. The first kept row is exempt, since
            // its position may be 0, the starting value of last.
            if (!first && it->second <= last) reset = true;
            last = it->second;
            first = false;
        }
        inRun = false;
        for (const auto& item : next) {
            const bool inserted = !oldSet.count(item.id);
            if (inserted && !inRun) ++runs;
            inRun = inserted;
        }
    }
    if (reset || runs > kMaxRuns) {
        beginResetModel();
        items_ = next;
        selected_.assign(items_.size(), 0);
        for (std::size_t i = 0; i < items_.size(); ++i) selected_[i] = selectedNow(items_[i]);
        endResetModel();
        if (count() != before) emit countChanged();
        return;
    }
    // These are copies because the edits below move the strings inside items_; views into them,
    // such as oldSet holds, must not be used from here on.
    std::vector<std::string> oldKeys;
    oldKeys.reserve(items_.size());
    for (const auto& item : items_) oldKeys.push_back(item.id);
    std::vector<std::string> newKeys;
    newKeys.reserve(next.size());
    for (const auto& item : next) newKeys.push_back(item.id);

    // Removals, back to front in runs.
    for (int row = static_cast<int>(oldKeys.size()) - 1; row >= 0;) {
        if (newPosition.count(oldKeys[static_cast<std::size_t>(row)])) {
            --row;
            continue;
        }
        // Extends the run upwards from its last row. Working from the back keeps lower row numbers
        // valid: with rows 2, 3 and 5 gone, 5 is signalled first and 2 to 3 still mean the same
        // rows.
        int firstRow = row;
        while (firstRow > 0 && !newPosition.count(oldKeys[static_cast<std::size_t>(firstRow - 1)])) --firstRow;
        beginRemoveRows({}, firstRow, row);
        items_.erase(items_.begin() + firstRow, items_.begin() + row + 1);
        selected_.erase(selected_.begin() + firstRow, selected_.begin() + row + 1);
        oldKeys.erase(oldKeys.begin() + firstRow, oldKeys.begin() + row + 1);
        endRemoveRows();
        row = firstRow - 1;
    }

    // Insertions in runs, and data changes of the rows that stayed.
    std::size_t j = 0; // position in the current rows
    // The changed range can wait across insertions: they happen at j, which is past changedLast,
    // so the rows already collected keep their numbers.
    int changedFirst = 0, changedLast = -1;
    for (std::size_t i = 0; i < next.size();) {
        if (j < oldKeys.size() && oldKeys[j] == newKeys[i]) {
            if (!(items_[j] == next[i])) {
                items_[j] = next[i];
                selected_[j] = selectedNow(next[i]);
                const int r = static_cast<int>(j);
                if (changedLast == r - 1 && changedLast >= changedFirst) {
                    changedLast = r;
                } else {
                    emitChanged(changedFirst, changedLast);
                    changedFirst = changedLast = r;
                }
            }
            ++i;
            ++j;
            continue;
        }
        // Everything up to the next kept row is one insertion. With rows A, C and the new listing
        // A, B, C, D, B goes in at row 1, C is matched at row 2, and D goes in at row 3.
        std::size_t runEnd = i;
        while (runEnd < next.size() && !(j < oldKeys.size() && oldKeys[j] == newKeys[runEnd])) ++runEnd;
        const int at = static_cast<int>(j);
        const int n = static_cast<int>(runEnd - i);
        beginInsertRows({}, at, at + n - 1);
        items_.insert(items_.begin() + at, next.begin() + static_cast<long>(i), next.begin() + static_cast<long>(runEnd));
        std::vector<char> flags;
        flags.reserve(static_cast<std::size_t>(n));
        for (std::size_t k = i; k < runEnd; ++k) flags.push_back(selectedNow(next[k]));
        selected_.insert(selected_.begin() + at, flags.begin(), flags.end());
        // The key list grows with the rows, so j means the same row in oldKeys, items_ and
        // selected_.
        oldKeys.insert(oldKeys.begin() + at, newKeys.begin() + static_cast<long>(i), newKeys.begin() + static_cast<long>(runEnd));
        endInsertRows();
        j += static_cast<std::size_t>(n);
        i = runEnd;
    }
    emitChanged(changedFirst, changedLast);
    // Compares totals, so one photo removed and another added sends row signals but no
    // countChanged.
    if (count() != before) emit countChanged();
}

// Rows outside the model are skipped, and a row listed twice signals once, because the second
// visit finds the flag already updated.
void FilteredPhotoModel::refreshSelection(const std::vector<int>& rows) {
    for (int row : rows) {
        if (row < 0 || row >= count()) continue;
        const char now = selectedNow(items_[static_cast<std::size_t>(row)]);
        if (now == selected_[static_cast<std::size_t>(row)]) continue;
        selected_[static_cast<std::size_t>(row)] = now;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {IsSelectedRole});
    }
}

// Flipped neighbours share one signal: selecting all of 1000 unselected photos sends a single
// change for rows 0 to 999.
void FilteredPhotoModel::refreshAllSelection() {
    int first = 0, last = -1;
    auto flush = [&] {
        if (last >= first) emit dataChanged(index(first), index(last), {IsSelectedRole});
    };
    for (int row = 0; row < count(); ++row) {
        const char now = selectedNow(items_[static_cast<std::size_t>(row)]);
        if (now == selected_[static_cast<std::size_t>(row)]) continue;
        selected_[static_cast<std::size_t>(row)] = now;
        if (last == row - 1 && last >= first) {
            last = row;
        } else {
            flush();
            first = last = row;
        }
    }
    flush();
}

} // namespace zarid
