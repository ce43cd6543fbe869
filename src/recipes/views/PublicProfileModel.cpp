/*
 * Holds the state of one user's public page: the profile, the published recipes and the filters
 * over them. start(), or a new id once the page is active, resets everything and runs two
 * independent requests, whose answers go through whenCurrent() so that those for an earlier user
 * are dropped. Profile changes are told by profileChanged; list and filter changes by
 * recipesChanged, which also refills the grid. State therefore has to be set before its signal is
 * emitted.
 */
#include "recipes/views/PublicProfileModel.hpp"

#include <QQmlEngine>

#include <set>

#include "backend/SocialLinkChip.hpp"
#include "backend/services/FutureSupport.hpp"
#include "recipes/RecipeListing.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/ProfileLinks.hpp"

namespace zarid {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Two missing ids are not the same user. Otherwise a page with an unreadable id could pass for the
// own profile.
bool sameUser(const std::optional<Uuid>& a, const std::optional<Uuid>& b) { return a && b && *a == *b; }

} // namespace

PublicProfileModel::PublicProfileModel(Services services, QObject* parent)
    : QObject(parent), auth_(services.auth), profiles_(services.profiles), store_(services.store),
      covers_(new RecipeCovers(services.store, this)), grid_(new RecipeGridFeed(this)) {
    // The grid follows this signal, so the filter setters and the loaders need not refresh it
    // themselves.
    connect(this, &PublicProfileModel::recipesChanged, this, &PublicProfileModel::refreshGrid);
    if (auth_) {
        // Signing in or out changes what isOwnProfile() answers, and with it the profile shown and
        // its section.
        connect(auth_, &AuthService::currentUserChanged, this, [this] {
            emit profileChanged();
            emit recipesChanged(); // the empty-list text speaks to the own user
        });
    }
    grid_->setProfileSource(profiles_);
    // The own page shows the service's profile, so a change there has to reach this page's readers
    // as well.
    if (profiles_) connect(profiles_, &ProfileService::currentProfileChanged, this, &PublicProfileModel::profileChanged);
    grid_->setStore(store_);
}

void PublicProfileModel::start() {
    grid_->setOnScreen(true);
    reload();
}

PublicProfileModel* PublicProfileModel::open(Services services, const QString& userID, QObject* owner) {
    auto* page = new PublicProfileModel(services, owner);
    // Handed to QML from a call, yet the page's item deletes it.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    // Set before start(), whose reload() needs the id to make its requests.
    page->setUserID(userID);
    page->start();
    return page;
}

void PublicProfileModel::setUserID(const QString& id) {
    // Compares the raw text, not the parsed id: the same id with a space added counts as a change.
    if (id == userIDText_) return;
    userIDText_ = id;
    // Text that is no user id leaves userID_ empty, and both loaders then finish without a request
    // or an error.
    userID_ = Uuid::parse(id.trimmed().toStdString());
    emit userIDChanged();
    if (active_) reload();
    else emit profileChanged(); // isOwnProfile reads the id
}

// --- profile ---------------------------------------------------------------

bool PublicProfileModel::isOwnProfile() const {
    return auth_ && auth_->currentUser() && sameUser(auth_->currentUser()->id, userID_);
}

std::optional<Profile> PublicProfileModel::displayedProfile() const {
    // On the own page the service's copy wins over profile_, so the page agrees with the signed-in
    // user's current profile.
    if (isOwnProfile() && profiles_ && profiles_->currentProfile()) return profiles_->currentProfile();
    return profile_;
}

PublicProfileModel::ProfileSection PublicProfileModel::profileSection() const {
    // Content comes first: when a forced load runs or fails, a profile already loaded stays on
    // show instead of giving way to the loading or error section.
    if (displayedProfile()) return ProfileSection::Content;
    if (isLoadingProfile_) return ProfileSection::Loading;
    if (profileError_) return ProfileSection::Failed;
    // Reached when nothing is loading, failed or available, as when the own profile was not
    // fetched and the service holds none.
    if (isOwnProfile()) return ProfileSection::OwnFallback;
    return ProfileSection::Empty;
}

QString PublicProfileModel::displayName() const {
    const auto shown = displayedProfile();
    // A missing name and an empty one are treated alike; both fall back to "User".
    if (shown && shown->displayName && !shown->displayName->empty()) return fromStd(*shown->displayName);
    return QStringLiteral("User");
}

QString PublicProfileModel::username() const {
    const auto shown = displayedProfile();
    return shown ? fromStd(shown->username) : QString();
}

QUrl PublicProfileModel::avatarURL() const {
    const auto shown = displayedProfile();
    return shown && shown->avatarURL ? QUrl(fromStd(*shown->avatarURL)) : QUrl();
}

QString PublicProfileModel::headerAccessibleName() const {
    // Without a username there is no handle to read out.
    const QString handle = username().isEmpty() ? QString() : QStringLiteral(", @") + username();
    return QStringLiteral("Profile: ") + displayName() + handle;
}

QString PublicProfileModel::bio() const {
    const auto shown = displayedProfile();
    return shown && shown->bio ? fromStd(*shown->bio) : QString();
}

QVariantList PublicProfileModel::linkChips() const {
    QVariantList out;
    const auto shown = displayedProfile();
    if (!shown || !shown->socialLinks) return out;
    for (const auto& chip : SocialLinkChip::chips(shown->socialLinks->urls)) {
        out.append(QVariantMap{{"label", fromStd(chip.label)},
                               {"url", fromStd(chip.url)},
                               {"accessibilityLabel", fromStd(chip.accessibilityLabel)}});
    }
    return out;
}

// Asks the chips rather than the stored links, so links that yield no chip do not count.
bool PublicProfileModel::hasAbout() const { return !bio().isEmpty() || !linkChips().isEmpty(); }

QVariantList PublicProfileModel::cameraPills() const {
    const auto shown = displayedProfile();
    return shown ? profilelinks::cameraPills(*shown) : QVariantList();
}

// --- recipes ---------------------------------------------------------------

PublicProfileModel::RecipesArea PublicProfileModel::recipesArea() const {
    // The order matters: the list is also empty while loading and after a first failure, and
    // testing it earlier would report "no recipes" then.
    if (isLoadingRecipes_) return RecipesArea::RecipesLoading;
    if (recipesError_) return RecipesArea::RecipesFailed;
    if (recipes_->empty()) return RecipesArea::NoRecipes;
    // Recipes exist but the filters leave none: 12 loaded and 0 matching gives NoMatches, not
    // NoRecipes.
    if (filteredRecipes().empty()) return RecipesArea::NoMatches;
    return RecipesArea::Grid;
}

QString PublicProfileModel::recipesMessage() const {
    switch (recipesArea()) {
    case RecipesArea::NoRecipes:
        return isOwnProfile() ? QStringLiteral("You haven't published any recipes yet.")
                              : QStringLiteral("No published recipes yet.");
    case RecipesArea::NoMatches: return QStringLiteral("No recipes match your filters.");
    case RecipesArea::RecipesFailed: return recipesError();
    default: return {};
    }
}

std::vector<Recipe> PublicProfileModel::filteredRecipes(const std::vector<Recipe>& recipes, std::string_view searchText,
                                                        bool bwOnly, RecipeSort sort) {
    // The community tab is listed from the user's recipes alone; empty favourites and custom lists
    // fill the other two places.
    static const std::set<Uuid> noFavourites;
    static const std::vector<Recipe> noCustom;
    return browserRecipes(RecipeLists{recipes, noFavourites, noCustom}, RecipeTab::community, searchText, bwOnly, sort);
}

std::vector<Recipe> PublicProfileModel::filteredRecipes() const {
    return filteredRecipes(*recipes_, searchText_.toStdString(), bwOnly_, sort_);
}

void PublicProfileModel::refreshGrid() {
    // In the other states the grid is emptied, so it does not keep recipes of an earlier user or
    // filter.
    if (recipesArea() != RecipesArea::Grid) {
        grid_->setRecipes({});
        return;
    }
    static const std::set<Uuid> noFavourites;
    static const std::vector<Recipe> noCustom;
    // recipes_ is passed along with the selection drawn from it. The list behind the pointer is
    // const, and a load puts a new list in its place, so the one given here does not change under
    // the grid.
    grid_->setRecipes(RecipeSelection(browserRecipeRefs(RecipeLists{*recipes_, noFavourites, noCustom},
                                                        RecipeTab::community, searchText_.toStdString(), bwOnly_, sort_),
                                      {recipes_}));
}

void PublicProfileModel::setSearchText(const QString& text) {
    // An unchanged value emits nothing and so spares filtering and refilling the grid; the other
    // filter setters do the same.
    if (text == searchText_) return;
    searchText_ = text;
    emit recipesChanged();
}

void PublicProfileModel::setBwOnly(bool on) {
    if (on == bwOnly_) return;
    bwOnly_ = on;
    emit recipesChanged();
}

void PublicProfileModel::setSelectedSort(RecipeSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    emit recipesChanged();
}

QString PublicProfileModel::selectedSortName() const { return fromStd(std::string(rawValue(sort_))); }

void PublicProfileModel::setSelectedSortName(const QString& raw) {
    // A name that matches no sort is ignored, and the present sort stays.
    if (const auto sort = recipeSortFromRaw(raw.toStdString())) setSelectedSort(*sort);
}

void PublicProfileModel::setShowFilters(bool shown) {
    if (shown == showFilters_) return;
    showFilters_ = shown;
    emit showFiltersChanged();
}

QString PublicProfileModel::sortLabel(RecipeSort sort) {
    switch (sort) {
    case RecipeSort::mostPopular: return QStringLiteral("Most popular");
    case RecipeSort::newest: return QStringLiteral("Newest first");
    case RecipeSort::oldest: return QStringLiteral("Oldest first");
    case RecipeSort::recentlyUpdated: return QStringLiteral("Recently updated");
    case RecipeSort::nameAZ: return QStringLiteral("Name (A\u2013Z)");
    }
    return {};
}

QVariantList PublicProfileModel::sortOptions() {
    QVariantList out;
    for (const RecipeSort sort : kAllRecipeSorts)
        out.append(QVariantMap{{"label", sortLabel(sort)}, {"value", fromStd(std::string(rawValue(sort)))}});
    return out;
}

const Recipe* PublicProfileModel::recipe(const QString& recipeID) const {
    const auto id = Uuid::parse(recipeID.toStdString());
    if (!id) return nullptr;
    // The result points into the current list, and a reset or a load replaces that list. Use it at
    // once and do not store it.
    for (const Recipe& r : *recipes_)
        if (r.id == *id) return &r;
    return nullptr;
}

void PublicProfileModel::selectRecipe(const QString& recipeID) {
    if (const Recipe* chosen = recipe(recipeID)) emit recipeSelected(RecipeValue(*chosen));
}

void PublicProfileModel::toggleFavourite(const QString& recipeID) {
    if (store_) store_->toggleFavourite(recipeID);
}

bool PublicProfileModel::openLink(const QUrl& url) const { return profilelinks::openExternalLink(url); }

// --- loading ---------------------------------------------------------------

void PublicProfileModel::setProfileState(bool loading, std::optional<QString> error) {
    // Both fields are set before the one signal, so readers see a matching pair. Passing no error
    // clears the last one.
    isLoadingProfile_ = loading;
    profileError_ = std::move(error);
    emit profileChanged();
}

void PublicProfileModel::setRecipesState(bool loading, std::optional<QString> error) {
    // As for the profile, the pair is set before the signal; here the signal also refills the grid
    // from the new state.
    isLoadingRecipes_ = loading;
    recipesError_ = std::move(error);
    emit recipesChanged();
}

void PublicProfileModel::resetForUser() {
    // Answers still on their way for the previous user now carry an old number, and whenCurrent()
    // drops them.
    ++generation_;
    profile_.reset();
    // An empty list rather than a null pointer, because readers dereference recipes_ without a
    // test.
    recipes_ = std::make_shared<const std::vector<Recipe>>();
    hasLoadedRecipes_ = false;
    profileError_.reset();
    recipesError_.reset();
    // Set before the signals below, so the page goes straight to loading and does not flash its
    // empty texts before the requests start.
    isLoadingProfile_ = true;
    isLoadingRecipes_ = true;
    searchText_.clear();
    bwOnly_ = false;
    sort_ = RecipeSort::mostPopular;
    // Remembered because the signal is due only if the panel was open, and goes out after all
    // fields are reset.
    const bool panelWasShown = showFilters_;
    showFilters_ = false;
    emit profileChanged();
    emit recipesChanged();
    if (panelWasShown) emit showFiltersChanged();
}

QFuture<void> PublicProfileModel::reload() {
    active_ = true;
    resetForUser();
    auto promise = makePromise<void>();
    // Both loads count down the same number, 2 to 1 to 0, and the second to end resolves the
    // future, whichever it is. A failed load counts too, as its future also resolves.
    auto left = std::make_shared<int>(2);
    auto oneDone = [promise, left] {
        if (--*left == 0) resolve(promise);
    };
    loadProfile(false).then(oneDone);
    loadRecipes(false).then(oneDone);
    return promise->future();
}

template <typename T, typename OnValue, typename OnError>
QFuture<void> PublicProfileModel::whenCurrent(QFuture<T> request, OnValue onValue, OnError onError) {
    auto promise = makePromise<void>();
    // Captured when the request starts; a reset in the meantime makes the comparisons below fail.
    const auto generation = generation_;
    request
        .then(this,
              [this, promise, generation, onValue](const T& value) {
                  if (generation == generation_) onValue(value);
                  // Resolved even when the answer is out of date, so that whoever waits on the
                  // future of an earlier reload() is released.
                  resolve(promise);
              })
        .onFailed(this,
                  [this, promise, generation, onError](const std::exception& e) {
                      if (generation == generation_) onError(QString::fromUtf8(e.what()));
                      resolve(promise);
                  })
        .onFailed(this, [this, promise, generation, onError] {
            // Takes what the handler above does not: a thrown value that is no std::exception and
            // so has no text to show.
            if (generation == generation_) onError(QStringLiteral("Unknown error."));
            resolve(promise);
        });
    return promise->future();
}

QFuture<void> PublicProfileModel::loadProfile(bool force) {
    if (!force && profile_) return readyFuture();
    const bool own = isOwnProfile();
    // The own profile comes from the service through displayedProfile(), so nothing is fetched
    // unless the load is forced.
    if (own && !force) {
        setProfileState(false, std::nullopt);
        return readyFuture();
    }
    if (!userID_) { // not a user id: there is no one to ask for
        setProfileState(false, std::nullopt);
        return readyFuture();
    }
    setProfileState(true, std::nullopt);
    const QString prefix = own ? QStringLiteral("Couldn't load your profile. ")
                               : QStringLiteral("Couldn't load this profile. ");
    QFuture<Profile> request;
    // The injected fetcher goes before the service. With neither, a failed future takes the same
    // error path as a refused request, so the loading state still ends.
    if (profileFetcher_) request = profileFetcher_(*userID_);
    else if (profiles_) request = profiles_->fetchProfile(*userID_);
    else request = failedFuture<Profile>(ProfileServiceError(ProfileServiceError::Case::notAuthenticated));
    return whenCurrent(
        request,
        [this](const Profile& loaded) {
            // Stored before the state changes, as the signal makes readers ask for the profile at
            // once.
            profile_ = loaded;
            setProfileState(false, std::nullopt);
        },
        [this, prefix](const QString& error) { setProfileState(false, prefix + error); });
}

QFuture<void> PublicProfileModel::loadRecipes(bool force) {
    // A flag, not a test for an empty list: a user without recipes counts as loaded and is not
    // asked for again.
    if (!force && hasLoadedRecipes_) return readyFuture();
    if (!userID_) {
        setRecipesState(false, std::nullopt);
        return readyFuture();
    }
    setRecipesState(true, std::nullopt);
    QFuture<std::vector<Recipe>> request;
    if (recipeFetcher_) request = recipeFetcher_(*userID_);
    else if (store_) request = store_->repository().fetchPublishedRecipesByUser(*userID_);
    else request = failedFuture<std::vector<Recipe>>(std::runtime_error("No recipe service."));
    return whenCurrent(
        request,
        [this](const std::vector<Recipe>& loaded) {
            // A new list is made instead of changing the old one, which the grid may still have
            // been given. After a failure the flag stays unset, so an unforced call tries again.
            recipes_ = std::make_shared<const std::vector<Recipe>>(loaded);
            hasLoadedRecipes_ = true;
            setRecipesState(false, std::nullopt);
        },
        [this](const QString& error) { setRecipesState(false, QStringLiteral("Couldn't load recipes. ") + error); });
}

} // namespace zarid
