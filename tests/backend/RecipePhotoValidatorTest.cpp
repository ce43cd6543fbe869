// Whether a real photo may be attached to a recipe: the make decides the
// brand, the maker note's settings must agree with every applicable setting.
#include <gtest/gtest.h>

#include "backend/RecipePhotoValidator.hpp"
#include "metadata/ImageMetadata.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using Case = RecipePhotoValidator::Failure::Case;

// A recipe written from the photo's own in-camera settings.
Recipe ownRecipeOf(const FujifilmSettings& p) {
    auto v = [](const std::optional<std::string>& s) { return s.value_or("--"); };
    std::string film = v(p.filmSimulation);
    if (film == "Bleach Bypass") film = "Eterna Bleach Bypass";
    Recipe r;
    r.id = Uuid::random();
    r.name = "Own";
    r.cameraBrand = "fujifilm";
    r.settings = {film, v(p.grainEffect), v(p.colorChromeEffect), v(p.colorChromeFXBlue), v(p.whiteBalance), "R0 B0",
                  v(p.dynamicRange), v(p.highlightTone), v(p.shadowTone), v(p.color), v(p.sharpness),
                  v(p.noiseReduction), v(p.clarity)};
    return r;
}

ImageMetadata metadataOf(const std::string& relative) {
    const auto file = test::samplesDir() / relative;
    auto m = ImageMetadata::read(file);
    EXPECT_TRUE(m) << file;
    return m.value_or(ImageMetadata{});
}

TEST(RecipePhotoValidator, OwnSettingsPassAndOneDifferenceIsRefused) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "fujifilm");
    for (const char* name : {"fujifilm/X-T50-FS-REALA_ACE.JPG", "fujifilm/X-S10-FS-CLASSIC_NEG.JPG",
                             "fujifilm/X-T50-FS-ACROS+RED.JPG", "fujifilm/X-E2S-FS-Velvia.JPG"}) {
        const ImageMetadata m = metadataOf(name);
        ASSERT_TRUE(m.fujifilm) << name;
        Recipe recipe = ownRecipeOf(*m.fujifilm);
        EXPECT_EQ(RecipePhotoValidator::validate(m, recipe), std::nullopt) << name;

        // One applicable setting off: refused with exactly that one.
        recipe.settings.sharpness = recipe.settings.sharpness == "+4" ? "-4" : "+4";
        const auto failure = RecipePhotoValidator::validate(m, recipe);
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->kind, Case::settingsMismatch) << name;
        ASSERT_EQ(failure->mismatches.size(), 1u) << name;
        EXPECT_EQ(failure->mismatches[0].expected, recipe.settings.sharpness) << name;
    }
}

// A photo shot in an auto or scene mode records no film simulation (or
// image control): like every setting a photo does not record, it stays out
// of the check, and the photo is judged on what it records. The X-E2S
// auto-mode sample agrees with every other setting the camera's Monochrome
// recipe has.
TEST(RecipePhotoValidator, APhotoWithoutAFilmSimulationIsJudgedOnWhatItRecords) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "fujifilm");
    const ImageMetadata mono = metadataOf("fujifilm/X-E2S-FS-MONOCHROME+YELLOW.JPG");
    const ImageMetadata automatic = metadataOf("fujifilm/X-E2S-Automodus.JPG");
    ASSERT_TRUE(mono.fujifilm && automatic.fujifilm);
    ASSERT_FALSE(automatic.fujifilm->filmSimulation);
    Recipe recipe = ownRecipeOf(*mono.fujifilm);
    ASSERT_FALSE(recipe.settings.filmSimulation.empty());
    EXPECT_EQ(RecipePhotoValidator::validate(mono, recipe), std::nullopt);
    EXPECT_EQ(RecipePhotoValidator::validate(automatic, recipe), std::nullopt);
    // A setting it does record still refuses it when it differs.
    ASSERT_TRUE(automatic.fujifilm->sharpness);
    recipe.settings.sharpness = recipe.settings.sharpness == "+4" ? "-4" : "+4";
    const auto f = RecipePhotoValidator::validate(automatic, recipe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Case::settingsMismatch);
    ASSERT_EQ(f->mismatches.size(), 1u);
    EXPECT_EQ(f->mismatches[0].expected, recipe.settings.sharpness);

    // The same for a Ricoh photo without an image control.
    ImageMetadata gr;
    gr.cameraMake = "RICOH IMAGING COMPANY, LTD.";
    gr.ricoh = RicohSettings{};
    gr.ricoh->whiteBalance = "Auto";
    Recipe ricoh;
    ricoh.id = Uuid::random();
    ricoh.cameraBrand = "ricoh";
    ricoh.ricoh = RicohRecipeSettings{};
    ricoh.ricoh->imageControl = "Positive Film";
    ricoh.ricoh->whiteBalance = "Auto";
    EXPECT_EQ(RecipePhotoValidator::validate(gr, ricoh), std::nullopt);
    gr.ricoh->imageControl = "Standard";
    const auto g = RecipePhotoValidator::validate(gr, ricoh);
    ASSERT_TRUE(g);
    ASSERT_FALSE(g->mismatches.empty());
    EXPECT_EQ(g->mismatches.front().label, "Image Control");
}

TEST(RecipePhotoValidator, BrandsAndMissingMetadata) {
    ZARID_REQUIRE_SAMPLE(test::samplesDir() / "ricoh-pentax");
    const ImageMetadata fuji = metadataOf("fujifilm/X-T50-FS-REALA_ACE.JPG");
    const ImageMetadata pentax = metadataOf("ricoh-pentax/exiv2-bug884a_Pentax_istDL.jpg");
    const ImageMetadata canon = metadataOf("other/mei_Canon_PowerShot_G11.jpg");
    ASSERT_TRUE(fuji.fujifilm && pentax.cameraMake && canon.cameraMake);
    Recipe fujiRecipe = ownRecipeOf(*fuji.fujifilm);
    Recipe ricohRecipe = fujiRecipe;
    ricohRecipe.cameraBrand = "ricoh";

    // A PENTAX make is a Ricoh photo: against a Fujifilm recipe the wrong
    // brand, with the make exactly as written; against a Ricoh recipe its
    // missing Ricoh maker note.
    auto f = RecipePhotoValidator::validate(pentax, fujiRecipe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Case::wrongBrand);
    EXPECT_EQ(f->photoMake, *pentax.cameraMake);
    EXPECT_EQ(f->recipeBrand, "fujifilm");
    f = RecipePhotoValidator::validate(pentax, ricohRecipe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Case::missingCameraMetadata);

    f = RecipePhotoValidator::validate(canon, fujiRecipe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Case::wrongBrand);
    EXPECT_EQ(f->photoMake, *canon.cameraMake);

    // A Fujifilm photo against a Ricoh recipe; any letter case of the make.
    f = RecipePhotoValidator::validate(fuji, ricohRecipe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, Case::wrongBrand);
    ImageMetadata lower = fuji;
    lower.cameraMake = "my fujifilm corp";
    EXPECT_EQ(RecipePhotoValidator::validate(lower, fujiRecipe), std::nullopt);

    // No make, an empty make, or a Fujifilm make without a maker note.
    ImageMetadata noMake = fuji;
    noMake.cameraMake.reset();
    ImageMetadata emptyMake = fuji;
    emptyMake.cameraMake = "";
    ImageMetadata noNote = fuji;
    noNote.fujifilm.reset();
    for (const ImageMetadata* m : {&noMake, &emptyMake, &noNote}) {
        f = RecipePhotoValidator::validate(*m, fujiRecipe);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, Case::missingCameraMetadata);
    }
}

} // namespace
} // namespace zarid
