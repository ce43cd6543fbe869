/*
 * Accepts or refuses a photo for a recipe through checks that run in a fixed order and stop at the
 * first failure. The camera make picks a brand, the brand must be the recipe's, and it then
 * selects which metadata block and which scorer are used. Reaching the end with no mismatched
 * labels means acceptance.
 */
#include "backend/RecipePhotoValidator.hpp"

#include "recipes/RecipeMatch.hpp"

namespace zarid::RecipePhotoValidator {

std::optional<Failure> validate(const ImageMetadata& metadata, const Recipe& recipe) {
    using C = Failure::Case;
    if (!metadata.cameraMake || metadata.cameraMake->empty()) return Failure{C::missingCameraMetadata, {}, {}, {}};
    const std::string& make = *metadata.cameraMake;
    std::string upper = make;
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string brand;
    if (upper.find("FUJIFILM") != std::string::npos) brand = "fujifilm";
    else if (upper.find("RICOH") != std::string::npos || upper.find("PENTAX") != std::string::npos) brand = "ricoh";
    // The empty test matters: a make of neither family leaves brand empty, and that would equal a
    // recipe whose cameraBrand is empty too.
    if (brand.empty() || brand != recipe.cameraBrand) return Failure{C::wrongBrand, make, recipe.cameraBrand, {}};

    // A setting the photo does not record is left out of the match, as in
    // scoring; only the recorded settings can refuse the photo.
    RecipeMatch match;
    if (brand == "fujifilm") {
        if (!metadata.fujifilm) return Failure{C::missingCameraMetadata, {}, {}, {}};
        match = RecipeMatch::scoreFujifilm(recipe, *metadata.fujifilm);
    } else {
        if (!metadata.ricoh) return Failure{C::missingCameraMetadata, {}, {}, {}};
        match = RecipeMatch::scoreRicoh(recipe, *metadata.ricoh);
    }
    if (!match.mismatchedLabels.empty()) return Failure{C::settingsMismatch, {}, {}, match.mismatchedLabels};
    return std::nullopt;
}

} // namespace zarid::RecipePhotoValidator
