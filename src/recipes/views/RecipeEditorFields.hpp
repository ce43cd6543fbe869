#pragma once
// The recipe editor's form as plain values: every field with its new-recipe
// value, and the conversions between the Fujifilm fields and a recipe (built
// for saving and for checking photos, loaded from a stored recipe, prefilled
// from a photo's maker note). The Ricoh half is in RicohEditorSettings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"
#include "metadata/FujifilmSettings.hpp"
#include "metadata/RicohOptions.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/RecipeVisibility.hpp"

namespace zarid {

struct FujifilmEditorFields {
    std::string filmSimulation = "Classic Chrome";
    std::string grainEffect = "Off";
    std::string colorChromeEffect = "Off";
    std::string colorChromeFXBlue = "Off";
    std::string whiteBalance = "Auto";
    double wbShiftR = 0;
    double wbShiftB = 0;
    std::string dynamicRange = "Auto";
    double highlight = 0;
    double shadow = 0;
    double color = 0;
    double sharpness = 0;
    double noiseReduction = -4;
    double clarity = 0;

    bool operator==(const FujifilmEditorFields&) const = default;
};

struct RicohEditorFields {
    std::string imageControl = "Standard";
    double saturation = 0;
    bool saturationEnabled = false;
    double hue = 0;
    bool hueEnabled = false;
    double contrast = 0;
    double contrastHighlight = 0;
    double contrastShadow = 0;
    double sharpness = 0;
    double shading = 0;
    double clarity = 0;
    double key = 0;
    std::string whiteBalance = "Auto White Balance";
    double whiteBalanceKelvin = 5500;
    double wbCompensationAB = 0; // the stored value negated
    double wbCompensationGM = 0; // the stored value negated
    std::string filterEffect = "Off";
    RicohOptions::MonotoneToningKind monotoneToningKind = RicohOptions::MonotoneToningKind::color;
    double toningStrength = 0;
    std::string monotoneToningColor = "Off";
    std::string cinemaToningPosition = "1";
    std::string bleachBypassToningColor = "Off";
    std::string grainEffect = "Off";
    std::string grainSize = "\u2014"; // "—": no grain size
    std::string highlightCorrection = "Auto";
    std::string shadowCorrection = "Off";
    std::string peripheralIllumination = "Off";
    std::string noiseReduction = "Auto";

    bool operator==(const RicohEditorFields&) const = default;
};

// What the user enters in the editor: name, description, visibility, the
// photos and both brands' settings.
struct RecipeEditorForm {
    std::string name;
    std::string recipeDescription;
    RecipeVisibility visibility = RecipeVisibility::published;
    std::vector<std::string> photoFilenames; // display order, the cover first
    std::optional<std::string> draggingFileName;
    FujifilmEditorFields fujifilm;
    RicohEditorFields ricoh;

    bool operator==(const RecipeEditorForm&) const = default;
};

namespace RecipeEditor {

// Unicode white space and line breaks removed at both ends (UTF-8).
std::string trimmed(std::string_view text);
// Each word's first letter upper case, the rest lower case (ASCII letters).
std::string capitalizedWords(std::string_view text);

// Back to the new-recipe values: name, description, photos, the dragged
// photo and every setting of both brands. The visibility stays.
void resetFields(RecipeEditorForm& form);

// Something the user would lose on a brand switch: a name, a description,
// a photo.
bool hasUnsavedInput(const RecipeEditorForm& form);
// A brand switch asks first when this holds: unsaved input, or any setting
// of either brand away from its new-recipe value.
bool switchLosesInput(const RecipeEditorForm& form);

// The brand a stored recipe is edited as: Ricoh exactly when it carries Ricoh
// settings (the fields the editor loads and saves), whatever its brand text.
CameraBrand editedBrand(const Recipe& recipe);
// "draft", "personal" or "published"; any other text reads as personal.
RecipeVisibility loadedVisibility(std::string_view raw);

// ---- Fujifilm ----
// 0 → "0", 2 → "+2", -3 → "-3", 0.5 → "+0.5", -1.5 → "-1.5".
std::string fujifilmValueText(double value);
// "R+2 B-3", "R0 B0": both parts cut toward zero.
std::string whiteBalanceShiftText(double r, double b);
// The numbers after the first "R" and the first "B", in either order; 0 for
// a missing part.
void applyWhiteBalanceShiftText(FujifilmEditorFields& fields, std::string_view text);
// A stored signed number ("+1", "-2", "0.5"); `fallback` when it is not one.
double loadedNumber(std::string_view text, double fallback);

RecipeSettings fujifilmSettings(const FujifilmEditorFields& fields);
std::optional<std::string> trimmedDescription(const RecipeEditorForm& form);
// `author` is the edited recipe's author, or nothing for a new recipe ("You").
Recipe buildFujifilmRecipe(const RecipeEditorForm& form, Uuid id, const std::optional<std::string>& author);
void loadFujifilmFields(FujifilmEditorFields& fields, const RecipeSettings& settings);
void applyFujifilmPrefill(FujifilmEditorFields& fields, const FujifilmSettings& photo);

// The recipe the form describes for the brand: saved, and what photos are
// checked against.
Recipe buildRecipe(const RecipeEditorForm& form, CameraBrand brand, Uuid id, const std::optional<std::string>& author);
// Name, description, visibility and the settings of the recipe's own kind.
void loadFields(RecipeEditorForm& form, const Recipe& recipe);

// "Requires X-Trans IV or newer" / the Ricoh compatibility text; empty
// without a brand.
std::string compatibilityText(const RecipeEditorForm& form, std::optional<CameraBrand> brand);

} // namespace RecipeEditor
} // namespace zarid
