/*
 * Checks how star ratings, flags and pending edits for the photos of one folder reach that
 * folder's JSON sidecar and come back from it. Most tests drive the store with a scheduler they
 * advance by hand, so the save delay passes only when a test says so, and then decode the file on
 * disk. A load comes first because it picks the folder that later changes belong to. From there a
 * change is written by the delayed save, a flush, an immediate edit, a folder switch or
 * termination. Other tests let a second writer change the sidecar between load and save, and the
 * last ones run the real event loop.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include "core/FileOps.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "library/services/TerminationFlush.hpp"
#include "library/services/ManualScheduler.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ManualScheduler;
using test::TempDir;

// A finite edit with a fixed date, so two calls encode to the same bytes and tests can compare
// whole files.
PendingEdit ratedEdit() {
    PendingEdit e;
    e.crop = CropState::forPhoto(600, 400);
    e.levels.exposure = 0.3;
    e.lastModified = Date{700000000};
    return e;
}

// Has to match the name the store itself uses, otherwise the checks that no file exists would pass
// without proving anything.
fs::path sidecar(const fs::path& folder) { return folder / ".zarid-metadata.json"; }

// Reads the file again on each call, so an expectation on the result tests what was written and
// not what the store holds in memory.
DirectoryMetadata onDisk(const fs::path& folder) { return decodeDirectoryMetadata(test::readFile(sidecar(folder))); }

// Members are built in declaration order and destroyed in reverse. The clock therefore exists
// before the store that is constructed from it, and the store is gone before the temporary folder
// is.
class RatingStoreTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    TempDir dir;
    RatingStore store{clock};
};

TEST_F(RatingStoreTest, TwoChangesHalfASecondApartGiveOneWriteASecondAfterTheLast) {
    store.load(dir.path());
    store.setRating(3, "a.jpg");
    clock->advance(milliseconds(500));
    store.setRating(4, "b.jpg");
    // The second change restarts the delay. This is 1499 ms after the first change but only 999 ms
    // after the second, so a delay still counted from the first change would have written at 1000
    // ms.
    clock->advance(milliseconds(999)); // t = 1.499 s
    EXPECT_EQ(store.writeCount(), 0u);
    EXPECT_FALSE(fs::exists(sidecar(dir.path())));
    clock->advance(milliseconds(1)); // t = 1.5 s
    EXPECT_EQ(store.writeCount(), 1u);
    const auto m = onDisk(dir.path());
    EXPECT_EQ(m.version, 2);
    EXPECT_EQ(m.images.at("a.jpg").rating, 3);
    EXPECT_EQ(m.images.at("b.jpg").rating, 4);
    // The item that has run must not run again, however much time passes.
    clock->advance(milliseconds(5000));
    EXPECT_EQ(store.writeCount(), 1u);
    EXPECT_TRUE(store.hasSaveWorkItem()); // a run item stays until replaced or cleared
}

TEST_F(RatingStoreTest, LoadingAnotherFolderFlushesThePreviousOne) {
    TempDir other;
    // A sidecar with no version field loads as well.
    test::writeFile(sidecar(other.path()), R"({"images":{"z.jpg":{"rating":5}}})");
    store.load(dir.path());
    store.toggleFlag(ImageFlag::pick, "a.jpg");
    store.load(other.path());
    // The pick was still waiting for its delay, so only the load of the other folder can have
    // written it, and it had to do so before replacing the entries in memory.
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").flag, ImageFlag::pick);
    EXPECT_FALSE(store.hasSaveWorkItem());
    EXPECT_EQ(store.ratings().size(), 1u);
    EXPECT_EQ(store.ratings().at("z.jpg").rating, 5);
    EXPECT_EQ(store.currentDirectory(), other.path());
    clock->advance(milliseconds(2000));
    EXPECT_EQ(store.writeCount(), 1u); // the cancelled debounce never ran
}

TEST_F(RatingStoreTest, SavesOnlyChangedContent) {
    store.load(dir.path());
    store.setRating(3, "a.jpg");
    store.flush();
    // The content still matches what was last saved, so this flush leaves the write count at 1.
    store.flush();
    EXPECT_EQ(store.writeCount(), 1u);
    // Comparing lengths alone would miss this change, so the store has to tell the contents apart.
    store.setRating(4, "a.jpg"); // same length, different bytes
    store.flush();
    EXPECT_EQ(store.writeCount(), 2u);
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").rating, 4);
    // Reloading the same bytes and saving again writes nothing.
    store.load(dir.path());
    store.flush();
    EXPECT_EQ(store.writeCount(), 2u);
}

// Each edit's encoded text is kept between saves: after every kind of
// change the file must still be the fresh encoding of everything stored.
TEST_F(RatingStoreTest, EveryChangeReachesTheFileAfterEarlierSaves) {
    const auto edit = [](double exposure) {
        PendingEdit e = ratedEdit();
        e.levels.exposure = exposure;
        return e;
    };
    // Encodes the store's visible state from scratch, so text kept from an earlier save can't hide
    // in the expected value. Empty ratings are pruned first because the store leaves them out of
    // the file too.
    const auto fresh = [this] {
        DirectoryMetadata m;
        m.version = DirectoryMetadata::kCurrentVersion;
        m.images = pruneEmptyRatings(store.ratings());
        m.pendingEdits = store.pendingEdits();
        m.batchInProgress = store.batchInProgress();
        return encodeDirectoryMetadata(m);
    };
    struct Step {
        const char* label;
        std::function<void()> change;
    };
    // The steps build on each other and their order matters. Starting with edits on a, b and c,
    // the third step leaves b and c, the fifth leaves only c, and the sixth puts a back with a new
    // value for c. An edit is thus replaced, removed and added again after its text was already
    // saved once.
    const std::vector<Step> steps = {
        {"set one edit", [&] { store.setPendingEdit(edit(0.7), "a.jpg", false); }},
        {"set it again", [&] { store.setPendingEdit(edit(0.8), "a.jpg", true); }},
        {"remove it", [&] { store.setPendingEdit(std::nullopt, "a.jpg", false); }},
        {"an arriving photo", [&] { store.setEntries("b.jpg", ImageRating{ImageFlag::pick, 2}, edit(-1)); }},
        {"an arriving photo without an edit", [&] { store.setEntries("b.jpg", std::nullopt, std::nullopt); }},
        {"every edit at once", [&] { store.setPendingEdits({{"a.jpg", edit(1)}, {"c.jpg", edit(2)}}); }},
        {"a rating", [&] { store.setRating(3, "c.jpg"); }},
        {"the same folder read again", [&] { store.load(dir.path()); }},
        {"after the reload", [&] { store.setPendingEdit(edit(3), "c.jpg", false); }},
    };
    store.load(dir.path());
    store.setPendingEdits({{"a.jpg", edit(0.5)}, {"b.jpg", edit(0.6)}, {"c.jpg", edit(0.9)}});
    store.flush();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        store.flush();
        // Compares bytes, not decoded values, so stale text for a single edit shows up as a
        // difference.
        EXPECT_EQ(test::readFile(sidecar(dir.path())), fresh());
    }
}

TEST_F(RatingStoreTest, FlagRatingAndClearRules) {
    store.load(dir.path());
    store.setRating(3, "three.jpg");
    store.toggleFlag(ImageFlag::pick, "three.jpg");
    store.toggleFlag(ImageFlag::pick, "three.jpg");
    // Toggling the same flag twice ends with no flag and leaves the three stars alone.
    EXPECT_EQ(store.ratings().at("three.jpg"), (ImageRating{std::nullopt, 3}));

    store.toggleFlag(ImageFlag::pick, "p.jpg");
    store.toggleFlag(ImageFlag::reject, "p.jpg");
    // A photo holds one flag at a time, so toggling reject on a picked photo replaces the pick.
    EXPECT_EQ(store.ratings().at("p.jpg"), (ImageRating{ImageFlag::reject, 0}));

    // Ratings are clamped to 0 to 5: 7 becomes 5 and -2 becomes 0.
    store.setRating(7, "hi.jpg");
    store.setRating(-2, "lo.jpg");
    EXPECT_EQ(store.ratings().at("hi.jpg").rating, 5);
    EXPECT_EQ(store.ratings().at("lo.jpg").rating, 0);

    store.clearFlag("new.jpg");
    // Clearing a flag on an unknown name still leaves an empty entry in memory, which the save
    // then drops.
    EXPECT_EQ(store.ratings().at("new.jpg"), (ImageRating{}));
    store.flush();
    const auto m = onDisk(dir.path());
    EXPECT_FALSE(m.images.count("new.jpg"));
    EXPECT_FALSE(m.images.count("lo.jpg"));
    // Five names are in memory, but lo.jpg and new.jpg have neither flag nor stars, so three.jpg,
    // p.jpg and hi.jpg are what gets written.
    EXPECT_EQ(m.images.size(), 3u);
}

// The rating section's buttons, by file name as QML calls them.
TEST_F(RatingStoreTest, FlagAndStarButtonsByFileName) {
    store.load(dir.path());
    const QString none = QStringLiteral("none.jpg");
    // A photo without an entry reads as an empty flag text and 0 stars.
    EXPECT_EQ(store.flagOf(none), QString());
    EXPECT_EQ(store.ratingOf(none), 0);
    store.setRating(3, none); // star 3 on a photo without an entry
    EXPECT_EQ(store.ratings().at("none.jpg"), (ImageRating{std::nullopt, 3}));

    const QString p = QStringLiteral("p.jpg");
    // One button press with the flag and stars expected after it. Each step starts from the state
    // the previous one left, and the first starts from a pick with 4 stars.
    struct Step {
        const char* action; // "pick", "reject", "unflag" or a star "1".."5"
        std::optional<ImageFlag> flag;
        int rating;
    };
    store.setRating(4, p);
    store.toggleFlag(QStringLiteral("pick"), p);
    const Step steps[] = {
        {"pick", std::nullopt, 4},          // the active pick button removes the flag
        {"reject", ImageFlag::reject, 4},   // reject replaces nothing, keeps the stars
        {"pick", ImageFlag::pick, 4},       // the other flag replaces it
        {"unflag", std::nullopt, 4},        // unflag always leaves no flag
        {"unflag", std::nullopt, 4},
        {"4", std::nullopt, 0},             // the current star clears the rating
        {"5", std::nullopt, 5},
        {"reject", ImageFlag::reject, 5},
        {"reject", std::nullopt, 5},
    };
    // Created after the setup changes, so it counts only signals caused by the steps.
    QSignalSpy changed(&store, &RatingStore::ratingsChanged);
    for (const Step& s : steps) {
        const QString a = QString::fromLatin1(s.action);
        if (a == QLatin1String("unflag")) {
            store.clearFlag(p);
        } else if (a.size() == 1) {
            const int n = a.toInt();
            // Pressing the current star means clearing, and the caller works that out, because
            // setRating just stores the number it is given. With 4 stars, "4" sends 0; the next
            // press, "5", differs from 0 and sends 5.
            store.setRating(store.ratingOf(p) == n ? 0 : n, p);
        } else {
            store.toggleFlag(a, p);
        }
        EXPECT_EQ(store.ratings().at("p.jpg"), (ImageRating{s.flag, s.rating})) << s.action;
        EXPECT_EQ(store.flagOf(p), s.flag ? QString::fromLatin1(imageFlagText(*s.flag)) : QString());
    }
    // Nine steps give eight signals.
    EXPECT_EQ(changed.count(), 8); // the second unflag changed nothing

    // Nothing for an unknown flag text or an empty name.
    store.toggleFlag(QStringLiteral("Pick"), p);
    store.toggleFlag(QStringLiteral("pick"), QString());
    store.setRating(2, QString());
    store.clearFlag(QString());
    // The flag text is matched by case, so "Pick" is unknown although "pick" works. None of the
    // four calls may signal a change.
    EXPECT_EQ(changed.count(), 8);
    EXPECT_FALSE(store.ratings().count(""));
}

TEST_F(RatingStoreTest, NothingLeftDeletesTheFile) {
    store.load(dir.path());
    store.toggleFlag(ImageFlag::pick, "a.jpg");
    store.flush();
    ASSERT_TRUE(fs::exists(sidecar(dir.path())));
    // The second toggle removes the only flag. The entry stays in memory but holds nothing worth
    // storing, so the next flush deletes the file instead of writing an empty one.
    store.toggleFlag(ImageFlag::pick, "a.jpg");
    EXPECT_EQ(store.ratings().count("a.jpg"), 1u); // kept in memory
    store.flush();
    EXPECT_FALSE(fs::exists(sidecar(dir.path())));
    // A hash of 0 stands for no saved file.
    EXPECT_EQ(store.lastSavedHash(), 0);
}

TEST_F(RatingStoreTest, LoadWithoutSidecarCallsOnChangeOnce) {
    int calls = 0;
    store.setOnChange([&] { ++calls; });
    store.load(dir.path());
    // The owner is told even when the folder has no sidecar, so it can drop what it showed for the
    // previous folder.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(store.ratings().empty());
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_FALSE(store.batchInProgress());
}

TEST_F(RatingStoreTest, ImmediatePendingEditWritesAndCancelsTheDebounce) {
    store.load(dir.path());
    store.setRating(2, "a.jpg");
    ASSERT_TRUE(store.hasSaveWorkItem());
    // The immediate write carries the waiting rating along with the edit, which is why the delayed
    // save is no longer needed.
    EXPECT_TRUE(store.setPendingEdit(ratedEdit(), "a.jpg", true));
    EXPECT_FALSE(store.hasSaveWorkItem());
    // The item must also be gone from the scheduler, not merely forgotten by the store, or it
    // would still fire later.
    EXPECT_EQ(clock->pending(), 0u);
    EXPECT_EQ(store.writeCount(), 1u);
    const auto m = onDisk(dir.path());
    EXPECT_EQ(m.pendingEdits.size(), 1u);
    EXPECT_EQ(m.images.at("a.jpg").rating, 2);
}

TEST_F(RatingStoreTest, NonFiniteEditIsRefusedAndLaterSavesStillWork) {
    store.load(dir.path());
    int calls = 0;
    store.setOnChange([&] { ++calls; });
    PendingEdit bad = ratedEdit();
    // JSON has no way to write NaN or infinity, so such a value has to be refused before it enters
    // the store. Once held, it would get in the way of every later save of the folder.
    bad.levels.shadows = std::numeric_limits<double>::quiet_NaN();
    // A refusal returns false, leaves the stored edits as they were and doesn't call the change
    // callback.
    EXPECT_FALSE(store.setPendingEdit(bad, "a.jpg", true));
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_EQ(calls, 0);
    PendingEditMap map{{"a.jpg", bad}, {"b.jpg", ratedEdit()}};
    // The bulk setter drops just the bad entry: of the two edits, the one for b.jpg stays.
    store.setPendingEdits(map);
    EXPECT_EQ(store.pendingEdits().size(), 1u);
    BatchState batch;
    batch.totalImages = 1;
    batch.sourceFolder = dir.path();
    // The start date follows the same rule as the edit values, so an infinite one makes the whole
    // batch state refused.
    batch.startedAt = Date{std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(store.setBatchInProgress(batch));
    store.setRating(1, "c.jpg");
    store.flush();
    EXPECT_EQ(store.writeCount(), 1u);
    EXPECT_EQ(onDisk(dir.path()).pendingEdits.count("b.jpg"), 1u);
}

TEST_F(RatingStoreTest, ArrivingPhotoTakesExactlyItsEntries) {
    store.load(dir.path());
    store.toggleFlag(ImageFlag::pick, "x.jpg"); // stale entries under the name
    store.setRating(4, "x.jpg");
    store.setPendingEdit(ratedEdit(), "x.jpg", false);
    // A photo arrives under x.jpg carrying its own pick and no edit: the pick
    // is set (a toggle would have cleared it) and the stale edit is gone.
    store.setEntries("x.jpg", ImageRating{ImageFlag::pick, 1}, std::nullopt);
    EXPECT_EQ(store.ratings().at("x.jpg"), (ImageRating{ImageFlag::pick, 1}));
    EXPECT_FALSE(store.pendingEdits().count("x.jpg"));
    // The other way round: no rating removes the stored one, while the edit is put in.
    store.setEntries("x.jpg", std::nullopt, ratedEdit());
    EXPECT_FALSE(store.ratings().count("x.jpg"));
    EXPECT_TRUE(store.pendingEdits().count("x.jpg"));
    EXPECT_TRUE(store.hasSaveWorkItem());
}

TEST_F(RatingStoreTest, ChangeBatchReportsOnce) {
    store.load(dir.path());
    int calls = 0;
    store.setOnChange([&] { ++calls; });
    {
        RatingStore::ChangeBatch outer(store);
        {
            RatingStore::ChangeBatch inner(store);
            store.setRating(1, "a.jpg");
            store.setRating(2, "b.jpg");
        }
        store.toggleFlag(ImageFlag::reject, "c.jpg");
        // The inner batch has already closed here, but changes are reported only when the
        // outermost one ends. All three changes then arrive as one call.
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    { RatingStore::ChangeBatch idle(store); }
    // A batch in which nothing changed reports nothing.
    EXPECT_EQ(calls, 1);
}

TEST_F(RatingStoreTest, DestroyedStoreWritesNothing) {
    {
        RatingStore shortLived(clock);
        shortLived.load(dir.path());
        shortLived.setRating(3, "a.jpg");
    }
    // The clock outlives the store and passes the one-second delay, so a callback left behind
    // would run now. Destruction doesn't save either, so an owner that wants the last changes kept
    // has to flush first.
    clock->advance(milliseconds(2000));
    EXPECT_FALSE(fs::exists(sidecar(dir.path())));
}

TEST_F(RatingStoreTest, UnreadableSidecarSurvivesAFolderSwitchAndIsMovedAsideBeforeAWrite) {
    // Valid JSON, but "maybe" is not a known flag. One bad value makes the whole file unreadable
    // to the store, and the good rating beside it is not taken over.
    const std::string garbage = R"({"images":{"a.jpg":{"flag":"maybe","rating":1}}})";
    test::writeFile(sidecar(dir.path()), garbage);
    TempDir other;
    store.load(dir.path());
    EXPECT_TRUE(store.holdsUnreadableSidecar());
    EXPECT_TRUE(store.ratings().empty());
    // Nothing of ours to store: a folder switch leaves the file alone.
    store.load(other.path());
    EXPECT_EQ(test::readFile(sidecar(dir.path())), garbage);

    store.load(dir.path());
    // Deleting down to nothing never deletes it either.
    store.setRating(0, "b.jpg");
    // A rating of 0 leaves nothing to store, which would normally delete the sidecar. A file the
    // store couldn't read must be kept in that case.
    store.flush();
    EXPECT_EQ(test::readFile(sidecar(dir.path())), garbage);

    // A change that must be written moves the unreadable file aside first.
    test::writeFile(dir / ".zarid-metadata.json.unreadable", "older");
    store.setRating(2, "b.jpg");
    clock->advance(milliseconds(1000));
    // The plain backup name was already taken, so the older backup stays untouched and the garbage
    // goes to the same name with ".2" added.
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json.unreadable"), "older");
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json.unreadable.2"), garbage);
    EXPECT_EQ(onDisk(dir.path()).images.at("b.jpg").rating, 2);
    EXPECT_FALSE(store.holdsUnreadableSidecar());

    // From then on the folder saves normally, including a switch away.
    store.setRating(3, "b.jpg");
    store.load(other.path());
    EXPECT_EQ(onDisk(dir.path()).images.at("b.jpg").rating, 3);
    EXPECT_EQ(test::readFile(dir / ".zarid-metadata.json.unreadable.2"), garbage);
}

// Another writer (a split carrying entries in, another program) replaced the
// sidecar after the store read it: the store's write keeps both sides.
TEST_F(RatingStoreTest, AWriteAfterAnotherWriterKeepsBothSidesEntries) {
    test::writeFile(sidecar(dir.path()), R"({"images":{"a.jpg":{"rating":2},"b.jpg":{"rating":3},"c.jpg":{"flag":"pick","rating":0}}})");
    store.load(dir.path());
    // The other writer: b.jpg re-rated, c.jpg gone, d.jpg and its edit carried in.
    DirectoryMetadata theirs = onDisk(dir.path());
    // These changes reach the disk after the store's load, so the store still remembers b.jpg with
    // 3 stars, c.jpg as picked and no d.jpg.
    theirs.images["b.jpg"].rating = 5;
    theirs.images.erase("c.jpg");
    theirs.images["d.jpg"].rating = 4;
    theirs.pendingEdits["d.jpg"] = ratedEdit();
    test::writeFile(sidecar(dir.path()), encodeDirectoryMetadata(theirs));
    // The store: a.jpg re-rated, e.jpg flagged.
    store.setRating(1, "a.jpg");
    store.toggleFlag(ImageFlag::reject, "e.jpg");
    int changes = 0;
    store.setOnChange([&] { ++changes; });
    // Entries the store didn't touch follow the disk, and entries it changed since the load win.
    // So b.jpg goes from 3 to their 5, c.jpg disappears, and a.jpg, loaded as 2, is written with
    // the store's 1.
    store.flush();

    const auto m = onDisk(dir.path());
    EXPECT_EQ(m.images.at("a.jpg").rating, 1); // the store's change
    EXPECT_EQ(m.images.at("b.jpg").rating, 5); // theirs
    EXPECT_FALSE(m.images.count("c.jpg"));     // their removal
    EXPECT_EQ(m.images.at("d.jpg").rating, 4);
    EXPECT_EQ(m.pendingEdits.count("d.jpg"), 1u);
    EXPECT_EQ(m.images.at("e.jpg").flag, ImageFlag::reject);
    // The store holds what it wrote, and told its owner.
    EXPECT_EQ(store.ratings().at("d.jpg").rating, 4);
    EXPECT_EQ(store.pendingEdits().count("d.jpg"), 1u);
    EXPECT_GE(changes, 1);
}

TEST_F(RatingStoreTest, OwnChangesWinOverTheOtherWritersForTheSameEntry) {
    // Both sides start from one sidecar: mine changes the store, theirs changes the decoded copy
    // that is put on disk, and expect checks the merged file.
    struct Case {
        const char* name;
        std::function<void(RatingStore&)> mine;
        std::function<void(DirectoryMetadata&)> theirs;
        std::function<void(const DirectoryMetadata&)> expect;
    };
    const std::vector<Case> cases = {
        {"both rate one photo", [](RatingStore& s) { s.setRating(1, "a.jpg"); },
         [](DirectoryMetadata& m) { m.images["a.jpg"].rating = 4; },
         [](const DirectoryMetadata& m) { EXPECT_EQ(m.images.at("a.jpg").rating, 1); }},
        {"the store clears what they re-rated", [](RatingStore& s) { s.setRating(0, "a.jpg"); },
         [](DirectoryMetadata& m) { m.images["a.jpg"].rating = 4; },
         [](const DirectoryMetadata& m) { EXPECT_FALSE(m.images.count("a.jpg")); }},
        {"the store removes an edit they kept", [](RatingStore& s) { s.setPendingEdit(std::nullopt, "a.jpg", false); },
         [](DirectoryMetadata& m) { m.images["z.jpg"].rating = 1; },
         [](const DirectoryMetadata& m) {
             // Removing an edit counts as a change of the store's own, so the copy still on disk
             // doesn't bring it back. Their unrelated z.jpg is still taken in.
             EXPECT_FALSE(m.pendingEdits.count("a.jpg"));
             EXPECT_EQ(m.images.at("z.jpg").rating, 1);
         }},
        {"they delete the file", [](RatingStore& s) { s.setRating(3, "b.jpg"); },
         [](DirectoryMetadata& m) { m = {}; },
         [](const DirectoryMetadata& m) {
             // The store had a.jpg loaded but never changed it, so their deletion holds. Only its
             // own new rating for b.jpg is written to the new file.
             EXPECT_FALSE(m.images.count("a.jpg")); // theirs: gone
             EXPECT_FALSE(m.pendingEdits.count("a.jpg"));
             EXPECT_EQ(m.images.at("b.jpg").rating, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        RatingStore s{clock};
        DirectoryMetadata start;
        start.images["a.jpg"].rating = 2;
        start.pendingEdits["a.jpg"] = ratedEdit();
        test::writeFile(sidecar(folder.path()), encodeDirectoryMetadata(start));
        s.load(folder.path());
        DirectoryMetadata theirs = start;
        c.theirs(theirs);
        // Their version lands after the load and before the flush, so the store can notice it only
        // by looking at the file again when it saves. An emptied version is a real deletion here,
        // not an empty document.
        if (theirs.images.empty() && theirs.pendingEdits.empty()) fs::remove(sidecar(folder.path()));
        else test::writeFile(sidecar(folder.path()), encodeDirectoryMetadata(theirs));
        c.mine(s);
        s.flush();
        c.expect(onDisk(folder.path()));
    }
}

TEST_F(RatingStoreTest, AWriteWithNoOutsideChangeIsTheSameBytesAsBefore) {
    const std::string start = R"({"images":{"a.jpg":{"rating":2}},"version":2})";
    test::writeFile(sidecar(dir.path()), start);
    store.load(dir.path());
    store.setRating(3, "b.jpg");
    store.setPendingEdit(ratedEdit(), "b.jpg", false);
    store.flush();
    const std::string written = test::readFile(sidecar(dir.path()));
    // What a store that never looks at the file would have written.
    RatingMap ratings = store.ratings();
    PendingEditMap edits = store.pendingEdits();
    std::string expected;
    // This overload asks a callback for each edit's text and takes it by reference. The lambda
    // owns the string it returns, and overwrites it on the next call.
    encodeDirectoryMetadata(expected, DirectoryMetadata::kCurrentVersion, ratings, true, edits, std::nullopt,
                            [keep = std::string()](const std::string&, const PendingEdit& e) mutable -> const std::string& {
                                keep = encodePendingEdit(e);
                                return keep;
                            });
    EXPECT_EQ(written, expected);
    // Touching the file without changing it is no outside change either.
    test::writeFile(sidecar(dir.path()), written);
    store.setRating(4, "b.jpg");
    store.flush();
    EXPECT_EQ(onDisk(dir.path()).images.at("b.jpg").rating, 4);
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").rating, 2);
}

TEST_F(RatingStoreTest, ReconcileTakesCarriedEntriesInWithoutWriting) {
    store.load(dir.path());
    store.setRating(2, "a.jpg");
    store.flush();
    const auto writes = store.writeCount();
    DirectoryMetadata theirs = onDisk(dir.path());
    theirs.images["carried.jpg"].rating = 5;
    test::writeFile(sidecar(dir.path()), encodeDirectoryMetadata(theirs));
    // The store's own change is already saved, so there is nothing to write. Reconciling only
    // brings the carried entry into memory, and the write count must stay as it was.
    store.reconcile();
    EXPECT_EQ(store.ratings().at("carried.jpg").rating, 5);
    EXPECT_EQ(store.writeCount(), writes);
    // A later change of the store keeps the carried entry.
    store.setRating(3, "a.jpg");
    store.flush();
    EXPECT_EQ(onDisk(dir.path()).images.at("carried.jpg").rating, 5);
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").rating, 3);
}

// A save killed between naming its finished sidecar and the rename leaves
// that file in the user's folder; the next load of the folder clears it and
// reads the sidecar as it was.
TEST_F(RatingStoreTest, ASidecarWriteKilledBeforeItsRenameLeavesNothingOnceTheFolderIsOpened) {
    test::writeFile(sidecar(dir.path()), R"({"images":{"a.jpg":{"rating":2}}})");
    // The write runs in a child process, so the kill ends only that copy and the test can look at
    // the folder it leaves.
    const pid_t child = ::fork();
    if (child == 0) {
        // The hook runs once the finished file has its temporary name, before the rename. SIGKILL
        // can't be caught, so no cleanup code gets a chance to run, just as in a real kill.
        fileops::setTemporaryNamedHookForTesting([](const fs::path&, const fs::path&) { ::raise(SIGKILL); });
        ::_exit(SidecarFile::write(dir.path(), R"({"images":{"a.jpg":{"rating":5}}})") ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the hook never fired, the child would exit normally with 0 or 1 and the rest of the test
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not killed at its temporary name";
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        return names;
    };
    // The old sidecar and the leftover temporary file.
    ASSERT_EQ(entries().size(), 2u);

    store.load(dir.path());
    EXPECT_EQ(entries(), std::vector<std::string>{".zarid-metadata.json"});
    // The rename never happened, so the old 2 is read and not the 5 from the interrupted write.
    EXPECT_EQ(store.ratings().at("a.jpg").rating, 2);
}

TEST_F(RatingStoreTest, HoldsPhotoOnlyForItsOwnFolder) {
    TempDir other;
    store.load(dir.path());
    const auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
    // The file name is the same in both folders, so the folder alone decides. No photo has to
    // exist at the path.
    EXPECT_TRUE(store.holdsPhoto(url(dir.path() / "a.jpg")));
    EXPECT_FALSE(store.holdsPhoto(url(other.path() / "a.jpg")));
    EXPECT_FALSE(store.holdsPhoto(QUrl()));
}

TEST(RatingStoreTimers, DefaultSchedulerSavesAfterTheDelay) {
    test::ensureGuiApplication();
    TempDir dir;
    RatingStore store;
    store.load(dir.path());
    // Created after the load, so a signal sent during loading can't satisfy the wait below.
    QSignalSpy saved(&store, &RatingStore::lastSavedHashChanged);
    store.setRating(5, "a.jpg");
    EXPECT_FALSE(fs::exists(sidecar(dir.path())));
    // The wait runs the event loop, which the real timer needs in order to fire. Five seconds
    // leaves ample room over the one-second delay.
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").rating, 5);
}

TEST(RatingStoreTermination, SigtermQuitsAndFlushesPendingChanges) {
    test::ensureGuiApplication();
    TempDir dir;
    auto clock = std::make_shared<ManualScheduler>();
    // This clock is never advanced, so the delayed save can't run and the rating on disk can only
    // come from the termination path.
    RatingStore store(clock);
    store.load(dir.path());
    store.setRating(4, "a.jpg");
    TerminationFlush flush(&store);
    // Raised from a zero timer so that it arrives once exec is running, since there is no loop to
    // quit before that.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // Exits with 1, so a signal that fails to quit the application shows up as a wrong exit code
    // instead of a hanging test.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); }); // safety net
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").rating, 4);
    EXPECT_FALSE(store.hasSaveWorkItem());
}

TEST(RatingStoreTermination, QuittingFlushes) {
    test::ensureGuiApplication();
    TempDir dir;
    auto clock = std::make_shared<ManualScheduler>();
    RatingStore store(clock);
    store.load(dir.path());
    store.toggleFlag(ImageFlag::reject, "a.jpg");
    TerminationFlush flush(&store, false);
    // No signal is raised here: an ordinary quit must be enough to write the reject flag, again
    // with a clock that never moves.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(onDisk(dir.path()).images.at("a.jpg").flag, ImageFlag::reject);
}

} // namespace
} // namespace zarid
