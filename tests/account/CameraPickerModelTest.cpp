// The camera picker's state and the account sheet's camera list without QML:
// the saved order, when Save has anything to save, a failed save, the
// displayed bodies and the list a removal writes. The backend never answers
// here; the backend tests cover real writes and quick removals.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AccountTestSupport.hpp"
#include "account/AccountSettingsModel.hpp"
#include "account/CameraPickerModel.hpp"
#include "backend/services/ProfileService.hpp"

using namespace zarid;
using namespace zarid::test;

namespace {

// Ids the catalogue knows, as the expectations below show. "canon-eos-r5" and "old-body" serve as
// ids it lacks, so swapping one kind for the other changes what a row tests.
const std::string X100V = "fujifilm-x100v";
const std::string XE4 = "fujifilm-x-e4";
const std::string XH2 = "fujifilm-x-h2";
const std::string GR3 = "ricoh-gr-iii";

// Keeps order and duplicates, which the ordering rows depend on. Stored lists are std::string
// vectors, while the model takes and returns its picks as a QStringList.
QStringList q(const std::vector<std::string>& ids) {
    QStringList out;
    for (const auto& id : ids) out << QString::fromStdString(id);
    return out;
}

} // namespace

// Stored ids that are still picked come first in stored order, and new picks follow in catalogue
// order whatever order they were clicked in. Stored {XH2, X100V} with picks {X100V, XH2, XE4}
// gives {XH2, X100V, XE4}. An id the catalogue lacks survives only if it was already stored, and a
// stored duplicate is written once.
TEST(CameraPickerRules, SavedOrderKeepsStoredPlacesThenCatalogueOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::vector<std::string> selected;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"stored B, A plus C", {XH2, X100V}, {X100V, XH2, XE4}, {XH2, X100V, XE4}},
        {"B removed", {XH2, X100V}, {X100V, XE4}, {X100V, XE4}},
        {"two new in either order", {}, {GR3, X100V}, {X100V, GR3}},
        {"two new, other order", {}, {X100V, GR3}, {X100V, GR3}},
        {"an id neither stored nor known", {}, {"canon-eos-r5", X100V}, {X100V}},
        {"a stored id the catalogue lacks stays while picked", {"old-body", X100V}, {"old-body", X100V}, {"old-body", X100V}},
        {"a stored id twice", {X100V, X100V}, {X100V}, {X100V}},
        {"everything removed", {XH2, X100V}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraPickerModel::orderedCameras(c.stored, q(c.selected)), c.expected) << c.what;
}

// The initial selection and colours are the baseline that picks are compared with. Ids compare as
// a set, so {XH2, X100V} equals {X100V, XH2}, while a colour alone is enough to differ: silver to
// black counts.
TEST(CameraPickerRules, HasChanges) {
    OfflineAuth offline;
    CameraPickerModel m;
    m.setInitialSelection(q({X100V, XH2}));
    m.setInitialColors({{QString::fromStdString(X100V), "silver"}});
    EXPECT_FALSE(m.hasChanges());
    EXPECT_FALSE(m.canSave());

    struct Case {
        const char* what;
        QStringList selected;
        QVariantMap colors;
        bool changed;
    };
    const QString x100v = QString::fromStdString(X100V);
    const Case cases[] = {
        {"same set in another order", q({XH2, X100V}), {{x100v, "silver"}}, false},
        {"a camera picked and dropped again", q({X100V, XH2}), {{x100v, "silver"}}, false},
        {"only a colour changed", q({X100V, XH2}), {{x100v, "black"}}, true},
        {"a camera added", q({X100V, XH2, XE4}), {{x100v, "silver"}}, true},
        {"a camera removed", q({X100V}), {{x100v, "silver"}}, true},
    };
    // One model runs through all rows, so setPicks has to replace both the selection and the
    // colours. If it merged them, XE4 from the fourth row would still be picked in the fifth.
    for (const auto& c : cases) {
        m.setPicks(c.selected, c.colors);
        EXPECT_EQ(m.hasChanges(), c.changed) << c.what;
        EXPECT_EQ(m.canSave(), c.changed) << c.what;
    }
}

// No initial selection is set, so the single pick is already a change. After the failure canSave
// must still be true, which means a failed save may not turn the picks into the new baseline.
TEST(CameraPickerRules, AFailedSaveShowsItsErrorAndAllowsAnotherTry) {
    ensureGuiApplication();
    OfflineAuth offline;
    ProfileService profiles(*offline.client, false);
    CameraPickerModel m;
    m.setProfileService(&profiles);
    m.setPicks(q({X100V}), {});
    // The spy has to be connected before saveCameras starts, or an early signal would go uncounted
    // and the zero below would prove nothing.
    QSignalSpy saved(&m, &CameraPickerModel::saved);
    auto f = m.saveCameras();
    // The wait's result is ignored; a save that hangs past 5 seconds shows up in the isSaving
    // check below.
    QmlHarness::waitFor([&] { return f.isFinished(); }, 5000);
    EXPECT_FALSE(m.saveError().isEmpty());
    EXPECT_FALSE(m.isSaving());
    EXPECT_TRUE(m.canSave());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(m.selected(), q({X100V})); // the choices stay
}

TEST(AccountSheetCameras, DisplayedBodiesAndTheListARemovalWrites) {
    ensureGuiApplication();
    OfflineAuth offline;
    ProfileService profiles(*offline.client, false);
    AccountSettingsModel model;
    model.setProfileService(&profiles);
    EXPECT_TRUE(model.profileCameras().isEmpty()); // no profile

    Profile p;
    // The parse result is dereferenced unchecked, so this literal must stay a well-formed UUID.
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    // The unknown id sits between known ones on purpose: leaving it out moves X100V from stored
    // index 2 to shown index 1.
    p.cameras = {XH2, "old-body", X100V, XE4};
    p.cameraColors = {{XH2, "silver"}, {X100V, "black"}, {"old-body", "red"}};
    profiles.setCurrentProfileForTest(p);
    const QVariantList shown = model.profileCameras();
    // This must be an ASSERT, since the lookups below index up to 2 and would run past a shorter
    // list.
    ASSERT_EQ(shown.size(), 3); // the unknown id is not shown
    auto at = [&](int i, const char* key) { return shown[i].toMap()[key].toString().toStdString(); };
    EXPECT_EQ(at(0, "id"), XH2);
    EXPECT_EQ(at(0, "bodyColor"), "silver");
    EXPECT_EQ(at(1, "id"), X100V);
    EXPECT_EQ(at(2, "id"), XE4);
    EXPECT_EQ(at(2, "bodyColor"), "black"); // none stored

    using L = AccountSettingsModel::CameraLists;
    // Removal works on the stored lists, not on the shown pills. Taking out X100V drops its id and
    // its "black" entry but keeps "old-body" with its "red", so a body the catalogue lacks is not
    // lost by removing another.
    const L stored{p.cameras, p.cameraColors};
    EXPECT_EQ(AccountSettingsModel::camerasWithout(stored, X100V),
              (L{{XH2, "old-body", XE4}, {{XH2, "silver"}, {"old-body", "red"}}}));
    EXPECT_EQ(AccountSettingsModel::camerasWithout(stored, GR3), stored);
    // Each copy of a duplicated id goes, so {X100V, XH2, X100V} leaves {XH2}.
    EXPECT_EQ(AccountSettingsModel::camerasWithout(L{{X100V, XH2, X100V}, {}}, X100V), (L{{XH2}, {}}));
}

TEST(AccountSheetCameras, AFailedRemovalBecomesTheSaveError) {
    ensureGuiApplication();
    OfflineAuth offline;
    ProfileService profiles(*offline.client, false);
    AccountSettingsModel model;
    model.setProfileService(&profiles);
    // The condition never holds, so this is a plain 50 ms pause before the profile is set.
    QmlHarness::waitFor([] { return false; }, 50);
    Profile p;
    p.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    p.cameras = {XH2, X100V};
    profiles.setCurrentProfileForTest(p);
    auto first = model.removeCamera(QString::fromStdString(XH2));
    // The second removal starts without waiting for the first, so the two may overlap.
    auto second = model.removeCamera(QString::fromStdString(X100V));
    // Both must have ended before the pills are counted; with a write still pending, two pills
    // would not show that a failure keeps them.
    QmlHarness::waitFor([&] { return first.isFinished() && second.isFinished(); }, 5000);
    EXPECT_FALSE(model.saveError().isEmpty());
    EXPECT_EQ(model.profileCameras().size(), 2); // not optimistic: both pills stay
}
