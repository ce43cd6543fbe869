#pragma once
// The recipe browser's own state and its list: the tab, the search text and
// black-and-white filter (shared by all tabs), the sort chosen per tab, the
// two remembered workspaces, the recipe whose deletion is being confirmed,
// the comparison basket (one per browser), and the visible recipes as a
// keyed list model. It writes the mode's shared values (RecipesModeState):
// pages pushed, the compare view, the scope, the queued prefill taken, the
// editor opened. Lives as long as the browser view; a new browser starts
// afresh.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/CompareStore.hpp"
#include "recipes/views/RecipeBrowserTypes.hpp"
#include "recipes/views/RecipeGridFeed.hpp"
#include "recipes/views/RecipeListModel.hpp"
#include "recipes/views/RecipesModeState.hpp"

namespace zarid {

class RecipeBrowserState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model for each recipes view")
    Q_PROPERTY(zarid::RecipeStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(zarid::CurrentProfileSource* profileSource READ profileSource WRITE setProfileSource NOTIFY
                   profileSourceChanged)
    Q_PROPERTY(zarid::RecipesModeState* modeState READ modeState WRITE setModeState NOTIFY modeStateChanged)
    Q_PROPERTY(zarid::CompareStore* compareStore READ compareStore CONSTANT)
    Q_PROPERTY(zarid::RecipeListModel* recipes READ recipes CONSTANT)

    Q_PROPERTY(Tab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // [{tab, title, icon}] in tab order.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool bwOnly READ bwOnly WRITE setBwOnly NOTIFY bwOnlyChanged)
    // The selected tab's sort as its raw name; writing stores it for that tab only.
    Q_PROPERTY(QString selectedSort READ selectedSortName WRITE setSelectedSortName NOTIFY selectedSortChanged)
    Q_PROPERTY(QString selectedSortLabel READ selectedSortLabel NOTIFY selectedSortChanged)
    // [{label, value}] of the five sorts in order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)

    Q_PROPERTY(bool showAddCard READ showAddCard NOTIFY selectedTabChanged)
    // No recipe to show and no New Recipe tile.
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY emptyStateChanged)
    // "camera" / "tray", the title and the subtitle (empty for all brands).
    Q_PROPERTY(QString emptyStateIcon READ emptyStateIcon NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateSubtitle READ emptyStateSubtitle NOTIFY emptyStateChanged)

    Q_PROPERTY(bool hasRecipeToDelete READ hasRecipeToDelete NOTIFY recipeToDeleteChanged)
    Q_PROPERTY(zarid::RecipeValue recipeToDelete READ recipeToDeleteValue NOTIFY recipeToDeleteChanged)
    // "Delete “<name>”? This cannot be undone."
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY recipeToDeleteChanged)

public:
    enum class Tab { Community, Favourites, MyRecipes };
    Q_ENUM(Tab)

    static constexpr int kPrefetchWindow = RecipeGridFeed::kPrefetchWindow;

    explicit RecipeBrowserState(QObject* parent = nullptr);
    ~RecipeBrowserState() override;

    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);
    CurrentProfileSource* profileSource() const { return profiles_; }
    void setProfileSource(CurrentProfileSource* source);
    RecipesModeState* modeState() const { return mode_; }
    void setModeState(RecipesModeState* mode);
    CompareStore* compareStore() const { return compare_; }
    RecipeListModel* recipes() const { return feed_->model(); }
    const RecipeGridFeed& feed() const { return *feed_; }

    Tab selectedTab() const { return static_cast<Tab>(tab_); }
    RecipeTab tab() const { return tab_; }
    void setSelectedTab(Tab tab);
    void setTab(RecipeTab tab) { setSelectedTab(static_cast<Tab>(tab)); }
    static QVariantList tabs();
    const QString& searchText() const { return search_; }
    void setSearchText(const QString& text);
    bool bwOnly() const { return bwOnly_; }
    void setBwOnly(bool on);
    // The effective sort of the selected tab.
    RecipeSort selectedSort() const;
    void setSelectedSort(RecipeSort sort);
    QString selectedSortName() const;
    void setSelectedSortName(const QString& raw);
    QString selectedSortLabel() const;
    static QVariantList sortOptions();

    bool showAddCard() const { return tab_ == RecipeTab::myRecipes; }
    bool showsEmptyState() const { return feed_->model()->count() == 0 && !showAddCard(); }
    QString emptyStateIcon() const;
    QString emptyStateTitle() const;
    QString emptyStateSubtitle() const;

    const std::optional<Recipe>& recipeToDelete() const { return recipeToDelete_; }
    bool hasRecipeToDelete() const { return recipeToDelete_.has_value(); }
    RecipeValue recipeToDeleteValue() const;
    QString deleteMessage() const;

    const RecipeScopeSlots& scopeSlots() const { return slots_; }
    // The current list computed afresh (store query, filters, sort, scope).
    RecipeSelection computeVisibleRecipes() const;
    // Recomputes the list and applies it to the model.
    void rebuild();

    // The browser came on screen: seeds the scope slots, opens a queued
    // prefill and starts the cover prefetch.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // Card and page actions.
    Q_INVOKABLE void openRecipe(const QString& recipeID);
    Q_INVOKABLE void openRecipeValue(const zarid::RecipeValue& recipe);
    Q_INVOKABLE void openAuthor(const QString& userID);
    Q_INVOKABLE void addRecipe();
    Q_INVOKABLE void editRecipe(const QString& recipeID);
    Q_INVOKABLE bool isOwn(const QString& recipeID) const;
    Q_INVOKABLE void toggleFavourite(const QString& recipeID);
    Q_INVOKABLE void toggleCompare(const QString& recipeID);
    Q_INVOKABLE void openCompare();
    // The delete confirmation: asked from an own recipe's card; "Delete"
    // deletes through the store, "Cancel" (and Escape) only closes.
    Q_INVOKABLE void askDelete(const QString& recipeID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

signals:
    void storeChanged();
    void profileSourceChanged();
    void modeStateChanged();
    void selectedTabChanged();
    void searchTextChanged();
    void bwOnlyChanged();
    void selectedSortChanged();
    void emptyStateChanged();
    void recipeToDeleteChanged();

private:
    std::optional<Profile> profile() const;
    void setScope(const RecipeBrowsingScope& scope);
    void onScopeChanged();
    void onProfileChanged();
    void seedScopeSlots();
    void openPendingPrefill();
    const Recipe* findRecipe(const QString& recipeID) const;
    const Recipe* findOwn(const QString& recipeID) const;

    QPointer<RecipeStore> store_;
    QPointer<CurrentProfileSource> profiles_;
    QPointer<RecipesModeState> mode_;
    CompareStore* compare_ = nullptr;
    RecipeGridFeed* feed_ = nullptr;

    RecipeTab tab_ = RecipeTab::community;
    QString search_;
    std::string searchUtf8_;
    bool bwOnly_ = false;
    std::array<RecipeSort, 3> sortByTab_ = {RecipeSort::mostPopular, RecipeSort::mostPopular,
                                            RecipeSort::recentlyUpdated};
    std::optional<Recipe> recipeToDelete_;
    RecipeScopeSlots slots_;
    bool onScreen_ = false;
    std::optional<Uuid> lastProfileID_;
    std::optional<std::string> lastFirstCamera_;
    bool lastShowsEmpty_ = false;
    bool switchingTab_ = false;
};

} // namespace zarid
