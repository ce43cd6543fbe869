/*
 * Pins down the catalogue of camera bodies and the ways to reach an entry: by exact id, by brand,
 * or from the make and model texts of a photo. Matching first turns the make into a brand and then
 * looks for the model among that brand's bodies, so the tests check the brand step alone before
 * the combined one. The remaining tests cover colour names and value comparison. Counts and
 * positions are written out as numbers, so adding or moving a body means updating them here.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "bodies/CameraModel.hpp"

using namespace zarid;

namespace {
// Building a std::string from a null pointer is undefined, so null is turned into an absent value
// first. This lets the tables write nullptr for a missing make or model.
std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }
} // namespace

TEST(CameraModelTest, CatalogueShapeAndLookup) {
    const auto all = CameraModel::all();
    ASSERT_EQ(all.size(), 35u);
    std::unordered_set<std::string> ids;
    // insert() reports false for an id already in the set, so a duplicate fails with its name.
    for (const auto& body : all) EXPECT_TRUE(ids.insert(body.id).second) << body.id;

    const auto* xt30ii = CameraModel::find("fujifilm-x-t30ii");
    ASSERT_NE(xt30ii, nullptr);
    EXPECT_EQ(xt30ii->name, "X-T30 II");
    // This compares addresses, not contents: find() must point into the same storage that all()
    // exposes, which also fixes the body's position.
    EXPECT_EQ(xt30ii, &all[25]);
    EXPECT_EQ(CameraModel::find("FUJIFILM-X-T30II"), nullptr);
    EXPECT_EQ(CameraModel::find(""), nullptr);

    const auto xh1 = CameraModel::find("fujifilm-x-h1");
    ASSERT_NE(xh1, nullptr);
    EXPECT_EQ(xh1->compatLevel, 3);
    EXPECT_EQ(xh1->sensorGen, "xtrans_iii");
    EXPECT_FALSE(xh1->bodySlug);

    const auto fuji = CameraModel::models(CameraBrand::fujifilm);
    const auto ricoh = CameraModel::models(CameraBrand::ricoh);
    // The two brands add up to the whole catalogue, 28 + 7 = 35, and the first and last names
    // below pin the order within each.
    ASSERT_EQ(fuji.size(), 28u);
    ASSERT_EQ(ricoh.size(), 7u);
    EXPECT_EQ(fuji.front().name, "X100F");
    EXPECT_EQ(fuji.back().name, "X-T50");
    EXPECT_EQ(ricoh.front().name, "GR III");
    EXPECT_EQ(ricoh.back().name, "GR IV Monochrome");
}

// Case and surrounding blanks do not matter, and company words after the brand are tolerated.
// Pentax counts as Ricoh. "FUJI FILM" with a space is not recognised, and absent, empty and blank
// makes give no brand.
TEST(CameraModelTest, BrandFromMake) {
    const struct {
        std::optional<std::string> make;
        std::optional<CameraBrand> brand;
    } cases[] = {
        {opt("  FUJIFILM  "), CameraBrand::fujifilm},
        {opt("fujifilm"), CameraBrand::fujifilm},
        {opt("RICOH IMAGING COMPANY, LTD."), CameraBrand::ricoh},
        {opt("PENTAX"), CameraBrand::ricoh},
        {opt("Pentax Corporation"), CameraBrand::ricoh},
        {opt("FUJI FILM"), std::nullopt},
        {opt("Canon"), std::nullopt},
        {std::nullopt, std::nullopt},
        {opt(""), std::nullopt},
        {opt("   "), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CameraModel::brandFromMake(c.make), c.brand) << c.make.value_or("<none>");
}

// A model may repeat the brand in front, as in "RICOH GR III", but "PENTAX GR IV" finds nothing
// even though the make Pentax leads to Ricoh. "X-T30" and "X-T30 II" must stay apart, and a Ricoh
// model under a Fujifilm make is no match.
TEST(CameraModelTest, MatchByMakeAndModel) {
    const struct {
        const char* make;
        const char* model;
        const char* id; // nullptr: no match
    } cases[] = {
        {"RICOH IMAGING COMPANY, LTD.", "GR IIIx", "ricoh-gr-iiix"},
        {"RICOH IMAGING COMPANY, LTD.", "RICOH GR III", "ricoh-gr-iii"},
        {"RICOH IMAGING COMPANY, LTD.", "GR III HDF", "ricoh-gr-iii-hdf"},
        {"FUJIFILM", " x-t5 ", "fujifilm-x-t5"},
        {"FUJIFILM", "X-T30 II", "fujifilm-x-t30ii"},
        {"FUJIFILM", "X-T30", "fujifilm-x-t30"},
        {"FUJIFILM", "FUJIFILM X100VI", "fujifilm-x100vi"},
        {"FUJIFILM", nullptr, nullptr},
        {"FUJIFILM", "  ", nullptr},
        {"FUJIFILM", "GR IV", nullptr},
        {"PENTAX", "RICOH GR IV", "ricoh-gr-iv"},
        {"PENTAX", "PENTAX GR IV", nullptr},
        {"Canon", "X-T5", nullptr},
        {nullptr, "X-T5", nullptr},
    };
    for (const auto& c : cases) {
        const auto* body = CameraModel::match(opt(c.make), opt(c.model));
        if (c.id) {
            // Rows that expect an id must have a make, since it is streamed here without the null
            // check used in the other branch.
            ASSERT_NE(body, nullptr) << c.make << " / " << (c.model ? c.model : "<none>");
            EXPECT_EQ(body->id, c.id);
        } else {
            EXPECT_EQ(body, nullptr) << (c.make ? c.make : "<none>") << " / " << (c.model ? c.model : "<none>");
        }
    }
}

TEST(CameraModelTest, ColoursAndSwatches) {
    using V = std::vector<std::string>;
    EXPECT_EQ(CameraModel::find("fujifilm-x-t30iii")->colorOptions(), (V{"black", "silver", "charcoal-silver"}));
    EXPECT_EQ(CameraModel::find("fujifilm-x-h2s")->colorOptions(), (V{"black"}));
    EXPECT_EQ(CameraModel::find("fujifilm-x-e1")->colorOptions(), V{});
    // Works on a copy, so the catalogue entry stays unchanged. A slug without listed colours falls
    // back to black, whereas the X-E1 above has no colours at all.
    CameraModel unlisted = *CameraModel::find("fujifilm-x-t5");
    unlisted.bodySlug = "fujifilm-unlisted";
    EXPECT_EQ(unlisted.colorOptions(), (V{"black"}));

    EXPECT_EQ(CameraModel::colorDisplayName("charcoal-silver"), "Charcoal Silver");
    EXPECT_EQ(CameraModel::colorDisplayName("graphite"), "Graphite");
    EXPECT_EQ(CameraModel::colorDisplayName("dark GREEN"), "Dark Green");
    // Hyphens are not split in general: "charcoal-silver" becomes two words, but here only the
    // first letter changes.
    EXPECT_EQ(CameraModel::colorDisplayName("dusty-rose"), "Dusty-rose");
    EXPECT_EQ(CameraModel::swatchHex("silver"), (std::pair<std::string, std::string>{"F5F5F5", "A8A8A8"}));
    EXPECT_FALSE(CameraModel::swatchHex("graphite"));
}

TEST(CameraModelTest, EqualityAndHashTakeEveryField) {
    const CameraModel a = *CameraModel::find("fujifilm-x-s10");
    CameraModel b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CameraModel>{}(a), std::hash<CameraModel>{}(b));
    b.bodySlug.reset();
    EXPECT_NE(a, b);
    // Restoring the copy makes the next inequality depend on the compatibility level alone.
    b = a;
    b.compatLevel = 5;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.canTake(4));
    EXPECT_FALSE(a.canTake(5));
}
