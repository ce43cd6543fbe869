/*
 * Builds the models behind the recipes mode's screens and gives the other modes their ways into
 * it. The constructor creates the long-lived helpers as children of the view model and connects
 * the signals they depend on; the make methods then build one model per call, hand it the owner
 * passed in and feed it from the same shared services. A request to enter the mode first records
 * what to show in modeState and then emits showRequested, so the state is in place when the window
 * reacts. The Recipes panel's photo is worked out afresh whenever the editor's visibility, the
 * selection or the active panel changes.
 */
#include "recipes/views/RecipesViewModel.hpp"

#include <QQmlEngine>

#include "backend/services/ProfileService.hpp"
#include "recipes/views/InspectorRecipesMatch.hpp"

namespace zarid {

namespace {
// Handed to QML from a call, yet its owner deletes it, never the collector.
template <typename T> T* ownedBy(T* object) {
    // Without an explicit setting, an object with no parent that an invokable method returns
    // passes to the JavaScript engine, which may then collect it.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}
} // namespace

// services_ is declared before covers_ and is therefore filled first. The store must be read from
// services_ here, because the parameter has already been moved from.
RecipesViewModel::RecipesViewModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), covers_(new RecipeCovers(services_.store, this)) {
    if (services_.reachability)
        connect(services_.reachability, &NetworkReachability::isReachableChanged, this,
                &RecipesViewModel::isReachableChanged);
    libraryPhotos_ = new LibraryPhotosToRecipe(
        {services_.store, services_.uploadPhotos, services_.scheduler, services_.galleryActions}, this);

    // The inspector's Recipes panel matches every recipe the user can see
    // (published, then own) against the photo open in the editor.
    QPointer<RecipeStore> store = services_.store;
    // The first callback holds the store through a QPointer, so a store that is missing or already
    // destroyed gives an empty candidate list instead of a dangling pointer.
    recipesPanel_ = new InspectorRecipesPanelModel(
        [store] {
            return store ? InspectorRecipesMatch::candidates(store->publishedRecipes(), store->customRecipes())
                         : std::vector<Recipe>{};
        },
        [this](const std::filesystem::path& photo, const ImageMetadata& metadata) {
            createRecipeFromPhoto(photo, metadata);
        },
        services_.readMetadata, this);
    if (store) {
        connect(store, &RecipeStore::publishedRecipesChanged, recipesPanel_, &InspectorRecipesPanelModel::recipesChanged);
        connect(store, &RecipeStore::customRecipesChanged, recipesPanel_, &InspectorRecipesPanelModel::recipesChanged);
    }
    // These two signals and setEditorShown are the three triggers for looking at the panel's photo
    // again.
    if (services_.library)
        connect(services_.library, &PhotoLibrary::selectedImageChanged, this, &RecipesViewModel::syncRecipesPanelPhoto);
    if (services_.session)
        connect(services_.session, &EditorSession::activePanelChanged, this, &RecipesViewModel::syncRecipesPanelPhoto);
}

void RecipesViewModel::openRecipeDetail(const RecipeValue& recipe) {
    if (!recipe.isValid()) return;
    services_.modeState->openRecipeDetail(recipe);
    emit showRequested();
}

bool RecipesViewModel::createRecipeFromPhoto(const std::filesystem::path& photo, const ImageMetadata& metadata) {
    // When modeState refuses the photo, no signal goes out and the window stays in its current
    // mode. The panel's callback ignores this result.
    if (!services_.modeState->createRecipeFromPhoto(photo, metadata)) return false;
    emit showRequested();
    return true;
}

void RecipesViewModel::setEditorShown(bool shown) {
    editorShown_ = shown;
    syncRecipesPanelPhoto();
}

void RecipesViewModel::syncRecipesPanelPhoto() {
    // The panel describes the photo open in the editor while it is the
    // inspector's panel; otherwise nothing is read or matched.
    const auto selected = services_.library ? services_.library->selectedImageURL() : std::nullopt;
    const bool describes = editorShown_ && selected.has_value() && services_.session &&
                           services_.session->activePanel() == InspectorPanel::recipes;
    // The selection is dereferenced only when describes is true, which implies that it has a
    // value. Hiding the editor or leaving the Recipes panel sends an empty URL, which takes the
    // earlier photo away.
    recipesPanel_->setPhoto(describes ? QUrl::fromLocalFile(QString::fromStdString(selected->string())) : QUrl());
}

RecipeBrowserState* RecipesViewModel::makeBrowser(QObject* owner) const {
    auto* browser = new RecipeBrowserState(owner);
    browser->setStore(services_.store);
    browser->setProfileSource(services_.profiles);
    browser->setModeState(services_.modeState);
    return ownedBy(browser);
}

RecipeEditorHost* RecipesViewModel::makeEditorHost(QObject* owner) const {
    auto* host = new RecipeEditorHost(owner);
    host->setModeState(services_.modeState);
    host->setStore(services_.store);
    host->setProfileSource(services_.profiles);
    host->setReachability(services_.reachability);
    host->setLibrary(services_.library);
    host->setLibrarySources(services_.sources);
    return ownedBy(host);
}

RecipeDetailModel* RecipesViewModel::makeDetail(const RecipeValue& recipe, CompareStore* basket, QObject* owner) const {
    auto* detail = new RecipeDetailModel(owner);
    detail->setRecipe(recipe);
    detail->setStore(services_.store);
    detail->settingsPanel()->setProfileSource(services_.profiles);
    detail->settingsPanel()->setCompareStore(basket);
    return ownedBy(detail);
}

RecipeDetailModel* RecipesViewModel::makeDetailAt(int pathIndex, CompareStore* basket, QObject* owner) const {
    // With a path depth of 2, indexes 0 and 1 pass, while -1 and 2 return null before navDest is
    // asked.
    if (pathIndex < 0 || pathIndex >= services_.modeState->navDepth()) return nullptr;
    const RecipeValue recipe = services_.modeState->navDest(pathIndex).recipe();
    return recipe.isValid() ? makeDetail(recipe, basket, owner) : nullptr;
}

CompareViewModel* RecipesViewModel::makeCompare(CompareStore* basket, QObject* owner) const {
    auto* table = new CompareViewModel(owner);
    table->setCompareStore(basket);
    table->setProfileSource(services_.profiles);
    return ownedBy(table);
}

// The profile service passed on is null when the profile source is absent or of another class,
// since qobject_cast then yields null.
PublicProfileModel* RecipesViewModel::makeAuthorAt(int pathIndex, QObject* owner) const {
    if (pathIndex < 0 || pathIndex >= services_.modeState->navDepth()) return nullptr;
    const RecipesNavDestValue dest = services_.modeState->navDest(pathIndex);
    if (!dest.isAuthor()) return nullptr;
    // Other users' profiles are requested from the profile service, which
    // the application's profile source is.
    return PublicProfileModel::open(
        {services_.auth, qobject_cast<ProfileService*>(services_.profiles), services_.store}, dest.authorID(), owner);
}

CameraSelectorModel* RecipesViewModel::makeCameraSelector(QObject* owner) const {
    return ownedBy(new CameraSelectorModel(services_.profiles, owner));
}

} // namespace zarid
