#pragma once
// The Ricoh half of the recipe editor's form: which rows show for the current
// fields, and the conversions between the fields and a recipe's Ricoh
// settings (built, loaded back, prefilled from a photo's maker note).
#include <optional>
#include <string>
#include <vector>

#include "metadata/RicohSettings.hpp"
#include "recipes/RicohRecipeSettings.hpp"
#include "recipes/views/RecipeEditorFields.hpp"

namespace zarid::RicohEditor {

// Which control the Toning row shows.
enum class ToningControl { none, monotoneStrength, monotoneColor, cinema, bleachBypass };

ToningControl toningControl(const std::string& imageControl, RicohOptions::MonotoneToningKind kind);
bool isMonochrome(const std::string& imageControl);

// The fixed lists of the toning rows and the grain sizes ("—" first).
const std::vector<std::string>& monotoneToningColors(); // Off, Sepia, Red, Green, Blue, Purple
const std::vector<std::string>& cinemaToningPositions(); // 1, 2, 3
std::vector<std::string> grainSizeOptions();

// Rows that come and go with other fields.
struct RowVisibility {
    bool saturationAndHue = true; // colour image controls
    bool filterEffect = false;    // monochrome image controls
    ToningControl toning = ToningControl::none; // none: no Toning row
    bool grainSize = false;       // a grain effect is on
    bool kelvin = false;          // the Kelvin white-balance mode
    bool operator==(const RowVisibility&) const = default;
};
RowVisibility rowVisibility(const RicohEditorFields& fields);
// The labels of the Image Control section's rows, top to bottom.
std::vector<std::string> imageControlRowLabels(const RicohEditorFields& fields);

// 5500 → "5500K".
std::string kelvinText(double value);
// 2 → "+2", -1 → "-1", 0 → "0" (cut toward zero).
std::string toningStrengthText(double value);

RicohRecipeSettings ricohSettings(const RicohEditorFields& fields);
Recipe buildRicohRecipe(const RecipeEditorForm& form, Uuid id, const std::optional<std::string>& author);
void loadRicohFields(RicohEditorFields& fields, const RicohRecipeSettings& settings);

// The prefill from a photo, in this order; each keeps a field whose value
// the photo lacks or which its list does not hold.
void applyRicohPrefillValues(RicohEditorFields& fields, const RicohSettings& photo);
void applyRicohPrefillChoices(RicohEditorFields& fields, const RicohSettings& photo);
void applyRicohPrefillToning(RicohEditorFields& fields, const RicohSettings& photo);
void applyRicohPrefill(RicohEditorFields& fields, const RicohSettings& photo); // the three in order

} // namespace zarid::RicohEditor
