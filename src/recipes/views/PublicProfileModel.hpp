#pragma once
// The public profile page's state: one user's profile (live from the profile
// service on the signed-in user's own page, else requested), their published
// recipes, and the search, black-and-white filter and sort over them, fed to
// the recipe browser's grid of cards. The QML page only binds to it.
//
// The page is made in C++ with its services by the view model that shows
// it (the recipes mode for an author, the account for the own page). It
// loads once started and again whenever `userID` changes; every change of
// user starts a new generation, and a load that finishes for an older
// generation writes nothing.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/Profile.hpp"
#include "backend/services/AuthService.hpp"
#include "backend/services/ProfileService.hpp"
#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeSort.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipeGridFeed.hpp"
#include "recipes/views/RecipeListModel.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class PublicProfileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view model that shows the page, with its services")
    Q_PROPERTY(QString userID READ userID NOTIFY userIDChanged)

    Q_PROPERTY(bool isOwnProfile READ isOwnProfile NOTIFY profileChanged)
    Q_PROPERTY(ProfileSection profileSection READ profileSection NOTIFY profileChanged)
    Q_PROPERTY(bool isLoadingProfile READ isLoadingProfile NOTIFY profileChanged)
    Q_PROPERTY(QString profileError READ profileError NOTIFY profileChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(QString username READ username NOTIFY profileChanged)
    Q_PROPERTY(QUrl avatarURL READ avatarURL NOTIFY profileChanged)
    Q_PROPERTY(QString headerAccessibleName READ headerAccessibleName NOTIFY profileChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY profileChanged)
    // [{label, url, accessibilityLabel}] in link order.
    Q_PROPERTY(QVariantList linkChips READ linkChips NOTIFY profileChanged)
    Q_PROPERTY(bool hasAbout READ hasAbout NOTIFY profileChanged)
    // [{id, bodyColor}] of the bodies the catalogue knows, in the stored order.
    Q_PROPERTY(QVariantList cameraPills READ cameraPills NOTIFY profileChanged)

    Q_PROPERTY(RecipesArea recipesArea READ recipesArea NOTIFY recipesChanged)
    Q_PROPERTY(bool isLoadingRecipes READ isLoadingRecipes NOTIFY recipesChanged)
    Q_PROPERTY(QString recipesError READ recipesError NOTIFY recipesChanged)
    Q_PROPERTY(bool hasLoadedRecipes READ hasLoadedRecipes NOTIFY recipesChanged)
    Q_PROPERTY(int recipeCount READ recipeCount NOTIFY recipesChanged)
    Q_PROPERTY(QString recipesMessage READ recipesMessage NOTIFY recipesChanged)
    // The filtered list for the grid's cards (empty unless the area shows the grid).
    Q_PROPERTY(zarid::RecipeListModel* recipeGrid READ recipeGrid CONSTANT)
    // The cards' covers, from the store.
    Q_PROPERTY(zarid::RecipeCovers* covers READ covers CONSTANT)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY recipesChanged)
    Q_PROPERTY(bool bwOnly READ bwOnly WRITE setBwOnly NOTIFY recipesChanged)
    // The raw name of the order ("mostPopular", "newest", ...).
    Q_PROPERTY(QString selectedSort READ selectedSortName WRITE setSelectedSortName NOTIFY recipesChanged)
    Q_PROPERTY(QString selectedSortLabel READ selectedSortLabel NOTIFY recipesChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY showFiltersChanged)
    // [{label, value}] of the five orders.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)

public:
    enum class ProfileSection { Content, Loading, Failed, OwnFallback, Empty };
    Q_ENUM(ProfileSection)
    enum class RecipesArea { RecipesLoading, RecipesFailed, NoRecipes, NoMatches, Grid };
    Q_ENUM(RecipesArea)

    using ProfileFetcher = std::function<QFuture<Profile>(Uuid)>;
    using RecipeFetcher = std::function<QFuture<std::vector<Recipe>>(Uuid)>;

    struct Services {
        AuthService* auth = nullptr;        // who is signed in: the own page
        ProfileService* profiles = nullptr; // the own profile live, and others' requested
        RecipeStore* store = nullptr;       // published recipes through its repository; favourites, covers
    };

    explicit PublicProfileModel(Services services, QObject* parent = nullptr);

    // The page is on screen: it loads now and again for each new user.
    void start();
    // A started page for `userID`, owned by `owner` (the page's item).
    static PublicProfileModel* open(Services services, const QString& userID, QObject* owner);

    QString userID() const { return userIDText_; }
    void setUserID(const QString& id);
    AuthService* authService() const { return auth_; }
    ProfileService* profileService() const { return profiles_; }
    RecipeStore* recipeStore() const { return store_; }
    RecipeCovers* covers() const { return covers_; }
    // Test seams: replace the profile request and the recipe request.
    void setProfileFetcher(ProfileFetcher fetcher) { profileFetcher_ = std::move(fetcher); }
    void setRecipeFetcher(RecipeFetcher fetcher) { recipeFetcher_ = std::move(fetcher); }

    bool isOwnProfile() const;
    // The service's profile on the own page when it has one, else the requested one.
    std::optional<Profile> displayedProfile() const;
    ProfileSection profileSection() const;
    bool isLoadingProfile() const { return isLoadingProfile_; }
    QString profileError() const { return profileError_.value_or(QString()); }
    QString displayName() const;
    QString username() const;
    QUrl avatarURL() const;
    QString headerAccessibleName() const;
    QString bio() const;
    QVariantList linkChips() const;
    bool hasAbout() const;
    QVariantList cameraPills() const;

    RecipesArea recipesArea() const;
    bool isLoadingRecipes() const { return isLoadingRecipes_; }
    QString recipesError() const { return recipesError_.value_or(QString()); }
    bool hasLoadedRecipes() const { return hasLoadedRecipes_; }
    const std::vector<Recipe>& recipes() const { return *recipes_; }
    int recipeCount() const { return static_cast<int>(recipes_->size()); }
    QString recipesMessage() const;
    RecipeListModel* recipeGrid() const { return grid_->model(); }
    // The grid's feed: its rows follow the store's favourites and own recipes;
    // it warms the covers of the first cards while the page is up.
    const RecipeGridFeed& gridFeed() const { return *grid_; }
    // Computed from the loaded recipes on every call.
    std::vector<Recipe> filteredRecipes() const;

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool bwOnly() const { return bwOnly_; }
    void setBwOnly(bool on);
    RecipeSort selectedSort() const { return sort_; }
    void setSelectedSort(RecipeSort sort);
    QString selectedSortName() const;
    void setSelectedSortName(const QString& raw);
    QString selectedSortLabel() const { return sortLabel(sort_); }
    bool showFilters() const { return showFilters_; }
    void setShowFilters(bool shown);
    static QVariantList sortOptions();

    // Resets the page for the current user and runs both loads; resolves when
    // both ended.
    QFuture<void> reload();
    QFuture<void> loadProfile(bool force);
    QFuture<void> loadRecipes(bool force);
    Q_INVOKABLE void retryProfile() { loadProfile(true); }
    Q_INVOKABLE void retryRecipes() { loadRecipes(true); }
    // Emits recipeSelected with a loaded recipe, as the page has it (the
    // store's lists need not hold it).
    Q_INVOKABLE void selectRecipe(const QString& recipeID);
    // A card's heart: the store's favourite (nothing without a store).
    Q_INVOKABLE void toggleFavourite(const QString& recipeID);
    // Opens an http/https link with the system's handler.
    Q_INVOKABLE bool openLink(const QUrl& url) const;
    const Recipe* recipe(const QString& recipeID) const;

    // The page's list: only black-and-white recipes when asked, then names
    // containing `searchText` (case-insensitive, untrimmed), then sorted
    // stably in the repository's order.
    static std::vector<Recipe> filteredRecipes(const std::vector<Recipe>& recipes, std::string_view searchText,
                                               bool bwOnly, RecipeSort sort);
    static QString sortLabel(RecipeSort sort);

signals:
    void userIDChanged();
    void profileChanged();
    void recipesChanged();
    void showFiltersChanged();
    void recipeSelected(const zarid::RecipeValue& recipe);

private:
    void resetForUser();
    void setProfileState(bool loading, std::optional<QString> error);
    void setRecipesState(bool loading, std::optional<QString> error);
    // Hands the grid the filtered list while the area shows it, else nothing.
    void refreshGrid();
    // Hands a request's result or its error text on, on this thread, only
    // while the page still shows the user it was asked for.
    template <typename T, typename OnValue, typename OnError>
    QFuture<void> whenCurrent(QFuture<T> request, OnValue onValue, OnError onError);

    QString userIDText_;
    std::optional<Uuid> userID_;
    QPointer<AuthService> auth_;
    QPointer<ProfileService> profiles_;
    QPointer<RecipeStore> store_;
    RecipeCovers* covers_ = nullptr;
    ProfileFetcher profileFetcher_;
    RecipeFetcher recipeFetcher_;
    bool active_ = false;
    std::uint64_t generation_ = 0;

    std::optional<Profile> profile_;
    // Shared with the grid's rows, which point into it; replaced, never changed.
    std::shared_ptr<const std::vector<Recipe>> recipes_ = std::make_shared<const std::vector<Recipe>>();
    RecipeGridFeed* grid_ = nullptr;
    bool isLoadingProfile_ = true;
    bool isLoadingRecipes_ = true;
    std::optional<QString> profileError_;
    std::optional<QString> recipesError_;
    bool hasLoadedRecipes_ = false;
    QString searchText_;
    bool bwOnly_ = false;
    RecipeSort sort_ = RecipeSort::mostPopular;
    bool showFilters_ = false;
};

} // namespace zarid
