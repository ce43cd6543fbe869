#pragma once
// Whether a photo may be attached to a recipe: a camera of the recipe's
// brand, and in-camera settings that agree with the recipe's.
#include <optional>
#include <string>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/SettingMismatch.hpp"

namespace zarid::RecipePhotoValidator {

struct Failure {
    enum class Case { wrongBrand, settingsMismatch, unsupportedFormat, missingCameraMetadata };
    Case kind = Case::missingCameraMetadata;
    std::string photoMake;   // wrongBrand: the make as written in the photo
    std::string recipeBrand; // wrongBrand: the recipe's cameraBrand
    std::vector<SettingMismatch> mismatches; // settingsMismatch, in scoring order

    bool operator==(const Failure&) const = default;
};

struct Rejection {
    std::string url; // the photo's file URL; identifies the rejection
    Failure failure;
    bool operator==(const Rejection&) const = default;
};

// Nothing when the photo is accepted.
std::optional<Failure> validate(const ImageMetadata& metadata, const Recipe& recipe);

} // namespace zarid::RecipePhotoValidator
