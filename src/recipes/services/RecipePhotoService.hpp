#pragma once
// Which photos a recipe has, in which order, with which camera texts: the
// rows of "recipe_photos" in display order, then the image objects of the
// recipe's storage folder that have no row, by name. Never fails: a failed
// read is logged and counts as empty.
#include <QFuture>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "backend/RecipePhoto.hpp"
#include "backend/services/RecipeRepository.hpp"

namespace zarid {

class RecipePhotoService {
public:
    virtual ~RecipePhotoService() = default;
    virtual QFuture<std::vector<RecipePhoto>> listPhotos(Uuid recipeID) = 0;
};

// The endings that make a storage object count as a photo (compared in lower case).
inline constexpr std::array<const char*, 5> kPhotoFileSuffixes = {".jpg", ".jpeg", ".heic", ".heif", ".png"};

// The list from the two answers: the rows' photos in their order, then the
// objects that look like photos and match no row (letter case ignored), in
// ascending name order, without gear.
std::vector<RecipePhoto> mergePhotoListing(const Uuid& recipeID, const std::vector<RecipePhotoRow>& rows,
                                           const std::vector<std::string>& objectNames);

class SupabaseRecipePhotoService : public RecipePhotoService {
public:
    explicit SupabaseRecipePhotoService(std::shared_ptr<RecipeRepository> repository)
        : repository_(std::move(repository)) {}
    QFuture<std::vector<RecipePhoto>> listPhotos(Uuid recipeID) override;

private:
    std::shared_ptr<RecipeRepository> repository_;
};

} // namespace zarid
