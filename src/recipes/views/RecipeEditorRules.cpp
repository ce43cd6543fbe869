/*
 * Pure functions that take the editor's state as arguments and return a new value, leaving the
 * caller to store and apply it. The name check passes through three of them: nameChanged yields
 * the trimmed name to ask about, nameAnswer filters the reply, and the resulting availability is
 * the first thing saveBlock looks at. The photo functions return a whole new list, or nothing when
 * there is no change to apply. The picker folders travel as JSON text that is parsed and written
 * anew on each call.
 */
#include "recipes/views/RecipeEditorRules.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "backend/Profile.hpp"
#include "bodies/CameraModel.hpp"
#include "core/Numbers.hpp"

namespace zarid::RecipeEditor {

std::optional<SaveBlock> saveBlock(const SaveState& s) {
    using S = NameAvailability::State;
    // A blank name gets the idle state from nameChanged, so it passes this test and is reported as
    // emptyName below.
    if (s.nameAvailability.state == S::checking || s.nameAvailability.state == S::taken) return SaveBlock::nameCheck;
    if (trimmed(s.name).empty()) return SaveBlock::emptyName;
    if (s.isBootstrapping) return SaveBlock::bootstrapping;
    if (s.isSaving) return SaveBlock::saving;
    if (s.draftSetupFailed) return SaveBlock::draftFailed;
    if (!s.hasBrand) return SaveBlock::noBrand;
    if (!s.isReachable) return SaveBlock::offline;
    return std::nullopt;
}

NameCheckStart nameChanged(std::string_view newName) {
    auto name = trimmed(newName);
    if (name.empty()) return {NameAvailability::idle(), std::nullopt};
    return {NameAvailability::checking(), std::move(name)};
}

// The reply may arrive after further typing, so it counts only if the current name still trims to
// the one asked about. If "Velvet" was asked and the field now holds "Velvet 2", the reply is
// dropped; "Velvet " still accepts it.
std::optional<NameAvailability> nameAnswer(std::string_view asked, std::string_view currentName, bool available,
                                           const std::optional<std::string>& conflictAuthor) {
    if (trimmed(currentName) != asked) return std::nullopt;
    return available ? NameAvailability::available() : NameAvailability::taken(conflictAuthor.value_or(""));
}

std::optional<std::vector<std::string>> movePhoto(const std::vector<std::string>& files, std::string_view file,
                                                  int requested) {
    const auto at = std::find(files.begin(), files.end(), file);
    if (at == files.end()) return std::nullopt;
    const auto i = static_cast<int>(at - files.begin());
    // The place is counted in the finished list. In [a, b, c], moving b to 9 clamps to 2 and gives
    // [a, c, b]. An empty list has already returned above, so the upper bound is at least 0.
    const int t = std::max(0, std::min(static_cast<int>(files.size()) - 1, requested));
    if (t == i) return std::nullopt;
    auto list = files;
    const std::string moved = list[static_cast<std::size_t>(i)];
    list.erase(list.begin() + i);
    list.insert(list.begin() + t, moved);
    return list;
}

std::optional<std::vector<std::string>> dropPhoto(const std::vector<std::string>& files,
                                                  const std::optional<std::string>& dragged, std::string_view target) {
    if (!dragged || *dragged == target) return std::nullopt;
    const auto i = std::find(files.begin(), files.end(), *dragged);
    const auto j = std::find(files.begin(), files.end(), target);
    if (i == files.end() || j == files.end() || i == j) return std::nullopt;
    const auto from = i - files.begin();
    // Keeping this index makes the photo land on the target's old place from either side: in [a,
    // b, c], a dropped on c gives [b, c, a], and c dropped on a gives [c, a, b]. It stays valid
    // after the removal, being at most the shortened list's size.
    const auto to = j - files.begin(); // the target's place before the removal
    auto list = files;
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, *dragged);
    return list;
}

std::string photosHeading(std::size_t count) {
    return "Photos (" + std::to_string(count) + "/" + std::to_string(kPhotoLimit) + ")";
}

std::string photoTileLabel(std::size_t index, std::size_t count) {
    if (index == 0) return "Cover photo, 1 of " + std::to_string(count);
    return "Photo " + std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string removePhotoLabel(std::size_t index, std::size_t count) {
    auto label = photoTileLabel(index, count);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "Remove " + label;
}

std::string addPhotosConfirmLabel(int picked) {
    if (picked == 0) return "Add";
    return "Add " + std::to_string(picked) + " photo" + (picked == 1 ? "" : "s");
}

int pickerMaxSelection(std::size_t attached) { return kPhotoLimit - static_cast<int>(attached); }

std::string uploadFailureMessage(const std::vector<UploadFailureText>& failures) {
    std::string text = "Couldn't upload " + std::to_string(failures.size()) + " photo" + (failures.size() == 1 ? "" : "s") + ": ";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i > 0) text += "; ";
        text += failures[i].fileName + ": " + failures[i].error;
    }
    return text;
}

std::string stepperText(double v) {
    const double r = std::round(v);
    if (v != r) return (v >= 0 ? "+" : "") + formatFixed(v, 1);
    // The integer has no negative zero, so −0 takes the plus sign and prints as "+0".
    const auto n = static_cast<long long>(r);
    return (n >= 0 ? "+" : "") + std::to_string(n);
}

bool stepperCanStep(double value, double lower, double upper, int direction) {
    return direction < 0 ? value > lower : value < upper;
}

double stepperStepped(double value, double lower, double upper, double step, int direction) {
    // A step that would overshoot stops at the bound: 3.5 plus 1 with an upper bound of 4 gives 4.
    // std::clamp requires lower not to exceed upper.
    return std::clamp(value + step * direction, lower, upper);
}

namespace {

// Parses without exceptions; a syntax error gives a discarded value, and so nothing. One value
// that is not a string rejects the whole object, which is what lets rememberedPickerFolder call
// get<std::string>() without a type check.
std::optional<nlohmann::json> folderObject(std::string_view json) {
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    for (const auto& [key, value] : object.items())
        if (!value.is_string()) return std::nullopt;
    return object;
}

} // namespace

std::optional<std::string> rememberedPickerFolder(std::string_view json, const Uuid& recipe) {
    const auto object = folderObject(json);
    if (!object) return std::nullopt;
    const auto it = object->find(recipe.toString());
    if (it == object->end()) return std::nullopt;
    return it->get<std::string>();
}

std::string rememberPickerFolder(std::string_view json, const Uuid& recipe, const std::optional<std::string>& folder) {
    // Rejected text is replaced as a whole, so the result then holds at most this recipe's entry.
    // Erasing a key that is absent changes nothing.
    auto object = folderObject(json).value_or(nlohmann::json::object());
    if (folder)
        object[recipe.toString()] = *folder;
    else
        object.erase(recipe.toString());
    return object.dump();
}

std::optional<CameraBrand> defaultBrand(const Profile* profile) {
    if (!profile) return std::nullopt;
    // The set collapses repeated brands: two Fujifilm bodies still give one brand, while one
    // Fujifilm and one Ricoh give nothing. Ids that CameraModel does not find are skipped, so a
    // profile with no known body also gives nothing.
    std::set<CameraBrand> brands;
    for (const auto& id : profile->cameras)
        if (const auto* model = CameraModel::find(id)) brands.insert(model->brand);
    if (brands.size() != 1) return std::nullopt;
    return *brands.begin();
}

// The profile's single brand wins over the last one used. Any stored text other than "ricoh",
// including an empty one, falls back to Fujifilm.
CameraBrand startingBrand(const Profile* profile, std::string_view lastBrandRaw) {
    if (const auto brand = defaultBrand(profile)) return *brand;
    return lastBrandRaw == "ricoh" ? CameraBrand::ricoh : CameraBrand::fujifilm;
}

std::string brandTitle(CameraBrand brand) { return brand == CameraBrand::ricoh ? "Ricoh" : "Fujifilm"; }

std::string brandSwitchTitle(CameraBrand brand) { return "Switch to " + brandTitle(brand) + "?"; }

std::string previewAuthorName(const std::optional<std::string>& editedAuthor, const Profile* profile) {
    if (editedAuthor) return *editedAuthor;
    if (profile && profile->displayName) return *profile->displayName;
    return "You";
}

} // namespace zarid::RecipeEditor
