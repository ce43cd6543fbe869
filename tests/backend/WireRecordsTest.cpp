// The records the client writes and reads back: what a body carries decodes
// from the row into the same values.
#include <gtest/gtest.h>

#include "backend/BackendPayloads.hpp"
#include "backend/BackendRows.hpp"

using namespace zarid;
using Json = nlohmann::json;

namespace {

// The literal is parsed while the program starts and dereferenced without a check, so it has to
// stay a well-formed UUID.
const Uuid kOwner = *Uuid::parse("11111111-2222-3333-4444-555555555555");

// The stored row of a procedure's parameters: "p_" dropped, the
// recipe's id as recipe_id.
Json storedRow(const OrderedJson& params, std::initializer_list<const char*> recipeColumns) {
    Json row = Json::object();
    for (const auto& [key, value] : params.items()) {
        // Cuts the first two characters without looking at them, so each parameter name must carry
        // its two-character prefix: "p_id" becomes "id". That name is in the recipe columns, so it
        // is skipped here and comes back below as recipe_id.
        const std::string column = key.substr(2);
        if (std::find_if(recipeColumns.begin(), recipeColumns.end(), [&](const char* c) { return column == c; }) ==
            recipeColumns.end())
            row[column] = value;
    }
    row["recipe_id"] = params.at("p_id");
    return row;
}

// Parameters that belong to the recipe and not to its settings. A new recipe-level parameter has
// to be added here too, or storedRow puts it into the settings row.
const std::initializer_list<const char*> kRecipeColumns = {"id",      "name",    "description",       "camera_brand",
                                                           "visibility", "user_id", "min_compat_level", "tags"};

Recipe fujifilmRecipe(RecipeSettings settings) {
    Recipe r;
    r.id = Uuid::random();
    r.name = "Round Trip";
    r.cameraBrand = "fujifilm";
    r.visibility = "draft";
    r.settings = std::move(settings);
    return r;
}

} // namespace

TEST(WireRecords, FujifilmSettingsReadBackAsWritten) {
    // Every column present, then the optional ones left out.
    const RecipeSettings full{"Classic Chrome", "Strong/Large", "Weak", "Strong", "Daylight", "R+2 B-3", "DR400",
                              "+1.5", "-0.5", "+3", "-2", "-4", "+1"};
    // The values are positional. Highlight tone, shadow tone and color hold "--", which must come
    // back as exactly that text and not as an empty string or "0".
    const RecipeSettings sparse{"Acros", "Off", "Off", "Off", "Auto", "R0 B0", "Auto", "--", "--", "--", "0", "0", "0"};
    for (const auto& settings : {full, sparse}) {
        const Recipe recipe = fujifilmRecipe(settings);
        const UpsertCustomRecipeParams params(recipe, kOwner);
        const Json row = storedRow(params.toJson(), kRecipeColumns);
        const FujifilmSettingsRow read = FujifilmSettingsRow::fromJson(row);
        EXPECT_EQ(read.recipeId, recipe.id);
        // Compares only the column part of both sides; the recipe id was checked on its own just
        // above. If this passes and the next check fails, the columns survived the JSON and the
        // conversion back to recipe settings is at fault.
        EXPECT_EQ(static_cast<const FujifilmSettingsColumns&>(read),
                  static_cast<const FujifilmSettingsColumns&>(params.settings))
            << settings.filmSimulation;
        EXPECT_EQ(read.toRecipeSettings(), settings) << settings.filmSimulation;
    }
}

TEST(WireRecords, RicohSettingsReadBackAsWritten) {
    Recipe recipe = fujifilmRecipe(RecipeSettings::ricohPlaceholder());
    recipe.cameraBrand = "ricoh";
    RicohRecipeSettings full;
    // Neighbouring numbers differ, so swapping two adjacent columns, such as contrast 1 and
    // contrastHighlight -2, breaks the comparison at the end.
    full.imageControl = "Positive Film";
    full.saturation = 2;
    full.hue = -1;
    full.contrast = 1;
    full.contrastHighlight = -2;
    full.contrastShadow = 3;
    full.sharpness = 4;
    full.shading = -4;
    full.clarity = 1;
    full.key = -1;
    full.whiteBalance = "Manual";
    full.whiteBalanceKelvin = 5200;
    full.wbCompensationAB = 2;
    full.wbCompensationGM = -3;
    full.filterEffect = "Red";
    full.toning = "Sepia";
    full.grainEffect = "Low";
    full.grainSize = "Small";
    full.highlightCorrection = "Auto";
    full.shadowCorrection = "Low";
    full.peripheralIllumination = "On";
    full.noiseReduction = "High";
    // Only the image control and white balance are set; the other fields keep their defaults and
    // must read back as those same defaults.
    RicohRecipeSettings sparse;
    sparse.imageControl = "Standard";
    sparse.whiteBalance = "Auto White Balance";
    for (const auto& settings : {full, sparse}) {
        recipe.ricoh = settings;
        const auto params = UpsertCustomRecipeRicohParams::make(recipe, kOwner);
        // The result may be empty, so the test stops here before it is dereferenced.
        ASSERT_TRUE(params);
        const RicohSettingsRow read = RicohSettingsRow::fromJson(storedRow(params->toJson(), kRecipeColumns));
        EXPECT_EQ(read.recipeId, recipe.id);
        EXPECT_EQ(read.settings, settings) << settings.imageControl;
    }
}

TEST(WireRecords, RecipePhotoGearReadsBackAsWritten) {
    RecipePhotoGear full{"FUJIFILM", "X-T5", "XF33mmF1.4 R LM WR", "33 mm", "f/2", "1/250", "ISO 160"};
    RecipePhotoGear partial;
    partial.cameraModel = "GR III";
    partial.iso = "ISO 400";
    for (const auto& gear : {full, partial, RecipePhotoGear::empty()}) {
        const RecipePhotoRowInsert insert{Uuid::random(), "a.jpg", 3, gear};
        // Going through text means the row is read from what would really be sent, not from the
        // in-memory object. The empty gear in the list covers a photo with no gear field filled
        // in.
        Json row = Json::parse(insert.toJson().dump());
        row["created_at"] = "2024-05-01T10:00:00Z";
        const RecipePhotoRow read = RecipePhotoRow::fromJson(row);
        EXPECT_EQ(read.fileName, "a.jpg");
        EXPECT_EQ(read.displayOrder, 3);
        EXPECT_EQ(read.gear, gear);
    }
}
