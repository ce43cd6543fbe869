/*
 * Declares a purely abstract set of asynchronous calls, so callers depend on no particular
 * backend. No call takes a session or token; an implementation has to find the signed-in user
 * itself. A photo has two halves, a stored file and a row, joined by recipe id and file name.
 * Separate calls add and remove each half, so a caller that changes one has to see to the other.
 */
#pragma once
// The one seam through which the application reads and writes recipes,
// favourites, drafts and recipe photos. Every operation answers through a
// future and fails with RecipeRepositoryError (the repository's own cases)
// or BackendError (everything else, unchanged).
#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/BackendRows.hpp"
#include "backend/RecipePhotoGear.hpp"
#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

class RecipeRepository {
public:
    virtual ~RecipeRepository() = default;

    virtual QFuture<std::vector<Recipe>> fetchPublishedRecipes() = 0;
    // An empty optional means that no recipe was found, which is not a failure.
    virtual QFuture<std::optional<Recipe>> fetchRecipe(Uuid recipeID) = 0;
    virtual QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid userID) = 0;
    virtual QFuture<std::set<Uuid>> fetchFavoriteIDs() = 0;
    virtual QFuture<void> addFavorite(Uuid recipeID) = 0;
    virtual QFuture<void> removeFavorite(Uuid recipeID) = 0;
    virtual QFuture<std::vector<Recipe>> fetchMyRecipes() = 0;

    virtual QFuture<void> upsertCustomRecipe(Recipe recipe) = 0;
    // requiredVisibility is optional; when set, it travels with the delete request.
    virtual QFuture<void> deleteRecipe(Uuid recipeID, std::optional<std::string> requiredVisibility) = 0;
    virtual QFuture<Uuid> createDraft(CameraBrand brand) = 0;
    virtual QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string name, std::optional<Uuid> excludeID) = 0;

    virtual QFuture<std::vector<std::string>> listPhotoFiles(Uuid recipeID) = 0;
    // Stores the file only; insertPhotoRow records its order and gear.
    virtual QFuture<void> uploadPhoto(Uuid recipeID, std::string fileName, QByteArray jpeg) = 0;
    virtual QFuture<void> removePhotoFile(Uuid recipeID, std::string fileName) = 0;
    virtual QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid recipeID) = 0;
    virtual QFuture<void> insertPhotoRow(Uuid recipeID, std::string fileName, std::int64_t displayOrder,
                                         RecipePhotoGear gear) = 0;
    virtual QFuture<void> deletePhotoRow(Uuid recipeID, std::string fileName) = 0;
    // Takes the file names in their new order.
    virtual QFuture<void> setPhotoOrder(Uuid recipeID, std::vector<std::string> orderedFileNames) = 0;
};

} // namespace zarid
