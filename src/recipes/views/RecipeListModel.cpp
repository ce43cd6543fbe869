/*
 * Applies a new recipe list as row changes and answers a view's reads of those rows. rows_ holds
 * pointers into selection_, so setRecipes keeps the old selection alive while it removes,
 * reorders, inserts and finally repoints rows, each step relying on the one before. Values that
 * need more than the recipe, such as favourite or own, are worked out from context_ on each read,
 * so setContext can report them without touching the rows.
 */
#include "recipes/views/RecipeListModel.hpp"
#include "recipes/views/SignedInProfile.hpp"

#include <algorithm>
#include <cstring>

namespace zarid {

namespace {

// Recipe ids are random: two words of the id mixed make a good hash at a
// fraction of the byte-wise one.
struct FastUuidHash {
    // The halves are read with memcpy, which needs no alignment. The second is multiplied and
    // shifted before the xor; a plain a ^ b would give 0 for an id whose halves are equal.
    std::size_t operator()(const Uuid& u) const noexcept {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, u.bytes.data(), 8);
        std::memcpy(&b, u.bytes.data() + 8, 8);
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull) ^ (b >> 29));
    }
};

// Positions (into `seq`) of one longest strictly increasing subsequence.
std::vector<bool> longestIncreasing(const std::vector<int>& seq) {
    std::vector<int> tailIndex;        // index in seq of the smallest tail of each length
    std::vector<int> previous(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        // Binary search works because the values at the tail indices ascend. With seq {2, 0, 1,
        // 3}: 2 opens length 1, 0 replaces it as a smaller tail, 1 and 3 extend to lengths 2 and
        // 3, so tailIndex ends as {1, 2, 3}. An equal value replaces a tail instead of extending,
        // which keeps the run strictly increasing.
        const auto it = std::lower_bound(tailIndex.begin(), tailIndex.end(), seq[i],
                                         [&seq](int index, int value) { return seq[static_cast<std::size_t>(index)] < value; });
        if (it != tailIndex.begin()) previous[i] = *(it - 1);
        if (it == tailIndex.end())
            tailIndex.push_back(static_cast<int>(i));
        else
            *it = static_cast<int>(i);
    }
    std::vector<bool> inSequence(seq.size(), false);
    // Walks back from the tail of the longest run: 3, 2, 1 in the example, so only index 0 stays
    // false. An empty seq starts at -1 and marks nothing.
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[static_cast<std::size_t>(i)])
        inSequence[static_cast<std::size_t>(i)] = true;
    return inSequence;
}

QString visibilityPill(const std::string& visibility) {
    if (visibility == "published") return QStringLiteral("PUBLIC");
    if (visibility == "personal") return QStringLiteral("PRIVATE");
    return {};
}

} // namespace

RecipeListModel::RecipeListModel(QObject* parent) : QAbstractListModel(parent) {}

int RecipeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> RecipeListModel::roleNames() const {
    return {
        {RecipeIDRole, "recipeID"},
        {RecipeRole, "recipe"},
        {NameRole, "name"},
        {AuthorRole, "author"},
        {AuthorUserIDRole, "authorUserID"},
        {AuthorAvatarURLRole, "authorAvatarURL"},
        {BrandChipRole, "brandChip"},
        {FavoriteCountRole, "favoriteCount"},
        {IsFavouriteRole, "isFavourite"},
        {IsOwnRole, "isOwn"},
        {IsInCompareRole, "isInCompare"},
        {VisibilityPillRole, "visibilityPill"},
    };
}

QVariant RecipeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Recipe& r = *rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case RecipeIDRole: return uuidText(r.id);
    case RecipeRole: return QVariant::fromValue(RecipeValue(r));
    case NameRole: return QString::fromStdString(r.name);
    case AuthorRole: return QString::fromStdString(r.author);
    case AuthorUserIDRole: return r.authorUserID ? uuidText(*r.authorUserID) : QString();
    case BrandChipRole: return QString::fromStdString(r.cameraBrand).toUpper();
    case FavoriteCountRole: return QVariant::fromValue<qint64>(r.favoriteCount);
    default: return derived(r, role);
    }
}

QVariant RecipeListModel::derived(const Recipe& r, int role) const {
    switch (role) {
    case AuthorAvatarURLRole: {
        const auto url = recipeAuthorAvatarURL(r, context_.profile ? &*context_.profile : nullptr);
        return url ? QString::fromStdString(*url) : QString();
    }
    case IsFavouriteRole: return context_.favouriteIDs.contains(r.id);
    case IsOwnRole: return context_.ownIDs.contains(r.id);
    case IsInCompareRole:
        return std::find(context_.compareIDs.begin(), context_.compareIDs.end(), r.id) != context_.compareIDs.end();
    case VisibilityPillRole:
        // The pill needs both an own recipe and pillsShown; a visibility other than the two known
        // ones leaves it empty.
        return context_.pillsShown && context_.ownIDs.contains(r.id) ? visibilityPill(r.visibility) : QString();
    default: return {};
    }
}

void RecipeListModel::setContext(Context context) {
    QList<int> roles;
    // Compared before the old context is replaced, so an unchanged part causes no refresh.
    // compareIDs is a vector, so a mere change of its order is reported too.
    if (context.favouriteIDs != context_.favouriteIDs) roles << IsFavouriteRole;
    if (context.ownIDs != context_.ownIDs) roles << IsOwnRole << VisibilityPillRole;
    if (context.compareIDs != context_.compareIDs) roles << IsInCompareRole;
    if (context.pillsShown != context_.pillsShown) roles << VisibilityPillRole;
    if (context.profile != context_.profile) roles << AuthorAvatarURLRole;
    // Stored before the signal, since views may call data() while dataChanged runs.
    context_ = std::move(context);
    if (roles.isEmpty() || rows_.empty()) return;
    emit dataChanged(index(0), index(count() - 1), roles);
}

// Rows found in both lists by id are kept, the rest leave or enter. From A B C to C A D, position
// is {1, -1, 0}: B is removed, one of A and C moves, and D is inserted at row 2. Between steps
// rows_ matches what the views have been told.
void RecipeListModel::setRecipes(RecipeSelection selection) {
    // The old rows stay readable until the new list is in place.
    RecipeSelection previous = std::move(selection_);
    selection_ = std::move(selection);
    const int countBefore = count();

    // The new rows, each id once.
    std::vector<const Recipe*> target;
    target.reserve(selection_.size());
    std::unordered_map<Uuid, int, FastUuidHash> targetIndex;
    targetIndex.reserve(selection_.size());
    for (const Recipe& r : selection_)
        if (targetIndex.try_emplace(r.id, static_cast<int>(target.size())).second) target.push_back(&r);

    // Where each shown row goes; -1: it leaves (also a repeated id).
    std::vector<char> taken(target.size(), 0); // the new rows that are kept old rows
    std::vector<int> position(rows_.size(), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto it = targetIndex.find(rows_[i]->id);
        // A new row can be claimed by one old row only, so the positions left after the removals
        // are distinct, which the reordering relies on.
        if (it == targetIndex.end() || taken[static_cast<std::size_t>(it->second)]) continue;
        taken[static_cast<std::size_t>(it->second)] = 1;
        position[i] = it->second;
    }

    // 1. Removals, from the end, in runs.
    for (int last = count() - 1; last >= 0;) {
        if (position[static_cast<std::size_t>(last)] >= 0) {
            --last;
            continue;
        }
        // Working from the end keeps the lower row numbers valid. With position {0, -1, -1, 1} the
        // run is rows 1 to 2 and goes as one removal.
        int first = last;
        while (first > 0 && position[static_cast<std::size_t>(first - 1)] < 0) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        position.erase(position.begin() + first, position.begin() + last + 1);
        endRemoveRows();
        changes_.removed += last - first + 1;
        last = first - 1;
    }

    // 2. The kept rows into the new order: single moves for the few rows
    // outside the longest run already in order, else one layout change.
    std::vector<int> seq = std::move(position);
    const std::vector<bool> inOrder = longestIncreasing(seq);
    const auto outOfOrder = static_cast<int>(std::count(inOrder.begin(), inOrder.end(), false));
    // 65 rows out of place give one layout change, 64 give at most 64 moves.
    if (outOfOrder > kMaxSingleMoves) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(rows_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        // order maps a new row to its old one and newRowOf is the inverse. seq can have gaps where
        // new recipes come in later, so its values are not row numbers yet: {5, 0, 3} gives order
        // {1, 2, 0} and newRowOf {2, 0, 1}.
        std::sort(order.begin(), order.end(), [&seq](int a, int b) { return seq[static_cast<std::size_t>(a)] < seq[static_cast<std::size_t>(b)]; });
        std::vector<int> newRowOf(order.size());
        std::vector<const Recipe*> sorted(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
            sorted[i] = rows_[static_cast<std::size_t>(order[i])];
        }
        rows_ = std::move(sorted);
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(persistent.size());
        // Persistent indexes follow their recipe to its new row; without this they would point at
        // whatever recipe stands there now.
        for (const QModelIndex& p : persistent) moved.push_back(index(newRowOf[static_cast<std::size_t>(p.row())]));
        changePersistentIndexList(persistent, moved);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        ++changes_.layoutChanges;
    } else if (outOfOrder > 0) {
        std::vector<bool> settled = inOrder; // parallel to rows_
        std::vector<int> pending;            // seq values of the rows still to place, ascending
        for (std::size_t i = 0; i < seq.size(); ++i)
            if (!inOrder[i]) pending.push_back(seq[i]);
        std::sort(pending.begin(), pending.end());
        // Going upwards lets each placed row serve as predecessor of the next. The row is looked
        // up by value because earlier moves may have shifted it.
        for (int value : pending) {
            const auto j = static_cast<int>(std::find(seq.begin(), seq.end(), value) - seq.begin());
            // After the settled row with the largest smaller position.
            int predecessor = -1;
            for (int k = 0; k < static_cast<int>(seq.size()); ++k)
                if (k != j && settled[static_cast<std::size_t>(k)] && seq[static_cast<std::size_t>(k)] < value &&
                    (predecessor < 0 || seq[static_cast<std::size_t>(k)] > seq[static_cast<std::size_t>(predecessor)]))
                    predecessor = k;
            const int dest = predecessor + 1; // before-move indexing
            // beginMoveRows refuses a destination at the row itself or just below it, as nothing
            // would move.
            if (dest != j && dest != j + 1) {
                beginMoveRows({}, j, j, {}, dest);
                // Taking the row out shifts the rows below it up by one. In seq {2, 0, 1, 3} the 2
                // has j = 0, predecessor 2 and dest 3, so it goes back in at 2: {0, 1, 2, 3}.
                const int to = dest > j ? dest - 1 : dest;
                auto move = [j, to](auto& v) {
                    auto item = v[static_cast<std::size_t>(j)];
                    v.erase(v.begin() + j);
                    v.insert(v.begin() + to, item);
                };
                move(rows_);
                move(seq);
                {
                    bool s = true;
                    settled.erase(settled.begin() + j);
                    settled.insert(settled.begin() + to, s);
                }
                endMoveRows();
                ++changes_.moved;
            } else {
                settled[static_cast<std::size_t>(j)] = true;
            }
        }
    }

    // 3. Insertions, in runs.
    for (int t = 0; t < static_cast<int>(target.size());) {
        // Rows before t already match target, so a different id here means that target[t] is new.
        if (t < count() && rows_[static_cast<std::size_t>(t)]->id == target[static_cast<std::size_t>(t)]->id) {
            ++t;
            continue;
        }
        int end = t;
        while (end < static_cast<int>(target.size()) && !taken[static_cast<std::size_t>(end)]) ++end;
        if (end == t) { // cannot happen: the kept rows are in order by now
            ++t;
            continue;
        }
        beginInsertRows({}, t, end - 1);
        rows_.insert(rows_.begin() + t, target.begin() + t, target.begin() + end);
        endInsertRows();
        changes_.inserted += end - t;
        t = end;
    }

    // 4. The new values in place; rows whose recipe changed are reported.
    for (int t = 0; t < count();) {
        const Recipe* before = rows_[static_cast<std::size_t>(t)];
        const Recipe* after = target[static_cast<std::size_t>(t)];
        // Equal recipes are repointed as well, without a signal: the old objects are held by
        // previous, which ends with this method.
        if (before == after || *before == *after) {
            rows_[static_cast<std::size_t>(t)] = after;
            ++t;
            continue;
        }
        int end = t;
        while (end < count() && rows_[static_cast<std::size_t>(end)] != target[static_cast<std::size_t>(end)] &&
               !(*rows_[static_cast<std::size_t>(end)] == *target[static_cast<std::size_t>(end)])) {
            rows_[static_cast<std::size_t>(end)] = target[static_cast<std::size_t>(end)];
            ++end;
        }
        emit dataChanged(index(t), index(end - 1));
        changes_.changedRows += end - t;
        t = end;
    }
    // Sent once the rows are final; equal numbers of insertions and removals send nothing.
    if (count() != countBefore) emit countChanged();
}

int RecipeListModel::indexOf(const QString& recipeID) const {
    const auto id = uuidFromText(recipeID);
    if (!id) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->id == *id) return static_cast<int>(i);
    return -1;
}

RecipeValue RecipeListModel::recipeAt(int row) const {
    if (row < 0 || row >= count()) return {};
    return RecipeValue(*rows_[static_cast<std::size_t>(row)]);
}

// A linear scan. The pointer leads into the current selection, so it must not be kept across
// setRecipes.
const Recipe* RecipeListModel::find(const Uuid& id) const {
    for (const Recipe* r : rows_)
        if (r->id == id) return r;
    return nullptr;
}

} // namespace zarid
