/*
 * Ties column names to struct members in compile-time tuples: each entry pairs the name used on
 * the wire with a pointer to the member holding that value, so one table can serve both writing
 * and reading. The Fujifilm record is declared here, while the Ricoh and photo gear tables point
 * into structs from the included headers. The key columns are not in the tables, so code that uses
 * a table has to handle them itself. A new member must be entered by hand, since one left out of
 * its table still compiles.
 */
#pragma once
// The column tables of the records the client both writes to and reads from
// the backend (see WireFields.hpp): a recipe photo's gear, a recipe's
// Fujifilm settings and its Ricoh settings.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "backend/RecipePhotoGear.hpp"
#include "backend/WireFields.hpp"
#include "core/Uuid.hpp"
#include "recipes/RicohRecipeSettings.hpp"

namespace zarid {

// The columns of "fujifilm_settings" after recipe_id, as written with a
// recipe and as read back.
struct FujifilmSettingsColumns {
    std::string filmSimulation;
    std::string grainEffect;
    // Empty means that no grain size was given, which is not the same as an empty string.
    std::optional<std::string> grainSize;
    std::string colorChromeEffect;
    std::string colorChromeFXBlue;
    std::string whiteBalance;
    std::int64_t wbShiftRed = 0;
    std::int64_t wbShiftBlue = 0;
    std::string dynamicRange;
    // Optional, so that an unset tone stays distinct from a real 0, and double, so that a
    // fractional value such as 1.5 fits, unlike in the integer settings.
    std::optional<double> highlight;
    std::optional<double> shadow;
    std::optional<std::int64_t> color;
    std::int64_t sharpness = 0;
    std::int64_t noiseReduction = 0;
    std::int64_t clarity = 0;

    // Compares member by member, so a new member takes part without a change here. An empty
    // optional equals another empty one but not one holding 0, and the doubles must match exactly.
    bool operator==(const FujifilmSettingsColumns&) const = default;
};

namespace wire {

// The compiler checks the member pointers but not the strings, so a misspelt column name still
// builds.
inline constexpr auto kFujifilmSettingsColumns = std::make_tuple(
    field("film_simulation", &FujifilmSettingsColumns::filmSimulation),
    field("grain_effect", &FujifilmSettingsColumns::grainEffect),
    field("grain_size", &FujifilmSettingsColumns::grainSize),
    field("color_chrome_effect", &FujifilmSettingsColumns::colorChromeEffect),
    field("color_chrome_fx_blue", &FujifilmSettingsColumns::colorChromeFXBlue),
    field("white_balance", &FujifilmSettingsColumns::whiteBalance),
    field("wb_shift_red", &FujifilmSettingsColumns::wbShiftRed),
    field("wb_shift_blue", &FujifilmSettingsColumns::wbShiftBlue),
    field("dynamic_range", &FujifilmSettingsColumns::dynamicRange),
    field("highlight", &FujifilmSettingsColumns::highlight),
    field("shadow", &FujifilmSettingsColumns::shadow),
    field("color", &FujifilmSettingsColumns::color),
    field("sharpness", &FujifilmSettingsColumns::sharpness),
    field("noise_reduction", &FujifilmSettingsColumns::noiseReduction),
    field("clarity", &FujifilmSettingsColumns::clarity));

// The columns of "ricoh_settings" after recipe_id.
inline constexpr auto kRicohSettingsColumns = std::make_tuple(
    field("image_control", &RicohRecipeSettings::imageControl),
    field("saturation", &RicohRecipeSettings::saturation),
    field("hue", &RicohRecipeSettings::hue),
    field("contrast", &RicohRecipeSettings::contrast),
    field("contrast_highlight", &RicohRecipeSettings::contrastHighlight),
    field("contrast_shadow", &RicohRecipeSettings::contrastShadow),
    field("sharpness", &RicohRecipeSettings::sharpness),
    field("shading", &RicohRecipeSettings::shading),
    field("clarity", &RicohRecipeSettings::clarity),
    field("key", &RicohRecipeSettings::key),
    field("white_balance", &RicohRecipeSettings::whiteBalance),
    field("white_balance_kelvin", &RicohRecipeSettings::whiteBalanceKelvin),
    field("wb_compensation_ab", &RicohRecipeSettings::wbCompensationAB),
    field("wb_compensation_gm", &RicohRecipeSettings::wbCompensationGM),
    field("filter_effect", &RicohRecipeSettings::filterEffect),
    field("toning", &RicohRecipeSettings::toning),
    field("grain_effect", &RicohRecipeSettings::grainEffect),
    field("grain_size", &RicohRecipeSettings::grainSize),
    field("highlight_correction", &RicohRecipeSettings::highlightCorrection),
    field("shadow_correction", &RicohRecipeSettings::shadowCorrection),
    field("peripheral_illumination", &RicohRecipeSettings::peripheralIllumination),
    field("noise_reduction", &RicohRecipeSettings::noiseReduction));

// The gear columns of "recipe_photos", after its file and order columns.
inline constexpr auto kRecipePhotoGearColumns = std::make_tuple(
    field("camera_make", &RecipePhotoGear::cameraMake),
    field("camera_model", &RecipePhotoGear::cameraModel),
    field("lens_model", &RecipePhotoGear::lensModel),
    field("focal_length", &RecipePhotoGear::focalLength),
    field("aperture", &RecipePhotoGear::aperture),
    field("shutter_speed", &RecipePhotoGear::shutterSpeed),
    field("iso", &RecipePhotoGear::iso));

} // namespace wire

} // namespace zarid
