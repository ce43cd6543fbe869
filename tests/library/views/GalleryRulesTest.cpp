// The gallery's rules: states, the toolbar count, clicks, clipboard files,
// menu titles and recipe rows, folder dialog texts and video times.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "library/views/GalleryRules.hpp"
#include "support/TestSupport.hpp"

namespace zarid::gallery {
namespace {

// Checks the decisions the gallery makes from plain values: which state to show, what the count
// and the menu say, what a click does, which clipboard files count as photos and how times are
// written. Most tests are tables in which a row sets the inputs and names the result. Several
// rules are tried in a fixed order, so rows where two rules could apply show which one wins. Only
// the clipboard test needs real files, because its rule depends on what kind of file a path leads
// to.
TEST(GalleryStates, FirstRuleThatApplies) {
    struct Case { bool scanning, folder; std::size_t images; bool filter; std::size_t filtered; GalleryState state; };
    // Scanning wins over everything, even with 10 images at hand. Next comes the image count: with
    // none, the folder flag picks between emptyFolder and noFolder. The noMatch state needs an
    // active filter as well as zero matches; with the filter off, a filtered count of 0 still
    // gives photos.
    const std::vector<Case> cases = {
        {true, true, 10, false, 10, GalleryState::loading},
        {true, false, 0, true, 0, GalleryState::loading},
        {false, true, 0, false, 0, GalleryState::emptyFolder},
        {false, false, 0, false, 0, GalleryState::noFolder},
        {false, false, 5, false, 5, GalleryState::photos}, // photos without a folder still show
        {false, true, 5, true, 0, GalleryState::noMatch},
        {false, true, 5, false, 0, GalleryState::photos},
        {false, true, 5, true, 2, GalleryState::photos},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(chooseState(c.scanning, c.folder, c.images, c.filter, c.filtered), c.state) << "case " << i;
    }
}

TEST(SelectionCount, Table) {
    struct Case { std::optional<std::size_t> pos; bool selected; std::size_t multi; bool filter; std::size_t filtered, images; const char* text; };
    // Positions count from 0, so position 2 reads as 3. The total after the slash is the filtered
    // count while a filter is on. A multi-selection takes over from two photos on; with one, the
    // position is still shown. A selected photo without a position gives matches and total if a
    // filter is on, otherwise just the total.
    const std::vector<Case> cases = {
        {2, true, 0, false, 10, 10, "3 / 10"},
        {2, true, 1, true, 4, 10, "3 / 4"},
        {std::nullopt, true, 0, true, 4, 10, "4 / 10"}, // selected photo hidden by the filter
        {std::nullopt, true, 0, false, 10, 10, "10"},
        {2, true, 3, false, 10, 10, "3 selected"},
        {std::nullopt, false, 2, true, 4, 10, "2 selected"},
        {std::nullopt, false, 0, false, 0, 0, "0"},
    };
    for (const auto& c : cases) {
        // Filled by position, so the order must match the fields of CountInputs; swapping the last
        // two counts would still compile.
        CountInputs in{c.pos, c.selected, c.multi, c.filter, c.filtered, c.images};
        EXPECT_EQ(selectionCountText(in), c.text);
    }
}

TEST(Clicks, CtrlWinsOverShift) {
    // The first argument is Ctrl and the second Shift.
    EXPECT_EQ(singleClickAction(true, true), ClickAction::toggle);
    EXPECT_EQ(singleClickAction(true, false), ClickAction::toggle);
    EXPECT_EQ(singleClickAction(false, true), ClickAction::range);
    EXPECT_EQ(singleClickAction(false, false), ClickAction::select);
}

TEST(ClipboardFilter, OnlyRegularLibraryFiles) {
    test::TempDir dir;
    test::writeFile(dir / "a.JPG", "x");
    test::writeFile(dir / "b.jpg", "x");
    test::writeFile(dir / ".hidden.jpg", "x");
    test::writeFile(dir / "notes.txt", "x");
    test::writeFile(dir / ".zarid-metadata.json", "{}");
    // The folder and the FIFO carry a photo extension on purpose, so that their file type alone
    // can rule them out.
    std::filesystem::create_directories(dir / "Folder.jpg");
    // This has to succeed: without the FIFO its path would be a missing file, which the filter
    // keeps, and the comparison below would fail for the wrong reason.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    const std::vector<std::filesystem::path> given = {
        dir / "Folder.jpg", dir / ".hidden.jpg", dir / "notes.txt", dir / "a.JPG", dir / "pipe.jpg",
        dir / ".zarid-metadata.json", dir / "missing.jpg", dir / "b.jpg"};
    // A file that cannot be looked at is not excluded by that; the FIFO, the
    // folder, the dot file, the text file and the reserved name are.
    const std::vector<std::filesystem::path> expected = {dir / "a.JPG", dir / "missing.jpg", dir / "b.jpg"};
    // Order matters in this comparison: the photos that remain keep their clipboard order. The
    // upper-case extension of a.JPG is accepted too.
    EXPECT_EQ(clipboardPhotos(given), expected);
}

TEST(MenuTitles, CountsFromTwo) {
    // Zero and one both give the plain title; from two on, the number replaces %lld wherever it
    // stands in the text.
    EXPECT_EQ(countedTitle("Copy", "Copy %lld Items", 1), "Copy");
    EXPECT_EQ(countedTitle("Copy", "Copy %lld Items", 0), "Copy");
    EXPECT_EQ(countedTitle("Copy", "Copy %lld Items", 3), "Copy 3 Items");
    EXPECT_EQ(countedTitle("Download from iCloud", "Download %lld Items from iCloud", 2), "Download 2 Items from iCloud");
}

TEST(SameLevel, SiblingsInsideTheSourceOnly) {
    // Answers with the same three names for whatever parent it is given, so no disk is needed. The
    // folder asked about has to be removed from the result by the function itself.
    auto list = [](const std::filesystem::path& p) {
        return std::vector<std::filesystem::path>{p / "A", p / "B", p / "C"};
    };
    const std::vector<std::filesystem::path> sources = {"/lib"};
    EXPECT_EQ(sameLevelFolders(std::filesystem::path("/lib/B"), sources, list),
              (std::vector<std::filesystem::path>{"/lib/A", "/lib/C"}));
    EXPECT_EQ(sameLevelFolders(std::filesystem::path("/lib/x/B"), sources, list),
              (std::vector<std::filesystem::path>{"/lib/x/A", "/lib/x/C"}));
    // The siblings of a source root lie outside the source, so they are not offered.
    EXPECT_TRUE(sameLevelFolders(std::filesystem::path("/lib"), sources, list).empty()); // a source root
    EXPECT_TRUE(sameLevelFolders(std::filesystem::path("/other/B"), sources, list).empty());
    EXPECT_TRUE(sameLevelFolders(std::filesystem::path("/library/B"), sources, list).empty()); // prefix is not a parent
    EXPECT_TRUE(sameLevelFolders(std::nullopt, sources, list).empty());
}

// Builds a recipe with just the fields these tests depend on; the brand matters for the text of a
// wrong-brand row.
Recipe recipe(const std::string& name, std::int64_t photos, const std::string& brand = "fujifilm") {
    Recipe r;
    r.name = name;
    r.photoCount = photos;
    r.cameraBrand = brand;
    return r;
}

TEST(RecipeMenu, Notices) {
    // The checks run in order: no recipes at all comes first, even for a PNG, then the file
    // format, then missing camera settings. No notice means that nothing stands in the way of the
    // recipe rows.
    EXPECT_EQ(recipeMenuNotice(false, std::nullopt), "No recipes yet");
    EXPECT_EQ(recipeMenuNotice(false, MatchContext{"png", false}), "No recipes yet");
    EXPECT_EQ(recipeMenuNotice(true, MatchContext{"png", false}), "Recipes only accept JPEGs");
    EXPECT_EQ(recipeMenuNotice(true, MatchContext{"jpg", false}), "No camera settings in this photo");
    EXPECT_EQ(recipeMenuNotice(true, MatchContext{"jpeg", true}), std::nullopt);
    EXPECT_EQ(recipeMenuNotice(true, std::nullopt), std::nullopt); // several targets, or cloud-only
}

TEST(RecipeMenu, RowsTable) {
    PhotoValidationFailure wrongBrand{PhotoValidationFailure::Kind::wrongBrand, "RICOH IMAGING COMPANY, LTD.", "fujifilm", {}};
    PhotoValidationFailure mismatch{PhotoValidationFailure::Kind::settingsMismatch, "", "", {}};
    // Five differing settings, more than the row's text has room for: it names the first two and
    // counts the other three as "+3 more".
    for (const char* l : {"Film Simulation", "Grain", "Color", "Clarity", "Sharpness"}) mismatch.mismatches.push_back({l, "", ""});
    PhotoValidationFailure twoMismatches = mismatch;
    // Cut down to exactly two, the number the text can name, so no "more" is added.
    twoMismatches.mismatches.resize(2);
    const MatchContext jpeg{"jpg", true};
    struct Case {
        const char* name;
        Recipe r;
        std::size_t targets;
        std::optional<MatchContext> context;
        std::optional<PhotoValidationFailure> failure;
        RecipeRow row;
    };
    // The expected row holds title, match flag, icon, enabled flag and reason. Room is judged
    // against 10 photos with the targets added: 9 + 1 fits, 9 + 2 does not, 8 + 2 does. A full
    // recipe keeps its match mark although it is disabled. A failure counts only if the context
    // says the photo has settings; with MatchContext{"jpg", false} the same mismatch is ignored
    // and the row stays enabled.
    const std::vector<Case> cases = {
        {"wrong brand", recipe("Kodachrome", 2), 1, jpeg, wrongBrand,
         {"Kodachrome (2/10)", false, "photo", false, "Photo is RICOH IMAGING COMPANY, LTD., recipe is for Fujifilm"}},
        {"match", recipe("Kodachrome", 9), 1, jpeg, std::nullopt, {"Kodachrome (9/10)", true, "checkmark.circle.fill", true, ""}},
        {"full", recipe("Kodachrome", 10), 1, jpeg, std::nullopt,
         {"Kodachrome (10/10)", true, "checkmark.circle.fill", false, "Full \xE2\x80\x94 10 of 10 photos"}},
        {"two targets overfill", recipe("Kodachrome", 9), 2, std::nullopt, std::nullopt,
         {"Kodachrome (9/10)", false, "photo", false, "Full \xE2\x80\x94 9 of 10 photos"}},
        {"two targets fit", recipe("Kodachrome", 8), 2, std::nullopt, std::nullopt, {"Kodachrome (8/10)", false, "photo", true, ""}},
        {"five mismatches", recipe("Velvia", 0), 1, jpeg, mismatch,
         {"Velvia (0/10)", false, "photo", false, "Settings differ: Film Simulation, Grain (+3 more)"}},
        {"two mismatches", recipe("Velvia", 0), 1, jpeg, twoMismatches,
         {"Velvia (0/10)", false, "photo", false, "Settings differ: Film Simulation, Grain"}},
        {"no metadata validates nothing", recipe("Velvia", 0), 1, MatchContext{"jpg", false}, mismatch,
         {"Velvia (0/10)", false, "photo", true, ""}},
        {"cloud-only single: listed plainly", recipe("Velvia", 3), 1, std::nullopt, std::nullopt, {"Velvia (3/10)", false, "photo", true, ""}},
        {"unsupported format", recipe("Velvia", 0), 1, jpeg,
         PhotoValidationFailure{PhotoValidationFailure::Kind::unsupportedFormat, "", "", {}}, {"Velvia (0/10)", false, "photo", false, "Not a JPEG"}},
        {"missing settings", recipe("Velvia", 0), 1, jpeg,
         PhotoValidationFailure{PhotoValidationFailure::Kind::missingCameraMetadata, "", "", {}},
         {"Velvia (0/10)", false, "photo", false, "No camera settings in this photo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recipeRow(c.r, c.targets, c.context, c.failure), c.row);
    }
    // The stored brand is lower case and gets its display form here. The wrong-brand text above
    // uses it for the recipe, while the photo's maker is printed as given.
    EXPECT_EQ(brandDisplayName("ricoh"), "Ricoh");
    EXPECT_EQ(brandDisplayName("leica"), "Leica");
}

TEST(FolderDialogText, PhotoCounts) {
    // Zero is put in words, one takes the singular, and large numbers get no thousands separator.
    EXPECT_EQ(deleteFolderSubtitle("Trips", 0), "Trips \xC2\xB7 no photos");
    EXPECT_EQ(deleteFolderSubtitle("Trips", 1), "Trips \xC2\xB7 1 photo");
    EXPECT_EQ(deleteFolderSubtitle("Trips", 2), "Trips \xC2\xB7 2 photos");
    EXPECT_EQ(deleteFolderSubtitle("Trips", 12345), "Trips \xC2\xB7 12345 photos");
}

TEST(FormatTime, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double s; const char* text; };
    // Seconds are cut, not rounded, so 59.9 stays at 00:59. Minutes do not roll over into hours:
    // 3725 is 62 * 60 + 5, hence 62:05. Negative, infinite and NaN times all read as 00:00.
    const std::vector<Case> cases = {{59.9, "00:59"}, {3725, "62:05"}, {nan, "00:00"}, {-0.0, "00:00"},
                                     {-1, "00:00"},   {inf, "00:00"},  {0, "00:00"},   {61, "01:01"}};
    for (const auto& c : cases) EXPECT_EQ(formatTime(c.s), c.text) << c.s;
}

} // namespace
} // namespace zarid::gallery
