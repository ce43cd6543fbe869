// The Info panel in the inspector over a real camera file: the file name,
// the sections read on a worker, and the flag and star buttons writing
// through the rating store and following changes made elsewhere.
#include "InspectorFixture.hpp"
#include "support/TestSupport.hpp"
#include "library/services/RatingStore.hpp"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

const char* kPhoto = "X-E2S-FS-Velvia.JPG";

QUrl photoUrl() {
    return QUrl::fromLocalFile(QString::fromStdString((samplesDir() / "fujifilm" / kPhoto).string()));
}

// The camera file in a folder of the test's own, whose sidecar the store holds.
QUrl photoIn(const TempDir& folder) {
    std::filesystem::copy_file(samplesDir() / "fujifilm" / kPhoto, folder.path() / kPhoto);
    return QUrl::fromLocalFile(QString::fromStdString((folder.path() / kPhoto).string()));
}

QString accessible(QQuickItem* i, QAccessible::Text what) {
    QAccessibleInterface* a = i ? QAccessible::queryAccessibleInterface(i) : nullptr;
    return a ? a->text(what) : QStringLiteral("<none>");
}

} // namespace

TEST(InfoPanel, ShowsTheFileAndItsSectionsAndRatesThroughTheStore) {
    ZARID_REQUIRE_SAMPLE(samplesDir() / "fujifilm" / kPhoto);
    TempDir folder;
    RatingStore store;
    store.load(folder.path());
    InspectorFixture f("info", 1400,
                       {{QStringLiteral("photoUrl"), photoIn(folder)},
                        {QStringLiteral("ratingStore"), QVariant::fromValue<QObject*>(&store)}});
    ASSERT_TRUE(f.inspector);
    EXPECT_EQ(f.item(QStringLiteral("fileName"))->property("text").toString(), QString::fromLatin1(kPhoto));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.item(QStringLiteral("section_Film Simulation")) != nullptr; }, 5000));
    EXPECT_FALSE(f.item(QStringLiteral("metadataLoading"))->isVisible());
    for (const char* section : {"section_Camera & Lens", "section_Exposure", "section_Image"})
        EXPECT_TRUE(f.item(QString::fromLatin1(section))) << section;
    EXPECT_FALSE(f.item(QStringLiteral("section_Image Control")));
    QQuickItem* film = f.item(QStringLiteral("section_Film Simulation"), QStringLiteral("value_Film"));
    ASSERT_TRUE(film);
    EXPECT_FALSE(film->property("text").toString().trimmed().isEmpty());
    EXPECT_LE(film->width(), 118);

    // No entry: unflag is the active one, every star grey and not selected.
    const QString name = QString::fromLatin1(kPhoto);
    EXPECT_TRUE(f.item(QStringLiteral("unflagButton"))->property("isActive").toBool());
    EXPECT_EQ(accessible(f.item(QStringLiteral("star3")), QAccessible::Name), QStringLiteral("Rate 3 stars"));
    EXPECT_EQ(accessible(f.item(QStringLiteral("star1")), QAccessible::Name), QStringLiteral("Rate 1 star"));
    EXPECT_EQ(accessible(f.item(QStringLiteral("star3")), QAccessible::Description), QStringLiteral("Not selected"));

    struct Step {
        const char* button;
        const char* flag;
        int rating;
    };
    const Step steps[] = {
        {"star3", "", 3},         // a star sets the rating
        {"star3", "", 0},         // the current star clears it
        {"star5", "", 5},         //
        {"pickButton", "pick", 5},     // a flag keeps the rating
        {"pickButton", "", 5},         // the active flag again removes it
        {"rejectButton", "reject", 5}, //
        {"pickButton", "pick", 5},     // the other flag replaces it
        {"unflagButton", "", 5},       // unflag always leaves none
        {"unflagButton", "", 5},
    };
    for (const Step& s : steps) {
        f.click(QString::fromLatin1(s.button));
        EXPECT_EQ(store.flagOf(name), QString::fromLatin1(s.flag)) << s.button;
        EXPECT_EQ(store.ratingOf(name), s.rating) << s.button;
        EXPECT_EQ(f.item(QStringLiteral("pickButton"))->property("isActive").toBool(), QLatin1String(s.flag) == "pick");
        EXPECT_EQ(f.item(QStringLiteral("unflagButton"))->property("isActive").toBool(), *s.flag == 0);
    }
    EXPECT_EQ(accessible(f.item(QStringLiteral("star5")), QAccessible::Description), QStringLiteral("Selected"));

    // A change made through the store elsewhere shows at once.
    store.toggleFlag(QStringLiteral("reject"), name);
    store.setRating(2, name);
    EXPECT_TRUE(f.item(QStringLiteral("rejectButton"))->property("isActive").toBool());
    EXPECT_EQ(accessible(f.item(QStringLiteral("star2")), QAccessible::Description), QStringLiteral("Selected"));
    EXPECT_EQ(accessible(f.item(QStringLiteral("star5")), QAccessible::Description), QStringLiteral("Not selected"));
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}

// A photo of another folder (the store holds the open folder, which has a
// photo of the same name): the flag and stars are shown but change nothing.
TEST(InfoPanel, ThePhotoOfAnotherFolderIsNotRatedThroughTheStore) {
    ZARID_REQUIRE_SAMPLE(samplesDir() / "fujifilm" / kPhoto);
    TempDir open;
    TempDir elsewhere;
    RatingStore store;
    store.load(open.path());
    InspectorFixture f("info", 1400,
                       {{QStringLiteral("photoUrl"), photoIn(elsewhere)},
                        {QStringLiteral("ratingStore"), QVariant::fromValue<QObject*>(&store)}});
    ASSERT_TRUE(f.inspector);
    EXPECT_FALSE(f.item(QStringLiteral("ratingSection"))->isEnabled());
    for (const char* button : {"star5", "pickButton", "rejectButton"}) f.click(QString::fromLatin1(button));
    EXPECT_TRUE(store.ratings().empty());
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(open.path() / ".zarid-metadata.json"));
}

TEST(InfoPanel, WithoutARatingStoreTheSectionsFollowTheName) {
    InspectorFixture f("info", 1400, {{QStringLiteral("photoUrl"), photoUrl()}});
    ASSERT_TRUE(f.inspector);
    EXPECT_FALSE(f.item(QStringLiteral("ratingSection"))->isVisible());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return f.item(QStringLiteral("section_Image")) != nullptr; }, 5000));
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.warnings();
}
