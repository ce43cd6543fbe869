/*
 * Holds the recipe browser's choices (tab, search, black-and-white filter, sort per tab) and turns
 * them into the list the feed shows. Changes of these choices, of the store, of the profile or of
 * the browsing scope end in rebuild(), which asks the store for the tab's recipes and drops those
 * the scope rules out. The scope itself lives in the mode state: this class writes it through
 * setScope() and hears back in onScopeChanged(), while slots_ keeps track of scopes per tab.
 * Actions on a card look its recipe up by id and pass it to the mode state, the compare store or
 * the recipe store.
 */
#include "recipes/views/RecipeBrowserState.hpp"

#include <QVariantMap>

#include "recipes/views/RecipeDetailTexts.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

namespace {

const char* tabIcon(RecipeTab tab) {
    switch (tab) {
    case RecipeTab::community: return "zicon-community";
    case RecipeTab::favourites: return "zicon-fav";
    case RecipeTab::myRecipes: return "zicon-myrecipes";
    }
    return "";
}

// An owner for a list of recipes read from another selection: it keeps that
// selection (and so the store's lists) alive.
std::shared_ptr<const std::vector<Recipe>> keepAlive(RecipeSelection selection) {
    // The returned pointer shares ownership of the holder but points at this empty list, so it
    // serves as an owner and has no rows to read.
    static const std::vector<Recipe> kNothing;
    auto holder = std::make_shared<RecipeSelection>(std::move(selection));
    return std::shared_ptr<const std::vector<Recipe>>(holder, &kNothing);
}

} // namespace

RecipeBrowserState::RecipeBrowserState(QObject* parent)
    : QObject(parent), compare_(new CompareStore(this)), feed_(new RecipeGridFeed(this)) {
    feed_->setCompareStore(compare_);
}

RecipeBrowserState::~RecipeBrowserState() = default;

void RecipeBrowserState::setStore(RecipeStore* store) {
    if (store == store_) return;
    // Without this the old store's signals would go on rebuilding the list.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    // The feed first: the rows' favourite and own flags follow before the list.
    feed_->setStore(store);
    if (store_) {
        connect(store_, &RecipeStore::publishedRecipesChanged, this, &RecipeBrowserState::rebuild);
        connect(store_, &RecipeStore::customRecipesChanged, this, &RecipeBrowserState::rebuild);
        connect(store_, &RecipeStore::favouriteIDsChanged, this, &RecipeBrowserState::rebuild);
    }
    emit storeChanged();
    // With a null store this hands the feed an empty selection, which clears the old rows.
    rebuild();
}

void RecipeBrowserState::setProfileSource(CurrentProfileSource* source) {
    if (source == profiles_) return;
    if (profiles_) disconnect(profiles_, nullptr, this, nullptr);
    profiles_ = source;
    // Seeding and the first camera follow changes from the value the
    // browser starts with, not that value itself.
    const auto current = profile();
    lastProfileID_ = current ? std::optional<Uuid>(current->id) : std::nullopt;
    lastFirstCamera_ = firstCameraID(current ? &*current : nullptr);
    feed_->setProfileSource(source);
    if (profiles_)
        connect(profiles_, &CurrentProfileSource::currentProfileChanged, this, &RecipeBrowserState::onProfileChanged);
    emit profileSourceChanged();
    // The scope filter judges recipes by the profile's cameras, so a new source can change the
    // list.
    rebuild();
}

void RecipeBrowserState::setModeState(RecipesModeState* mode) {
    if (mode == mode_) return;
    if (mode_) disconnect(mode_, nullptr, this, nullptr);
    mode_ = mode;
    if (mode_) {
        connect(mode_, &RecipesModeState::browsingScopeChanged, this, &RecipeBrowserState::onScopeChanged);
        // A prefill that arrives while the browser is off screen stays pending until appeared()
        // opens it.
        connect(mode_, &RecipesModeState::pendingPhotoPrefillChanged, this, [this] {
            if (onScreen_) openPendingPrefill();
        });
    }
    emit modeStateChanged();
    rebuild();
}

std::optional<Profile> RecipeBrowserState::profile() const {
    return profiles_ ? profiles_->currentProfile() : std::nullopt;
}

QVariantList RecipeBrowserState::tabs() {
    QVariantList out;
    for (RecipeTab tab : kAllRecipeTabs)
        out.push_back(QVariantMap{{"tab", static_cast<int>(tab)},
                                  {"title", QString::fromUtf8(recipeTabTitle(tab))},
                                  {"icon", QString::fromLatin1(tabIcon(tab))}});
    return out;
}

void RecipeBrowserState::setSelectedTab(Tab value) {
    const auto next = static_cast<RecipeTab>(value);
    // The tab is an index into sortByTab_, so numbers outside 0 to 2 from QML are dropped before
    // they are stored.
    if (next == tab_ || static_cast<int>(value) < 0 || static_cast<int>(value) > 2) return;
    const RecipeTab previous = tab_;
    tab_ = next;
    feed_->setPillsShown(tab_ == RecipeTab::myRecipes);
    emit selectedTabChanged();
    // The sort is kept per tab, so the selected one can change along with the tab.
    emit selectedSortChanged();
    const RecipeBrowsingScope current = mode_ ? mode_->browsingScope().scope() : RecipeBrowsingScope::allBrands();
    if (const auto scope = slots_.swap(previous, next, current)) {
        // One rebuild for the new tab and its scope together.
        switchingTab_ = true;
        // The change comes back through onScopeChanged(), which remembers the scope under tab_;
        // tab_ must therefore name the new tab by now.
        setScope(*scope);
        switchingTab_ = false;
    }
    rebuild();
    // Sent even when the list stays empty or stays filled, because onScopeChanged() left out its
    // own signal during the switch and the empty state's texts depend on the scope.
    emit emptyStateChanged();
}

void RecipeBrowserState::setSearchText(const QString& text) {
    if (text == search_) return;
    search_ = text;
    // Kept as UTF-8 beside the QString because the store's query takes this form on each rebuild.
    searchUtf8_ = text.toStdString();
    emit searchTextChanged();
    rebuild();
}

void RecipeBrowserState::setBwOnly(bool on) {
    if (on == bwOnly_) return;
    bwOnly_ = on;
    emit bwOnlyChanged();
    rebuild();
}

RecipeSort RecipeBrowserState::selectedSort() const { return sortByTab_[static_cast<std::size_t>(tab_)]; }

void RecipeBrowserState::setSelectedSort(RecipeSort sort) {
    if (sort == selectedSort()) return;
    sortByTab_[static_cast<std::size_t>(tab_)] = sort;
    emit selectedSortChanged();
    rebuild();
}

QString RecipeBrowserState::selectedSortName() const { return QString::fromUtf8(rawValue(selectedSort())); }

void RecipeBrowserState::setSelectedSortName(const QString& raw) {
    // A name that matches no sort leaves the current one in place.
    if (const auto sort = recipeSortFromRaw(raw.toStdString())) setSelectedSort(*sort);
}

QString RecipeBrowserState::selectedSortLabel() const { return QString::fromUtf8(recipeSortLabel(selectedSort())); }

QVariantList RecipeBrowserState::sortOptions() {
    QVariantList out;
    for (RecipeSort sort : kAllRecipeSorts)
        out.push_back(QVariantMap{{"label", QString::fromUtf8(recipeSortLabel(sort))},
                                  {"value", QString::fromUtf8(rawValue(sort))}});
    return out;
}

QString RecipeBrowserState::emptyStateIcon() const {
    // Without a mode state the browser counts as showing all brands, as it does when the list is
    // computed.
    const bool all = !mode_ || mode_->browsingScope().scope().kind() == RecipeBrowsingScope::Kind::allBrands;
    return all ? QStringLiteral("tray") : QStringLiteral("camera");
}

QString RecipeBrowserState::emptyStateTitle() const {
    const bool all = !mode_ || mode_->browsingScope().scope().kind() == RecipeBrowsingScope::Kind::allBrands;
    return all ? QStringLiteral("No recipes here") : QStringLiteral("No recipes here for this camera profile");
}

QString RecipeBrowserState::emptyStateSubtitle() const {
    const bool all = !mode_ || mode_->browsingScope().scope().kind() == RecipeBrowsingScope::Kind::allBrands;
    return all ? QString() : QStringLiteral("Try changing your camera profile");
}

RecipeValue RecipeBrowserState::recipeToDeleteValue() const {
    return recipeToDelete_ ? RecipeValue(*recipeToDelete_) : RecipeValue();
}

QString RecipeBrowserState::deleteMessage() const {
    return recipeToDelete_ ? QString::fromStdString(deleteConfirmationMessage(recipeToDelete_->name)) : QString();
}

// The store applies tab, search, black-and-white filter and sort; the scope is applied here
// afterwards, which keeps the store's order. With five recipes listed and two unavailable for the
// scope, the remaining three come out in the same sequence.
RecipeSelection RecipeBrowserState::computeVisibleRecipes() const {
    if (!store_) return {};
    RecipeSelection listed = store_->browserRecipes(tab_, searchUtf8_, bwOnly_, selectedSort());
    const RecipeBrowsingScope scope = mode_ ? mode_->browsingScope().scope() : RecipeBrowsingScope::allBrands();
    if (scope.kind() == RecipeBrowsingScope::Kind::allBrands) return listed;
    const auto current = profile();
    const Profile* p = current ? &*current : nullptr;
    std::vector<const Recipe*> shown;
    shown.reserve(listed.size());
    // A recipe stays when the scope gives no reason against it.
    for (const Recipe& r : listed)
        if (!scope.unavailableReason(r, userCameras(p))) shown.push_back(&r);
    // The kept rows are addresses of recipes reached through `listed`, so that selection travels
    // along as their owner; without it they could outlive what they point to.
    return RecipeSelection(std::move(shown), {keepAlive(std::move(listed))});
}

void RecipeBrowserState::rebuild() {
    feed_->setRecipes(computeVisibleRecipes());
    const bool empty = showsEmptyState();
    // Two rebuilds in a row with the same answer give no second signal from here.
    if (empty != lastShowsEmpty_) {
        lastShowsEmpty_ = empty;
        emit emptyStateChanged();
    }
}

void RecipeBrowserState::setScope(const RecipeBrowsingScope& scope) {
    if (mode_) mode_->setBrowsingScope(BrowsingScopeValue(scope));
}

void RecipeBrowserState::onScopeChanged() {
    // Done before the early return, so a scope set during a tab switch is remembered too.
    if (mode_) slots_.remember(mode_->browsingScope().scope(), tab_);
    if (switchingTab_) return;
    rebuild();
    emit emptyStateChanged(); // its texts follow the scope
}

void RecipeBrowserState::onProfileChanged() {
    const auto current = profile();
    const std::optional<Uuid> id = current ? std::optional<Uuid>(current->id) : std::nullopt;
    // Signing out counts as a change as well, since the id then becomes empty.
    if (id != lastProfileID_) {
        lastProfileID_ = id;
        seedScopeSlots();
    }
    const auto camera = firstCameraID(current ? &*current : nullptr);
    // True just for the step from no camera to one. Going from none to A adopts A's scope, from A
    // to B does not, and losing A and later gaining B does again, because the last value is
    // updated either way.
    const bool gained = !lastFirstCamera_ && camera;
    lastFirstCamera_ = camera;
    if (gained)
        if (const auto scope = slots_.adoptPrimaryCamera(tab_)) setScope(*scope);
    // Runs even if the user and first camera are the same, as other changes to the profile's
    // cameras can alter what the scope lets through.
    rebuild();
}

void RecipeBrowserState::seedScopeSlots() {
    const auto current = profile();
    // When seed() returns nothing, the scope in force stays.
    if (const auto scope = slots_.seed(current ? &*current : nullptr, tab_)) setScope(*scope);
}

void RecipeBrowserState::openPendingPrefill() {
    if (!mode_ || !mode_->pendingPhotoPrefill()) return;
    // Taken out and cleared before the editor opens: the copy outlives the clearing, and a change
    // signal from the clearing re-enters this method, finds nothing pending and returns. The same
    // prefill thus opens one editor, not another on the next appearance.
    RecipePrefill prefill = *mode_->pendingPhotoPrefill();
    mode_->setPendingPhotoPrefill(std::nullopt);
    mode_->setEditorSession(RecipeEditorSession::newFromPhoto(std::move(prefill)));
}

void RecipeBrowserState::appeared() {
    onScreen_ = true;
    seedScopeSlots();
    openPendingPrefill();
    feed_->setOnScreen(true);
}

void RecipeBrowserState::disappeared() {
    // The store, profile and scope connections stay, so the list keeps following changes while off
    // screen.
    onScreen_ = false;
    feed_->setOnScreen(false);
}

// Looks through the rows on show first, then the own recipes, then the published ones, so a recipe
// hidden by the search or scope is still found. Text that is no UUID gives null. The result points
// into those lists, so use it before anything can replace them.
const Recipe* RecipeBrowserState::findRecipe(const QString& recipeID) const {
    const auto id = uuidFromText(recipeID);
    if (!id) return nullptr;
    if (const Recipe* r = feed_->model()->find(*id)) return r;
    if (!store_) return nullptr;
    for (const auto* list : {&store_->customRecipes(), &store_->publishedRecipes()})
        for (const Recipe& r : *list)
            if (r.id == *id) return &r;
    return nullptr;
}

void RecipeBrowserState::openRecipe(const QString& recipeID) {
    if (const Recipe* r = findRecipe(recipeID)) openRecipeValue(RecipeValue(*r));
}

// Needs no look-up, so a recipe that is absent from the store's lists can be opened as well.
void RecipeBrowserState::openRecipeValue(const RecipeValue& recipe) {
    if (mode_ && recipe.isValid()) mode_->push(RecipesNavDest::recipe(recipe.recipe()));
}

void RecipeBrowserState::openAuthor(const QString& userID) {
    if (mode_) mode_->pushAuthor(userID);
}

void RecipeBrowserState::addRecipe() {
    if (mode_) mode_->setEditorSession(RecipeEditorSession::blank());
}

// Searches the custom recipes alone, which is why editing and deleting do nothing for the id of a
// recipe that is just published.
const Recipe* RecipeBrowserState::findOwn(const QString& recipeID) const {
    const auto id = uuidFromText(recipeID);
    if (!id || !store_) return nullptr;
    for (const Recipe& r : store_->customRecipes())
        if (r.id == *id) return &r;
    return nullptr;
}

bool RecipeBrowserState::isOwn(const QString& recipeID) const { return findOwn(recipeID) != nullptr; }

void RecipeBrowserState::editRecipe(const QString& recipeID) {
    if (!mode_) return;
    if (const Recipe* r = findOwn(recipeID)) mode_->setEditorSession(RecipeEditorSession::edit(*r));
}

void RecipeBrowserState::toggleFavourite(const QString& recipeID) {
    if (const auto id = uuidFromText(recipeID); id && store_) store_->toggleFavourite(*id);
}

void RecipeBrowserState::toggleCompare(const QString& recipeID) {
    const Recipe* r = findRecipe(recipeID);
    if (!r) return;
    compare_->toggle(RecipeValue(*r));
}

void RecipeBrowserState::openCompare() {
    if (mode_) mode_->setShowCompareView(true);
}

void RecipeBrowserState::askDelete(const QString& recipeID) {
    if (const Recipe* r = findOwn(recipeID)) {
        // A copy, so the confirmation text and the later delete do not depend on the list still
        // holding the recipe.
        recipeToDelete_ = *r;
        emit recipeToDeleteChanged();
    }
}

void RecipeBrowserState::confirmDelete() {
    if (!recipeToDelete_) return;
    // Copied because the reset destroys the held one. The pending state is cleared before the
    // delete, so the list changes it sets off find no open question, and a second confirm returns
    // at the top.
    const Recipe recipe = *recipeToDelete_;
    recipeToDelete_.reset();
    emit recipeToDeleteChanged();
    if (store_) store_->deleteCustom(recipe);
}

void RecipeBrowserState::cancelDelete() {
    if (!recipeToDelete_) return;
    recipeToDelete_.reset();
    emit recipeToDeleteChanged();
}

} // namespace zarid
