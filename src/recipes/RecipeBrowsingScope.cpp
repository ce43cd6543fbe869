/*
 * Decides which camera a browsing scope stands for and whether a recipe is hidden in it. Each
 * query switches on the scope's kind, looks a model up in the catalogue where one is needed, and
 * compares the recipe's brand and level with it. The user's camera list is passed in on each call
 * and not stored, so a primary-camera scope follows a changed list by itself.
 */
#include "recipes/RecipeBrowsingScope.hpp"

#include "bodies/CameraModel.hpp"
#include "recipes/Hasher.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

namespace {

constexpr std::string_view brandSelectedReason(CameraBrand b) {
    return b == CameraBrand::fujifilm ? "Fujifilm camera selected" : "Ricoh camera selected";
}

constexpr std::string_view requiresNewerReason(CameraBrand b) {
    return b == CameraBrand::fujifilm ? "Requires newer Fujifilm" : "Requires newer Ricoh";
}

// The brand first, then the level.
std::optional<std::string_view> cameraTest(const CameraModel& model, const Recipe& recipe) {
    // The brand has to be settled first because levels are compared as bare numbers. With equal
    // brands, a model of level 3 hides a recipe that needs 4 and shows one that needs 3.
    if (recipe.cameraBrand != rawValue(model.brand)) return brandSelectedReason(model.brand);
    if (model.compatLevel >= recipe.minCompatLevel) return std::nullopt;
    return requiresNewerReason(model.brand);
}

// Gives nullptr for no id, an unknown id and a model of another brand alike, so callers treat all
// three as a brand without a model.
const CameraModel* brandModel(CameraBrand brand, const std::optional<std::string>& modelID) {
    if (!modelID) return nullptr;
    const CameraModel* model = CameraModel::find(*modelID);
    return model && model->brand == brand ? model : nullptr;
}

} // namespace

std::string_view RecipeBrowsingScope::cameraID() const {
    // The view points into this scope's own string and must not outlive the scope.
    if (const auto* c = std::get_if<Camera>(&value_)) return c->id;
    return {};
}

std::optional<CameraBrand> RecipeBrowsingScope::brandValue() const {
    if (const auto* b = std::get_if<Brand>(&value_)) return b->brand;
    return std::nullopt;
}

const std::optional<std::string>& RecipeBrowsingScope::modelID() const {
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const std::optional<std::string> none;
    if (const auto* b = std::get_if<Brand>(&value_)) return b->modelID;
    return none;
}

const CameraModel* RecipeBrowsingScope::resolvedCamera(std::span<const std::string> userCameras) const {
    // `kind()` casts the variant's index, so each `std::get` below relies on Kind and the variant
    // listing their cases in the same order.
    switch (kind()) {
    case Kind::allBrands:
        return nullptr;
    case Kind::camera:
        return CameraModel::find(std::get<Camera>(value_).id);
    case Kind::brand: {
        const auto& b = std::get<Brand>(value_);
        return brandModel(b.brand, b.modelID);
    }
    case Kind::primaryCamera:
        if (userCameras.empty()) return nullptr;
        return CameraModel::find(userCameras.front());
    }
    return nullptr;
}

std::optional<std::string_view> RecipeBrowsingScope::unavailableReason(const Recipe& recipe,
                                                                       std::span<const std::string> userCameras) const {
    switch (kind()) {
    case Kind::allBrands:
        return std::nullopt;
    case Kind::camera: {
        const CameraModel* model = CameraModel::find(std::get<Camera>(value_).id);
        if (!model) return "Unknown camera";
        return cameraTest(*model, recipe);
    }
    case Kind::brand: {
        const auto& b = std::get<Brand>(value_);
        // Tested before the model lookup, so that a recipe of another brand is hidden even when
        // the scope has no usable model. Without a model, every recipe of the brand is shown
        // whatever its level.
        if (recipe.cameraBrand != rawValue(b.brand)) return brandSelectedReason(b.brand);
        const CameraModel* model = brandModel(b.brand, b.modelID);
        if (!model) return std::nullopt;
        return cameraTest(*model, recipe);
    }
    case Kind::primaryCamera: {
        // No camera list hides nothing, whereas a first camera that the catalogue does not know
        // hides every recipe.
        if (userCameras.empty()) return std::nullopt;
        const CameraModel* model = CameraModel::find(userCameras.front());
        if (!model) return "Saved camera not recognised";
        return cameraTest(*model, recipe);
    }
    }
    return std::nullopt;
}

RecipeBrowsingScope RecipeBrowsingScope::preferredScope(CameraBrand brand, std::span<const std::string> userCameras) {
    const auto ofBrand = [brand](const std::string& id) {
        const CameraModel* model = CameraModel::find(id);
        return model && model->brand == brand;
    };
    // With a Ricoh body first and a Fujifilm body second, asking for Fujifilm skips this line and
    // yields the camera scope of the second body.
    if (!userCameras.empty() && ofBrand(userCameras.front())) return primaryCamera();
    for (const auto& id : userCameras)
        if (ofBrand(id)) return camera(id);
    // The qualification is needed because the parameter `brand` hides the static function of that
    // name.
    return RecipeBrowsingScope::brand(brand);
}

std::size_t RecipeBrowsingScope::hash() const noexcept {
    Hasher h;
    // The index keeps the kinds apart; the two cases without data add nothing else.
    h.add(value_.index());
    if (const auto* c = std::get_if<Camera>(&value_)) h.add(c->id);
    if (const auto* b = std::get_if<Brand>(&value_)) {
        h.add(rawValue(b->brand));
        h.add(b->modelID);
    }
    return h.finish();
}

} // namespace zarid
