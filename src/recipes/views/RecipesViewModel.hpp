#pragma once
// The recipes mode's view model: made by the main window with the recipe
// store and the services the mode's screens need, and handed to the
// recipes view. It makes the mode's screen models with those services:
// the browser and the editor's host for each recipes view, the model of
// each detail and author page, and the workspace pill's for each pill.
// Each is owned by the item it is made for, so it lives exactly as long as
// that screen. The cards, tray, table and the editor's Recipes panel take
// their covers from `covers`.
//
// It also holds the ways into the mode from the other modes: the library's
// photos added to a recipe (libraryPhotos), and from the editor the
// inspector's Recipes panel with its "open the recipe" and "new recipe from
// this photo"; those ask the window for the recipes mode (showRequested).
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "backend/services/AuthService.hpp"
#include "backend/services/CurrentProfileSource.hpp"
#include "editor/services/EditorSession.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "metadata/ImageMetadata.hpp"
#include "platform/NetworkReachability.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/CameraSelectorModel.hpp"
#include "recipes/views/CompareStore.hpp"
#include "recipes/views/CompareViewModel.hpp"
#include "recipes/views/InspectorRecipesPanelModel.hpp"
#include "recipes/views/LibraryPhotosToRecipe.hpp"
#include "recipes/views/PublicProfileModel.hpp"
#include "recipes/views/RecipeBrowserState.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipeDetailModel.hpp"
#include "recipes/views/RecipeEditorHost.hpp"
#include "recipes/views/RecipeValue.hpp"
#include "recipes/views/RecipesModeState.hpp"

namespace zarid {

class RecipesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with its services")
    // The mode's values that outlive its views (path, compare view, workspace, prefill, editor session).
    Q_PROPERTY(zarid::RecipesModeState* modeState READ modeState CONSTANT)
    // True without a reachability service.
    Q_PROPERTY(bool isReachable READ isReachable NOTIFY isReachableChanged)
    // The library's "Add to Recipe…": the upload and its toast, mismatch dialog and error.
    Q_PROPERTY(zarid::LibraryPhotosToRecipe* libraryPhotos READ libraryPhotos CONSTANT)
    // The editor inspector's Recipes panel: the recipes matching the photo open in the editor.
    Q_PROPERTY(zarid::InspectorRecipesPanelModel* recipesPanel READ recipesPanel CONSTANT)
    // The covers of the store's recipes, for the mode's cards, tray and table and the Recipes panel.
    Q_PROPERTY(zarid::RecipeCovers* covers READ covers CONSTANT)

public:
    struct Services {
        RecipesModeState* modeState = nullptr; // required; not owned
        RecipeStore* store = nullptr;
        CurrentProfileSource* profiles = nullptr;
        AuthService* auth = nullptr;
        NetworkReachability* reachability = nullptr;
        PhotoLibrary* library = nullptr;     // the editor's photo picker and the panel's photo; none when null
        LibrarySources* sources = nullptr;
        EditorSession* session = nullptr;    // the inspector's active panel; the panel describes nothing when null
        LibraryPhotosToRecipe::UploadPhotos uploadPhotos; // store->uploadPhotos when empty
        std::shared_ptr<DelayScheduler> scheduler;         // the toast's delay; Qt timers when null
        GalleryItemActions* galleryActions = nullptr;      // the gallery menu's "Add to Recipe…"; none when null
        // Reads a photo's metadata for the Recipes panel (ImageMetadata::read when empty); any thread.
        std::function<std::optional<ImageMetadata>(const std::filesystem::path&)> readMetadata;
    };

    explicit RecipesViewModel(Services services, QObject* parent = nullptr);

    RecipesModeState* modeState() const { return services_.modeState; }
    RecipeStore* store() const { return services_.store; }
    CurrentProfileSource* profileSource() const { return services_.profiles; }
    AuthService* authService() const { return services_.auth; }
    NetworkReachability* reachability() const { return services_.reachability; }
    bool isReachable() const { return !services_.reachability || services_.reachability->isReachable(); }
    LibraryPhotosToRecipe* libraryPhotos() const { return libraryPhotos_; }
    InspectorRecipesPanelModel* recipesPanel() const { return recipesPanel_; }
    RecipeCovers* covers() const { return covers_; }

    // Opens the recipes mode on that recipe's detail, out of the comparison.
    Q_INVOKABLE void openRecipeDetail(const zarid::RecipeValue& recipe);
    // Queues a new recipe prefilled from the photo's camera settings and asks
    // for the recipes mode, whose browser opens the editor on it; false, and
    // nothing changes, when the photo carries no recipe settings.
    bool createRecipeFromPhoto(const std::filesystem::path& photo, const ImageMetadata& metadata);
    // The window shows the editor, or not: the Recipes panel describes the
    // selected photo only while the editor shows with the panel active.
    void setEditorShown(bool shown);

    // A recipes view's browser (tab, search, filters, sorts, basket), owned by `owner`.
    Q_INVOKABLE zarid::RecipeBrowserState* makeBrowser(QObject* owner) const;
    // A recipes view's recipe editor host, owned by `owner`.
    Q_INVOKABLE zarid::RecipeEditorHost* makeEditorHost(QObject* owner) const;
    // A detail page's model for `recipe` (its compare button on `basket`), owned by `owner`.
    RecipeDetailModel* makeDetail(const RecipeValue& recipe, CompareStore* basket, QObject* owner) const;
    // The same for the recipe at `pathIndex` of the mode's navigation path
    // (the page the stack pushes for it); null when that is no recipe.
    Q_INVOKABLE zarid::RecipeDetailModel* makeDetailAt(int pathIndex, zarid::CompareStore* basket,
                                                       QObject* owner) const;
    // The comparison table's model over `basket`, owned by `owner`.
    Q_INVOKABLE zarid::CompareViewModel* makeCompare(zarid::CompareStore* basket, QObject* owner) const;
    // The author page at `pathIndex` of the mode's navigation path, loading,
    // owned by `owner`; null when that is no author.
    Q_INVOKABLE zarid::PublicProfileModel* makeAuthorAt(int pathIndex, QObject* owner) const;
    // A workspace pill's model over the signed-in profile, owned by `owner`.
    Q_INVOKABLE zarid::CameraSelectorModel* makeCameraSelector(QObject* owner) const;

signals:
    void isReachableChanged();
    // The window is to show the recipes mode.
    void showRequested();

private:
    void syncRecipesPanelPhoto();

    Services services_;
    LibraryPhotosToRecipe* libraryPhotos_ = nullptr;
    InspectorRecipesPanelModel* recipesPanel_ = nullptr;
    RecipeCovers* covers_ = nullptr;
    bool editorShown_ = false;
};

} // namespace zarid
