#pragma once
// What the recipe detail, its similar-recipes column and the comparison
// rows show, as plain texts without Qt: the setting rows of the settings
// column (Fujifilm or Ricoh sections), the compatibility sentence, the
// similarity percentage and bar colour, the count line of differences, the
// shot-on gear lines and the accessibility texts built from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/RecipePhotoGear.hpp"
#include "core/Uuid.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

// One line of a settings section: icon, label and value; a muted row stands
// for a setting the recipe does not have.
struct RecipeSettingLine {
    std::string icon;
    std::string label;
    std::string value;
    bool isSystemImage = false;
    bool isMuted = false;

    // The icon, "-", the label: unique within a section.
    std::string id() const { return icon + "-" + label; }
    bool operator==(const RecipeSettingLine&) const = default;
};

struct RecipeSettingSection {
    std::string title;
    std::vector<RecipeSettingLine> rows;
    bool operator==(const RecipeSettingSection&) const = default;
};

namespace detailrows {

// FILM, WHITE BALANCE and TONE: 13 rows, verbatim texts, never muted.
std::vector<RecipeSettingSection> fujifilmSections(const RecipeSettings& settings);
// IMAGE CONTROL: 9 to 13 rows.
std::vector<RecipeSettingLine> imageControlRows(const RicohRecipeSettings& ricoh);
// CORRECTIONS: always 4 rows, absent ones "—" and muted (shadow "Off").
std::vector<RecipeSettingLine> correctionRows(const RicohRecipeSettings& ricoh);
// WHITE BALANCE: 2 or 3 rows.
std::vector<RecipeSettingLine> whiteBalanceRows(const RicohRecipeSettings& ricoh);
// Ricoh sections when the recipe has Ricoh settings, else Fujifilm ones.
std::vector<RecipeSettingSection> sections(const Recipe& recipe);

// The grain effect ("Off" when absent), "/" and the size unless the effect
// is "Off" or there is no size.
std::string ricohGrainText(const RicohRecipeSettings& ricoh);
// "Requires X-Trans <I…V> or newer", or the Ricoh generation sentence.
std::string compatibilityText(const Recipe& recipe);
// The description without surrounding white space and line breaks; nothing
// when that leaves nothing.
std::optional<std::string> trimmedDescription(const Recipe& recipe);

} // namespace detailrows

// similarity × 100 with the fraction dropped (0.879 → 87, 0.999 → 99, 1 → 100).
std::int64_t similarityPercent(double similarity);
// "87%".
std::string similarityPercentText(double similarity);
// The bar's fill is the accent from 0.5 on, grey below.
inline bool similarityBarIsAccent(double similarity) { return similarity >= 0.5; }

// The count line of a comparison row, from the string table: "No
// differences", "1 difference", "<n> differences".
std::string differencesCountText(std::int64_t count);

// The key the similar list is computed for: "<recipe id>-<published count>-<own count>".
std::string similarListKey(const Uuid& recipeID, std::size_t publishedCount, std::size_t ownCount);

// The shot-on box: camera (make and model), lens, exposure (focal length,
// aperture, shutter, ISO joined by " · "); empty texts left out; nothing
// without a gear record.
std::vector<std::string> gearLines(const RecipePhotoGear* gear);
// "Shot with " and the lines joined by ", "; empty without lines.
std::string gearAccessibilityLabel(const std::vector<std::string>& lines);

// The large photo's label: the name, or with two photos or more
// "<name>, photo <n> of <count>".
std::string detailPhotoAccessibilityLabel(std::string_view name, std::size_t photoCount, std::size_t selected);

// "Delete “<name>”? This cannot be undone." with the name as stored.
std::string deleteConfirmationMessage(std::string_view name);

// The selection after a reload: 0 for another recipe; for the same recipe
// the old one, clamped to the new list (0 when empty).
std::size_t selectionAfterReload(bool sameRecipe, std::size_t selected, std::size_t photoCount);
// One step (−1 or +1) within 0 … count − 1; the same index when empty.
std::size_t steppedSelection(std::size_t selected, int delta, std::size_t photoCount);

// The hover zones of the large photo: the band 0.3 h … 0.7 h, the left 30 %
// and the right 30 % of the width, bounds included.
struct PhotoHoverZones {
    bool left = false;
    bool right = false;
    bool operator==(const PhotoHoverZones&) const = default;
};
PhotoHoverZones photoHoverZones(double x, double y, double width, double height);

} // namespace zarid
