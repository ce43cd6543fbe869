// The recipe editor's rules: Save, the name check's states, moving and
// dropping photos, the photo texts, the stepper chip, remembered picker
// folders, the starting brand; the card preview's texts; the mismatch
// dialog's texts; the picker's pick order and texts.
#include <gtest/gtest.h>

#include "backend/Profile.hpp"
#include "recipes/views/LibraryPhotoPicking.hpp"
#include "recipes/views/PhotoMismatchTexts.hpp"
#include "recipes/views/RecipeCardPreviewTexts.hpp"
#include "recipes/views/RecipeEditorRules.hpp"

namespace zarid {
namespace {

using namespace RecipeEditor;
using V = std::vector<std::string>;

// The baseline that passes each Save rule. Tests copy it and break one thing at a time or all at
// once; fields not set here rely on the defaults of SaveState.
SaveState ready() {
    SaveState s;
    s.nameAvailability = NameAvailability::available();
    s.name = "Summer";
    s.isBootstrapping = false;
    s.hasBrand = true;
    return s;
}

TEST(RecipeEditorSave, RulesApplyInOrder) {
    EXPECT_FALSE(isSaveDisabled(ready()));
    auto idle = ready();
    idle.nameAvailability = NameAvailability::idle(); // a failed check does not block
    EXPECT_FALSE(isSaveDisabled(idle));

    // Each state breaks every rule from its own on; the first one decides.
    auto all = ready();
    all.nameAvailability = NameAvailability::taken("");
    // Spaces and a line break alone count as an empty name, which the emptyName step below depends
    // on.
    all.name = "  \n";
    all.isBootstrapping = true;
    all.isSaving = true;
    all.draftSetupFailed = true;
    all.hasBrand = false;
    all.isReachable = false;
    // The steps are cumulative: each one repairs the rule that blocked before it, on the same
    // state, so their order must match the order of the rules. The first changes nothing and sees
    // the name check block; the second sets it to idle, which uncovers the blank name.
    const std::vector<std::pair<std::function<void(SaveState&)>, SaveBlock>> steps = {
        {[](auto&) {}, SaveBlock::nameCheck},
        {[](auto& s) { s.nameAvailability = NameAvailability::idle(); }, SaveBlock::emptyName},
        {[](auto& s) { s.name = "n"; }, SaveBlock::bootstrapping},
        {[](auto& s) { s.isBootstrapping = false; }, SaveBlock::saving},
        {[](auto& s) { s.isSaving = false; }, SaveBlock::draftFailed},
        {[](auto& s) { s.draftSetupFailed = false; }, SaveBlock::noBrand},
        {[](auto& s) { s.hasBrand = true; }, SaveBlock::offline},
    };
    for (const auto& [change, expected] : steps) {
        change(all);
        // All steps share this line, so the printed number tells which expected block failed.
        EXPECT_EQ(saveBlock(all), expected) << static_cast<int>(expected);
    }
    all.isReachable = true;
    // With the last rule repaired there is no block left, and saveBlock returns an empty result.
    EXPECT_FALSE(saveBlock(all));
    all.nameAvailability = NameAvailability::checking();
    // A check still running blocks with the same value as a taken name, even when all else is in
    // order.
    EXPECT_EQ(saveBlock(all), SaveBlock::nameCheck);
}

TEST(RecipeEditorNameCheck, StartsAndAnswers) {
    // The no-break space is trimmed like ordinary blanks, so this name is empty: the state stays
    // idle and there is nothing to ask.
    const auto blank = nameChanged(" \n\u00A0");
    EXPECT_EQ(blank.availability, NameAvailability::idle());
    EXPECT_FALSE(blank.request);
    const auto start = nameChanged("  Summer ");
    EXPECT_EQ(start.availability, NameAvailability::checking());
    // The request carries the trimmed name, and nameAnswer later compares the typed name against
    // it.
    EXPECT_EQ(start.request, "Summer");

    // The answer applies while the name still trims to what was asked.
    EXPECT_EQ(nameAnswer("Summer", "Summer ", true, std::nullopt), NameAvailability::available());
    EXPECT_EQ(nameAnswer("Summer", "Summer", false, std::string("Ann")), NameAvailability::taken("Ann"));
    // A taken name without a known owner still counts as taken, with an empty owner text.
    EXPECT_EQ(nameAnswer("Summer", "Summer", false, std::nullopt), NameAvailability::taken(""));
    // The name changed after the question was sent, so the late answer gives no state at all.
    EXPECT_FALSE(nameAnswer("Summer", "Summers", true, std::nullopt));
    EXPECT_NE(NameAvailability::taken("A"), NameAvailability::taken("B"));
}

TEST(RecipeEditorPhotoOrder, MovesByAction) {
    const V four = {"a", "b", "c", "d"};
    EXPECT_FALSE(movePhoto(four, "a", -1)); // backward on the cover
    // Index 4 is past the end and d is already last, so nothing would change and no new order is
    // returned.
    EXPECT_FALSE(movePhoto(four, "d", 4));  // forward on the last
    EXPECT_FALSE(movePhoto(four, "a", 0));  // cover on the cover
    EXPECT_FALSE(movePhoto(four, "x", 0));
    EXPECT_EQ(movePhoto(four, "c", 0), (V{"c", "a", "b", "d"}));
    // The index is the place in the finished list: taking out b leaves a, c, d, and inserting at 2
    // gives a, c, b, d.
    EXPECT_EQ(movePhoto(four, "b", 2), (V{"a", "c", "b", "d"}));
    // An index beyond the end puts the photo last.
    EXPECT_EQ(movePhoto(four, "b", 99), (V{"a", "c", "d", "b"}));
}

TEST(RecipeEditorPhotoOrder, DropsOnATile) {
    const V four = {"a", "b", "c", "d"};
    // The dragged photo takes the index its target had, so a dragged forward lands after c, at
    // index 2.
    EXPECT_EQ(dropPhoto(four, "a", "c"), (V{"b", "c", "a", "d"}));
    // Dragged backward, d takes index 1 and so lands before b, which moves one place on.
    EXPECT_EQ(dropPhoto(four, "d", "b"), (V{"a", "d", "b", "c"}));
    EXPECT_FALSE(dropPhoto(four, "a", "a"));
    // An empty dragged id stands for a drop that carries no photo, and leaves the order alone.
    EXPECT_FALSE(dropPhoto(four, std::nullopt, "a"));
    EXPECT_FALSE(dropPhoto(four, "gone", "a"));
    EXPECT_FALSE(dropPhoto(four, "a", "gone"));
}

TEST(RecipeEditorPhotoTexts, HeadingTilesConfirmAndFailures) {
    EXPECT_EQ(photosHeading(3), "Photos (3/10)");
    // The index counts from 0 while the text counts from 1; index 0 is the cover.
    EXPECT_EQ(photoTileLabel(0, 3), "Cover photo, 1 of 3");
    EXPECT_EQ(photoTileLabel(2, 3), "Photo 3 of 3");
    EXPECT_EQ(removePhotoLabel(0, 3), "Remove cover photo, 1 of 3");
    EXPECT_EQ(addPhotosConfirmLabel(0), "Add");
    EXPECT_EQ(addPhotosConfirmLabel(1), "Add 1 photo");
    EXPECT_EQ(addPhotosConfirmLabel(2), "Add 2 photos");
    // The picker may take what is left of the ten places: 10 - 9 = 1, and none once the recipe is
    // full.
    EXPECT_EQ(pickerMaxSelection(9), 1);
    EXPECT_EQ(pickerMaxSelection(10), 0);
    EXPECT_EQ(uploadFailureMessage({{"name.jpg", "description"}}), "Couldn't upload 1 photo: name.jpg: description");
    EXPECT_EQ(uploadFailureMessage({{"a.jpg", "x"}, {"b.jpg", "y"}}), "Couldn't upload 2 photos: a.jpg: x; b.jpg: y");
}

TEST(RecipeEditorStepper, TextsAndClamping) {
    // Zero takes a plus sign, and negative zero must read the same, not as "-0".
    const std::vector<std::pair<double, std::string>> texts = {
        {0, "+0"}, {-0.0, "+0"}, {2, "+2"}, {-3, "-3"}, {0.5, "+0.5"}, {-0.5, "-0.5"}, {9.5, "+9.5"}};
    for (const auto& [v, t] : texts) EXPECT_EQ(stepperText(v), t) << v;

    // 9.5 + 1 would be 10.5, so the step stops at the upper bound.
    EXPECT_EQ(stepperStepped(9.5, 0, 10, 1, +1), 10);
    EXPECT_FALSE(stepperCanStep(10, 0, 10, +1));
    EXPECT_TRUE(stepperCanStep(10, 0, 10, -1));
    EXPECT_FALSE(stepperCanStep(0, 0, 10, -1));
    // Below the range (set by the owner): minus is off, plus steps or lands on the bound.
    EXPECT_FALSE(stepperCanStep(-5, 0, 10, -1));
    // -5 + 1 = -4 is still below the range, so the value jumps to the lower bound.
    EXPECT_EQ(stepperStepped(-5, 0, 10, 1, +1), 0);
    // -0.5 + 1 = 0.5 is already inside the range, so it is kept and not moved to the bound.
    EXPECT_EQ(stepperStepped(-0.5, 0, 10, 1, +1), 0.5);
    EXPECT_EQ(stepperStepped(5500, 2500, 10000, 10, -1), 5490);
}

TEST(RecipeEditorPickerFolder, RememberedPerRecipe) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    // The folders live in this JSON text. Each call takes the current text and returns the new
    // one, so the result must be stored back or the change is lost.
    std::string json = "{}";
    EXPECT_FALSE(rememberedPickerFolder(json, a));
    json = rememberPickerFolder(json, a, std::string("file:///photos/trip"));
    json = rememberPickerFolder(json, b, std::string("file:///photos/home"));
    EXPECT_NE(json.find(a.toString()), std::string::npos); // upper-case key
    EXPECT_EQ(rememberedPickerFolder(json, a), "file:///photos/trip");
    // No folder removes the entry of this recipe and leaves the other one in place.
    json = rememberPickerFolder(json, a, std::nullopt);
    EXPECT_FALSE(rememberedPickerFolder(json, a));
    EXPECT_EQ(rememberedPickerFolder(json, b), "file:///photos/home");

    // Broken JSON, an array, a value that is not a string and an empty text all read as nothing
    // remembered.
    for (const char* bad : {"not json", "[]", "{\"x\": 3}", ""}) {
        EXPECT_FALSE(rememberedPickerFolder(bad, a)) << bad;
        // Writing over such a text starts a new object, so the "x" entry is dropped as well. The
        // comparison is exact, which also pins the output without spaces.
        EXPECT_EQ(rememberPickerFolder(bad, a, std::string("file:///f")), "{\"" + a.toString() + "\":\"file:///f\"}");
    }
}

TEST(RecipeEditorBrand, DefaultAndStartingBrand) {
    Profile p;
    EXPECT_FALSE(defaultBrand(nullptr));
    EXPECT_FALSE(defaultBrand(&p));
    // Two different cameras of one brand still agree on that brand.
    p.cameras = {"fujifilm-x100v", "fujifilm-x-e1"};
    EXPECT_EQ(defaultBrand(&p), CameraBrand::fujifilm);
    // A camera id that is not known is ignored, so the Ricoh body alone decides.
    p.cameras = {"ricoh-gr-iii", "no-such-body"};
    EXPECT_EQ(defaultBrand(&p), CameraBrand::ricoh);
    // The brand found from the cameras wins over the brand text passed in.
    EXPECT_EQ(startingBrand(&p, "fujifilm"), CameraBrand::ricoh);
    p.cameras = {"ricoh-gr-iii", "fujifilm-x100v"};
    // Cameras of two brands give no default, and startingBrand then falls back on the text.
    EXPECT_FALSE(defaultBrand(&p));
    EXPECT_EQ(startingBrand(&p, "ricoh"), CameraBrand::ricoh);
    // The text is matched with its case: "Ricoh" is not recognised, and the result is Fujifilm.
    EXPECT_EQ(startingBrand(&p, "Ricoh"), CameraBrand::fujifilm);
    p.cameras = {"no-such-body"};
    EXPECT_FALSE(defaultBrand(&p));
    EXPECT_EQ(brandSwitchTitle(CameraBrand::ricoh), "Switch to Ricoh?");

    EXPECT_EQ(previewAuthorName(std::nullopt, nullptr), "You");
    // A profile without a display name reads the same as no profile.
    EXPECT_EQ(previewAuthorName(std::nullopt, &p), "You");
    p.displayName = "Ann";
    EXPECT_EQ(previewAuthorName(std::nullopt, &p), "Ann");
    // A name passed in directly comes before the one in the profile.
    EXPECT_EQ(previewAuthorName(std::string("Bo"), &p), "Bo");
}

// ---- Mismatch dialog ----

TEST(RecipeCardPreviewTexts, NameBadgeAndSummary) {
    using RecipeCardPreview::shownName;
    using RecipeCardPreview::summary;
    using RecipeCardPreview::visibilityBadge;
    using Vis = std::optional<RecipeVisibility>;
    // One preview card: the first four fields are the input, the last three the texts expected for
    // it.
    struct Case {
        const char* name;
        CameraBrand brand;
        const char* author;
        Vis visibility;
        const char* shown;
        const char* badge;
        const char* summary;
    };
    // Draft and missing visibility both give an empty badge and no ending in the summary. An empty
    // author is not replaced, so that summary ends right after "by ".
    const std::vector<Case> cases = {
        {"Blue", CameraBrand::ricoh, "Ann", RecipeVisibility::published, "Blue", "PUBLIC", "Blue, Ricoh, by Ann, Public"},
        {"", CameraBrand::fujifilm, "You", RecipeVisibility::personal, "Untitled", "PRIVATE",
         "Untitled, Fujifilm, by You, Private"},
        // Blanks are a name: kept as typed.
        {"  ", CameraBrand::fujifilm, "Ann", RecipeVisibility::draft, "  ", "", "  , Fujifilm, by Ann"},
        {"Dusk", CameraBrand::ricoh, "", std::nullopt, "Dusk", "", "Dusk, Ricoh, by "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(shownName(c.name), c.shown);
        EXPECT_EQ(visibilityBadge(c.visibility), c.badge);
        EXPECT_EQ(summary(c.name, c.brand, c.author, c.visibility), c.summary);
    }
    // QML gives raw texts; an unknown brand reads as Fujifilm, an unknown visibility as none.
    RecipeCardPreviewTexts texts;
    EXPECT_EQ(texts.summary("Blue", "ricoh", "Ann", "published"), "Blue, Ricoh, by Ann, Public");
    // Brand texts are matched with their case, so "Ricoh" falls under the unknown brands here.
    EXPECT_EQ(texts.summary("Blue", "Ricoh", "Ann", "shared"), "Blue, Fujifilm, by Ann");
    EXPECT_EQ(texts.visibilityBadge(""), "");
}

TEST(PhotoMismatchTexts, TitlesAndReasons) {
    using F = RecipePhotoValidator::Failure;
    EXPECT_EQ(PhotoMismatchTexts::title(1), "1 photo couldn't be added");
    EXPECT_EQ(PhotoMismatchTexts::title(3), "3 photos couldn't be added");

    // One failure is reused for all the cases. The kind selects the sentence, so fields filled for
    // an earlier kind do not show up in a later one.
    F f;
    f.kind = F::Case::unsupportedFormat;
    EXPECT_EQ(PhotoMismatchTexts::reasonText(f), "Not a JPEG. Recipes only accept JPEGs straight from a Fujifilm or Ricoh camera.");
    f.kind = F::Case::missingCameraMetadata;
    EXPECT_EQ(PhotoMismatchTexts::reasonText(f),
              "No camera settings in this file. Most editors strip them \u2014 attach the original camera JPEG instead.");
    f.kind = F::Case::wrongBrand;
    // The photo's make is shown as it stands, while the recipe's brand id is turned into a display
    // name.
    f.photoMake = "FUJIFILM";
    f.recipeBrand = "ricoh";
    EXPECT_EQ(PhotoMismatchTexts::reasonText(f), "This is a FUJIFILM photo, but the recipe is for Ricoh.");
    // A brand outside the known two is shown with each word capitalised.
    f.recipeBrand = "leica camera";
    EXPECT_EQ(PhotoMismatchTexts::reasonText(f), "This is a FUJIFILM photo, but the recipe is for Leica Camera.");
    f.kind = F::Case::settingsMismatch;
    // Each mismatch holds the label, the recipe's value and the photo's value in that order, and
    // gets its own line in the text.
    f.mismatches = {{"Film Simulation", "Velvia", "Provia"}, {"Color", "+2", "0"}};
    EXPECT_EQ(PhotoMismatchTexts::reasonText(f), "Film Simulation: recipe Velvia, photo Provia\nColor: recipe +2, photo 0");
    EXPECT_EQ(PhotoMismatchTexts::fileName("file:///a/b/IMG 1.HEIC"), "IMG 1.HEIC");
}

// ---- Library photo picker ----

TEST(LibraryPhotoPicking, NumberedPicksUpToTheLimit) {
    using namespace LibraryPhotoPicking;
    const auto three = SelectionMode::multiNumbered(3);
    V order;
    // The fourth pick meets a full selection and is ignored; it does not push out an older one.
    for (const char* p : {"A", "B", "C", "D"}) order = togglePick(order, p, three);
    EXPECT_EQ(order, (V{"A", "B", "C"}));
    order = togglePick(order, "A", three);
    // Picking a chosen photo again removes it and closes the gap, so B moves from number 2 to 1
    // and C from 3 to 2.
    EXPECT_EQ(order, (V{"B", "C"}));
    EXPECT_EQ(pickNumber(order, "B"), 1u);
    EXPECT_EQ(pickNumber(order, "C"), 2u);
    // The removal freed a place, so D is accepted now and joins at the end.
    order = togglePick(order, "D", three);
    EXPECT_EQ(pickNumber(order, "D"), 3u);
    EXPECT_FALSE(pickNumber(order, "A"));

    // A limit of zero or below accepts no pick.
    for (int max : {0, -1}) EXPECT_TRUE(togglePick({}, "A", SelectionMode::multiNumbered(max)).empty()) << max;
}

TEST(LibraryPhotoPicking, SingleHighlightAndTexts) {
    using namespace LibraryPhotoPicking;
    const auto single = SelectionMode::singleHighlight(std::nullopt);
    // In single mode a new pick replaces the old one, and picking the same photo again clears it.
    EXPECT_EQ(togglePick({"A"}, "B", single), (V{"B"}));
    EXPECT_TRUE(togglePick({"A"}, "A", single).empty());

    // While an upload runs, its progress takes the place of the title passed in.
    EXPECT_EQ(confirmButtonTitle(SubmitProgress{0, 3}, "Add 3 photos"), "Uploading 0/3\u2026");
    EXPECT_EQ(confirmButtonTitle(std::nullopt, "Use photo"), "Use photo");
    EXPECT_EQ(pickAccessibilityLabel("a.jpg", std::nullopt, SelectionMode::multiNumbered(3)), "Select a.jpg");
    EXPECT_EQ(pickAccessibilityLabel("a.jpg", 2, SelectionMode::multiNumbered(3)), "Deselect a.jpg, position 2");
    // The position is spoken in numbered mode alone; here the 1 merely marks the photo as picked.
    EXPECT_EQ(pickAccessibilityLabel("a.jpg", 1, single), "Deselect a.jpg");
    EXPECT_EQ(folderRowAccessibilityLabel("Trips", 1), "Open folder Trips, 1 photo");
    EXPECT_EQ(folderRowAccessibilityLabel("Trips", 2), "Open folder Trips, 2 photos");
    // A count of zero reads like an unknown count: the label leaves the number out.
    EXPECT_EQ(folderRowAccessibilityLabel("Trips", 0), "Open folder Trips");
    EXPECT_EQ(folderRowAccessibilityLabel("Trips", std::nullopt), "Open folder Trips");
    EXPECT_EQ(recipePhotoExtensions().size(), 5u);
}

} // namespace
} // namespace zarid
