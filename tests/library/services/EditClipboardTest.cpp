/*
 * Checks copying the light and effect settings of one photo's pending edit and pasting them onto
 * others through a RatingStore. Copy looks the edit up in the store by file and keeps its levels
 * and effects as the clipboard's payload; paste puts that payload into the store's edit for each
 * photo it accepts, and takes the photo's size from a callback when it has to build a new crop.
 * The fixture loads the store over a temporary folder, drives its delayed saves by hand and counts
 * change reports. That lets the tests tell one write from several and an immediate save from a
 * postponed one.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "library/SidecarFile.hpp"
#include "library/services/EditClipboard.hpp"
#include "library/services/ManualScheduler.hpp"
#include "library/services/RatingStore.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using test::ManualScheduler;

// The two centres differ, so a paste that dropped, swapped or rebuilt the spot would fail the heal
// comparison.
HealSpot spot() {
    HealSpot s;
    s.center = {100, 100};
    s.sourceCenter = {200, 200};
    s.radius = 20;
    s.opacity = 1;
    return s;
}

class EditClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        store.load(dir.path());
        // The callback is installed after the load, so changes counts nothing that loading might
        // report.
        store.setOnChange([this] { ++changes; });
    }
    // A portrait size, unlike the 6000 by 4000 crop of the already edited photo, so a crop wrongly
    // rebuilt for that photo would show.
    std::optional<Size> sizeOf(const fs::path&) { return Size{4000, 6000}; }
    EditClipboard::PasteResult paste(const std::vector<fs::path>& files) {
        return clipboard.paste(files, store, [this](const fs::path& f) { return sizeOf(f); });
    }

    // Declared before store because members are initialised in declaration order and store takes
    // the clock.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    test::TempDir dir;
    RatingStore store{clock};
    EditClipboard clipboard;
    int changes = 0;
};

TEST_F(EditClipboardTest, CopyTakesOnlyEditsWithLightOrEffects) {
    PendingEdit cropOnly;
    cropOnly.crop = CropState::forPhoto(600, 400);
    // The quarter turn makes this a real edit, yet it is geometry, which copy does not take.
    cropOnly.crop.rotation90 = 1;
    PendingEdit featherOnly = cropOnly;
    // A changed feather without a vignette amount does not count as an effect: copying feather.jpg
    // below leaves the payload unset.
    featherOnly.effects.vignetteFeather = 80;
    PendingEdit grain = cropOnly;
    grain.effects.grainAmount = 0.002;
    grain.effects.grainSize = 33;
    // The edit holds a changed level as well as effects, so both halves of the payload have
    // something to lose.
    grain.levels.manualCurve[2] = {0.5, 0.6};
    store.setPendingEdit(cropOnly, "crop.jpg", false);
    store.setPendingEdit(featherOnly, "feather.jpg", false);
    store.setPendingEdit(grain, "grain.jpg", false);

    QSignalSpy spy(&clipboard, &EditClipboard::payloadChanged);
    // This photo has no pending edit in the store; copying it must neither fail nor notify.
    clipboard.copy(dir / "none.jpg", store);
    clipboard.copy(dir / "crop.jpg", store);
    clipboard.copy(dir / "feather.jpg", store);
    EXPECT_FALSE(clipboard.payload());
    EXPECT_EQ(spy.count(), 0);
    clipboard.copy(dir / "grain.jpg", store);
    ASSERT_TRUE(clipboard.payload());
    EXPECT_EQ(clipboard.payload()->effects, grain.effects); // all eleven values
    EXPECT_EQ(clipboard.payload()->levels, grain.levels);
    EXPECT_EQ(spy.count(), 1);
    // A crop-only copy leaves the payload; an equal payload notifies nothing.
    clipboard.copy(dir / "crop.jpg", store);
    // Equal by value though built separately, so the clipboard has to compare contents before it
    // emits payloadChanged.
    clipboard.setPayload(EditPayload{grain.levels, grain.effects});
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(EditClipboardTest, PasteWithoutPayloadOrFilesDoesNothing) {
    // First a file without a payload, then a payload without files: each half alone must give the
    // zero result.
    EXPECT_EQ(paste({dir / "a.jpg"}), (EditClipboard::PasteResult{}));
    clipboard.setPayload(EditPayload{});
    EXPECT_EQ(paste({}), (EditClipboard::PasteResult{}));
    EXPECT_TRUE(store.pendingEdits().empty());
    // The store must not even be asked to save, so there is neither a write nor a change report.
    EXPECT_EQ(store.writeCount(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(EditClipboardTest, PasteKeepsCropAndSpotsAndBuildsFullFrameForNewEdits) {
    PendingEdit existing;
    existing.crop = CropState::forPhoto(6000, 4000);
    existing.crop.cropPixels = Rect{{10, 20}, {300, 200}};
    existing.heal.spots.push_back(spot());
    // An old time, so that the later comparison with before proves the paste renewed it.
    existing.lastModified = Date{1};
    store.setPendingEdit(existing, "edited.jpg", false);

    EditPayload payload;
    payload.levels.exposure = 1.25;
    payload.effects.fadeAmount = 30;
    clipboard.setPayload(payload);
    const Date before = Date::now();
    const auto result = paste({dir / "edited.jpg", dir / "fresh.JPG"});
    // Two pasted and none skipped; the upper-case extension of fresh.JPG is accepted like the
    // lower-case one.
    EXPECT_EQ(result, (EditClipboard::PasteResult{2, 0}));

    const auto& edited = store.pendingEdits().at("edited.jpg");
    EXPECT_EQ(edited.crop, existing.crop);
    EXPECT_EQ(edited.heal, existing.heal);
    EXPECT_EQ(edited.levels, payload.levels);
    EXPECT_EQ(edited.effects, payload.effects);
    EXPECT_GE(edited.lastModified, before);

    // The edit is stored under the file name exactly as it is spelled on disk, capitals included.
    const auto& fresh = store.pendingEdits().at("fresh.JPG");
    EXPECT_EQ(fresh.crop, CropState::forPhoto(4000, 6000));
    // With no earlier edit, the crop is the whole frame from the callback's size: origin 0,0 and
    // 4000 by 6000.
    EXPECT_EQ(fresh.crop.cropPixels, (Rect{{0, 0}, {4000, 6000}}));
    EXPECT_FALSE(fresh.crop.hasGeometryChanges());
    EXPECT_TRUE(fresh.heal.spots.empty());
    EXPECT_EQ(fresh.levels, payload.levels);
    // Each photo's edit is one of its own: an apply tells them apart by time.
    EXPECT_NE(fresh.lastModified, edited.lastModified);
    // The clock was not advanced, so the paste itself must have written the sidecar, and the time
    // must survive encoding and decoding exactly.
    EXPECT_EQ(SidecarFile::read(dir.path()).metadata.pendingEdits.at("fresh.JPG").lastModified, fresh.lastModified);
}

TEST_F(EditClipboardTest, PasteOntoThreePhotosWritesOnceAndReportsOnce) {
    EditPayload payload;
    payload.effects.grainAmount = 40;
    clipboard.setPayload(payload);
    const auto result = paste({dir / "a.jpg", dir / "b.jpg", dir / "c.jpeg"});
    EXPECT_EQ(result.pasted, 3);
    EXPECT_EQ(store.writeCount(), 1u);
    EXPECT_EQ(changes, 1);
    // The single write happened during the paste, and no delayed save is left waiting on the
    // clock.
    EXPECT_EQ(clock->pending(), 0u);
    const auto m = decodeDirectoryMetadata(test::readFile(dir / ".zarid-metadata.json"));
    EXPECT_EQ(m.pendingEdits.size(), 3u);
    // Two seconds would let a leftover delayed save run; the count staying at one shows there was
    // none.
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(store.writeCount(), 1u);
    EXPECT_TRUE(clipboard.payload()); // the payload stays for further pastes
}

TEST_F(EditClipboardTest, PasteSkipsPhotosThatCannotBeEdited) {
    clipboard.setPayload(EditPayload{});
    // The callback gives a size for the HEIC, PNG, MOV and RAF files, so those four are skipped
    // for their type, while d.jpg is skipped because its size is missing. That makes 0 pasted and
    // 5 skipped.
    const auto result = clipboard.paste({dir / "a.heic", dir / "b.png", dir / "c.mov", dir / "d.jpg", dir / "e.raf"},
                                        store, [](const fs::path& f) -> std::optional<Size> {
                                            if (f.filename() == "d.jpg") return std::nullopt; // unreadable JPEG
                                            return Size{10, 10};
                                        });
    EXPECT_EQ(result, (EditClipboard::PasteResult{0, 5}));
    EXPECT_TRUE(store.pendingEdits().empty());

    // A real JPEG on disk gives its size through the default reader; a file
    // that is not a JPEG at all is skipped.
    test::writeFile(dir / "broken.jpg", "not a jpeg");
    const auto second = clipboard.paste({dir / "broken.jpg"}, store);
    EXPECT_EQ(second, (EditClipboard::PasteResult{0, 1}));
}

} // namespace
} // namespace zarid
