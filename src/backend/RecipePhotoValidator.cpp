#include "backend/RecipePhotoValidator.hpp"

#include "recipes/RecipeMatch.hpp"

namespace zarid::RecipePhotoValidator {

namespace {
// What a refusal shows for a setting the photo does not record.
constexpr const char* kUnrecorded = "--";
} // namespace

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
    if (brand.empty() || brand != recipe.cameraBrand) return Failure{C::wrongBrand, make, recipe.cameraBrand, {}};

    RecipeMatch match;
    // The look itself: the scorer leaves a setting the photo does not record
    // out of the match, which is right for the adjustments an older camera
    // lacks, but a photo without a film simulation (or image control) was
    // shot in an auto or scene mode and shows none of the recipe's look.
    std::optional<SettingMismatch> noLook;
    if (brand == "fujifilm") {
        if (!metadata.fujifilm) return Failure{C::missingCameraMetadata, {}, {}, {}};
        match = RecipeMatch::scoreFujifilm(recipe, *metadata.fujifilm);
        if (!metadata.fujifilm->filmSimulation && !recipe.settings.filmSimulation.empty())
            noLook = SettingMismatch{"Film Simulation", recipe.settings.filmSimulation, kUnrecorded};
    } else {
        if (!metadata.ricoh) return Failure{C::missingCameraMetadata, {}, {}, {}};
        match = RecipeMatch::scoreRicoh(recipe, *metadata.ricoh);
        if (!metadata.ricoh->imageControl && recipe.ricoh && !recipe.ricoh->imageControl.empty())
            noLook = SettingMismatch{"Image Control", recipe.ricoh->imageControl, kUnrecorded};
    }
    if (noLook) match.mismatchedLabels.insert(match.mismatchedLabels.begin(), *noLook);
    if (!match.mismatchedLabels.empty()) return Failure{C::settingsMismatch, {}, {}, match.mismatchedLabels};
    return std::nullopt;
}

} // namespace zarid::RecipePhotoValidator
