/*
 * Declares the Supabase version of the repository together with the column lists its reads ask
 * for. Each override starts from the client pointer, the only data member, so objects of this
 * class are cheap to copy. Recipe reads pass through the private readRecipes; the other operations
 * call the client or the storage helpers themselves.
 */
#pragma once
// The recipe repository over the backend client. Stateless: copies talk to
// the same client. Answers are decoded off the GUI thread.
#include "backend/services/RecipeRepository.hpp"

namespace zarid {

class BackendClient;

class SupabaseRecipeRepository : public RecipeRepository {
public:
    // Embeds the author's profile and both brands' settings in each recipe row. The name after the
    // exclamation mark tells PostgREST which foreign key to join profiles by.
    static constexpr const char* kRecipeSelect =
        "*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*)";
    // The same as above plus the number of photos, as a count and not as rows.
    static constexpr const char* kOwnRecipeSelect =
        "*, profiles!recipes_user_id_profiles_fkey(*), fujifilm_settings(*), ricoh_settings(*), recipe_photos(count)";
    // Columns are named one by one, so a new field of the photo row has to be added here to be
    // fetched.
    static constexpr const char* kPhotoRowSelect =
        "file_name, display_order, created_at,\ncamera_make, camera_model, lens_model,\nfocal_length, aperture, shutter_speed, iso";
    // 10485760 bytes; keep the limit named in uploadPhoto's error message in step with it.
    static constexpr qsizetype kMaxUploadBytes = 10 * 1024 * 1024;

    // The client is not owned and must outlive the repository and its copies.
    explicit SupabaseRecipeRepository(BackendClient& client) : client_(&client) {}

    QFuture<std::vector<Recipe>> fetchPublishedRecipes() override;
    QFuture<std::optional<Recipe>> fetchRecipe(Uuid recipeID) override;
    QFuture<std::vector<Recipe>> fetchPublishedRecipesByUser(Uuid userID) override;
    QFuture<std::set<Uuid>> fetchFavoriteIDs() override;
    QFuture<void> addFavorite(Uuid recipeID) override;
    QFuture<void> removeFavorite(Uuid recipeID) override;
    QFuture<std::vector<Recipe>> fetchMyRecipes() override;

    QFuture<void> upsertCustomRecipe(Recipe recipe) override;
    QFuture<void> deleteRecipe(Uuid recipeID, std::optional<std::string> requiredVisibility) override;
    QFuture<Uuid> createDraft(CameraBrand brand) override;
    QFuture<RecipeNameAvailability> checkRecipeNameAvailable(std::string name, std::optional<Uuid> excludeID) override;

    QFuture<std::vector<std::string>> listPhotoFiles(Uuid recipeID) override;
    QFuture<void> uploadPhoto(Uuid recipeID, std::string fileName, QByteArray jpeg) override;
    QFuture<void> removePhotoFile(Uuid recipeID, std::string fileName) override;
    QFuture<std::vector<RecipePhotoRow>> fetchPhotoRows(Uuid recipeID) override;
    QFuture<void> insertPhotoRow(Uuid recipeID, std::string fileName, std::int64_t displayOrder,
                                 RecipePhotoGear gear) override;
    QFuture<void> deletePhotoRow(Uuid recipeID, std::string fileName) override;
    QFuture<void> setPhotoOrder(Uuid recipeID, std::vector<std::string> orderedFileNames) override;

private:
    // The default, empty token stands for a signed-out request.
    QFuture<std::vector<Recipe>> readRecipes(const QString& pathAndQuery, const QString& token = {});
    BackendClient* client_;
};

} // namespace zarid
