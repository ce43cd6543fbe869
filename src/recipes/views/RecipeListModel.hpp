#pragma once
// The recipes a grid shows, as a list model keyed by recipe id. A new list
// is applied as removals, insertions and moves (a large reordering, such as
// a new sort, as one vertical-sort layout change), never as a reset, so the
// grid keeps its delegates and its scroll position; a recipe whose fields
// changed is reported as changed data.
#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/Profile.hpp"
#include "recipes/RecipeListing.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecipeBrowserState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RecipeIDRole = Qt::UserRole + 1, // "recipeID": upper-case id
        RecipeRole,                      // "recipe": recipeValue
        NameRole,                        // "name"
        AuthorRole,                      // "author"
        AuthorUserIDRole,                // "authorUserID": empty when none
        AuthorAvatarURLRole,             // "authorAvatarURL": resolved for the signed-in user
        BrandChipRole,                   // "brandChip": the brand upper-cased
        FavoriteCountRole,               // "favoriteCount"
        IsFavouriteRole,                 // "isFavourite"
        IsOwnRole,                       // "isOwn": among the user's own recipes
        IsInCompareRole,                 // "isInCompare"
        VisibilityPillRole,              // "visibilityPill": "PUBLIC", "PRIVATE" or empty
    };

    // What the rows show beyond the recipe itself.
    struct Context {
        std::set<Uuid> favouriteIDs;
        std::unordered_set<Uuid> ownIDs;
        std::vector<Uuid> compareIDs;
        bool pillsShown = false; // My Recipes: own recipes show their visibility
        std::optional<Profile> profile;
    };

    explicit RecipeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    // Applies the list as a diff against the shown one.
    void setRecipes(RecipeSelection recipes);
    const RecipeSelection& recipes() const { return selection_; }
    // Refreshes the derived roles of the rows whose values changed.
    void setContext(Context context);
    const Context& context() const { return context_; }

    Q_INVOKABLE int indexOf(const QString& recipeID) const;
    Q_INVOKABLE zarid::RecipeValue recipeAt(int row) const;
    const Recipe* find(const Uuid& id) const;
    // The recipe of a row (valid until the next setRecipes); nullptr past the end.
    const Recipe* at(int row) const {
        return row >= 0 && row < count() ? rows_[static_cast<std::size_t>(row)] : nullptr;
    }

    // Counters of what setRecipes reported (tests and the benchmark).
    struct Changes {
        int inserted = 0;
        int removed = 0;
        int moved = 0;
        int layoutChanges = 0;
        int changedRows = 0;
    };
    const Changes& changes() const { return changes_; }

    // Above this many single moves a reordering is reported as one layout change.
    static constexpr int kMaxSingleMoves = 64;

signals:
    void countChanged();

private:
    QVariant derived(const Recipe& recipe, int role) const;

    RecipeSelection selection_;
    std::vector<const Recipe*> rows_;
    Context context_;
    Changes changes_;
};

} // namespace zarid
