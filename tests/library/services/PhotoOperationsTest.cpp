/*
 * Runs PhotoOperations on files in temp folders and checks where the photos end up along with
 * their ratings, flags and edits. These entries live in two places: the RatingStore of the open
 * folder and the sidecar file inside each folder, so tests compare both. Moves and renames carry
 * the entries along, while copies and duplicates arrive without any. Most tests create files, open
 * a folder, rate photos through the store and then run one operation, calling settle() before they
 * look at a listing the operation has changed.
 */
#include "library/CloudFileStatus.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/PhotoOperations.hpp"
#include "LibraryFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

// Sample edit. The tests here check only whether an edit is stored under a name, not its contents.
PendingEdit someEdit() {
    PendingEdit e;
    e.crop = CropState::forPhoto(600, 400);
    e.levels.exposure = 0.5;
    return e;
}

// Decides by file name alone: cloud.jpg counts as not downloaded, a.jpg as local. Tests can so
// play a cloud-only photo with an ordinary file.
class CloudByName final : public CloudFileStatus {
public:
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    bool isAvailableLocally(const fs::path& f) const override { return f.filename().string().rfind("cloud", 0) != 0; }
    bool needsDownload(const fs::path& f) const override { return !isAvailableLocally(f); }
};

class PhotoOperationsTest : public test::LibraryFixture {
protected:
    // Builds a new object over the fixture's shared sources for each call, so what carries over
    // between calls lies in the sources, the library and the files.
    PhotoOperations ops() { return PhotoOperations(*sources); }

    // Settles after opening, so a test can rate and select photos of the folder as soon as this
    // returns.
    void openFolder(const fs::path& folder) {
        sources->openFolder(folder);
        settle();
    }
    // Reads the sidecar from disk and not the store, so it shows what was really written. A name
    // without an entry gives an empty ImageRating, which makes a missing entry and a blank one
    // look alike.
    ImageRating storedRating(const fs::path& folder, const std::string& name) {
        const auto read = SidecarFile::read(folder);
        auto it = read.metadata.images.find(name);
        return it == read.metadata.images.end() ? ImageRating{} : it->second;
    }
    // Reads from disk as well, and tells only whether an edit is there.
    bool storedEdit(const fs::path& folder, const std::string& name) {
        return SidecarFile::read(folder).metadata.pendingEdits.count(name) > 0;
    }
};

TEST_F(PhotoOperationsTest, MovingThreePhotosCarriesTheirEntriesPastANameCollision) {
    const fs::path from = mkdir("From"), to = mkdir("To");
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) touch(std::string("From/") + n);
    // Takes the name b.jpg in the destination, so the arriving photo has to become "b 2.jpg". Its
    // flag and edit must follow it to that new name.
    touch("To/b.jpg");
    openFolder(from);
    RatingStore& store = *library->ratingStore();
    store.setRating(3, "a.jpg");
    store.toggleFlag(ImageFlag::pick, "b.jpg");
    store.setPendingEdit(someEdit(), "b.jpg", false);

    const auto moved = ops().movePhotos({from / "a.jpg", from / "b.jpg", from / "c.jpg"}, to);
    EXPECT_EQ(moved, (std::vector<fs::path>{to / "a.jpg", to / "b 2.jpg", to / "c.jpg"}));
    EXPECT_TRUE(store.ratings().empty() || storedRating(from, "a.jpg").isEmpty());
    EXPECT_FALSE(store.pendingEdits().count("b.jpg"));
    // The entries of a.jpg and b.jpg were the only ones, so once they have moved the source folder
    // has no sidecar left.
    EXPECT_EQ(SidecarFile::read(from).status, SidecarFile::ReadResult::Status::absent);
    EXPECT_EQ(storedRating(to, "a.jpg").rating, 3);
    EXPECT_EQ(storedRating(to, "b 2.jpg").flag, ImageFlag::pick);
    EXPECT_TRUE(storedEdit(to, "b 2.jpg"));
    // The b.jpg that was there before must not pick up the entries of the arriving one.
    EXPECT_TRUE(storedRating(to, "b.jpg").isEmpty());
    EXPECT_TRUE(loggedLine("movePhotos: 3/3 \xE2\x86\x92 " + log::priv(to.string())));
    settle();
    EXPECT_TRUE(library->imageURLs().empty()); // rescanned
    // The library's own recount runs beside the scan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->mediaCounts().count(to.native()) > 0; }, 5000));
    // Three photos moved in beside the one already there.
    EXPECT_EQ(library->mediaCounts().at(to.native()).total, 4);
}

// A folder that holds still (its apply runs or waits): no photo is moved out
// of it or into it, copied into it or duplicated beside its photos, and the
// refusal is announced once, naming the folder and the side. Copies out of it
// carry no entries and are made.
TEST_F(PhotoOperationsTest, NothingLeavesOrEntersAFolderThatHoldsStill) {
    const fs::path held = mkdir("Held"), other = mkdir("Other");
    touch("Held/a.jpg");
    touch("Other/b.jpg");
    // Holds one folder only, with a different message for each side, so the alert shows which side
    // the operation was refused for.
    sources->setHoldCheck([&](const fs::path& folder, LibrarySources::HoldSide side) -> std::optional<LibrarySources::Hold> {
        if (folder != held) return std::nullopt;
        return LibrarySources::Hold{"Finish the Apply First",
                                    side == LibrarySources::HoldSide::from ? "from Held" : "into Held"};
    });
    struct Alert {
        QString title, message, folder;
    };
    std::vector<Alert> alerts;
    QObject::connect(sources, &LibrarySources::operationRefused,
                     [&](const QString& title, const QString& message, const QString& folder) {
                         alerts.push_back({title, message, folder});
                     });
    struct Case {
        const char* what;
        std::function<std::vector<fs::path>()> run;
        const char* refusal; // none: the copy is made
    };
    // Duplicating in place counts as entering, since the new file lands in the held folder. The
    // cases run in this order on the same files: the refused ones leave a.jpg and b.jpg where they
    // are, the copy then creates Other/a.jpg, and the duplicate after it finds that name taken and
    // becomes "a 2.jpg".
    const std::vector<Case> cases = {
        {"move out", [&] { return ops().movePhotos({held / "a.jpg"}, other); }, "from Held"},
        {"move in", [&] { return ops().movePhotos({other / "b.jpg"}, held); }, "into Held"},
        {"copy in", [&] { return ops().copyPhotos({other / "b.jpg"}, held); }, "into Held"},
        {"duplicate in place", [&] { return ops().duplicateInPlace({held / "a.jpg"}); }, "into Held"},
        {"copy out", [&] { return ops().copyPhotos({held / "a.jpg"}, other); }, nullptr},
        {"duplicate into another folder", [&] { return ops().duplicatePhotos({held / "a.jpg"}, other); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so exactly one alert can be expected per refusal.
        alerts.clear();
        const auto made = c.run();
        if (!c.refusal) {
            EXPECT_EQ(made.size(), 1u);
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        EXPECT_TRUE(made.empty());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "Finish the Apply First");
        EXPECT_EQ(alerts[0].message, QString::fromLatin1(c.refusal));
        EXPECT_EQ(alerts[0].folder.toStdString(), held.string());
    }
    // Lists the directory itself and not the library, so a stray file from a refused operation
    // would show up.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(held)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"a.jpg"}));
    EXPECT_TRUE(fs::exists(other / "b.jpg"));
    EXPECT_TRUE(fs::exists(other / "a.jpg"));
    EXPECT_TRUE(fs::exists(other / "a 2.jpg"));
    // Others move as ever.
    alerts.clear();
    // b.jpg lies in a folder that is not held, so the hold check returns nothing and the duplicate
    // is made without an alert.
    EXPECT_EQ(ops().duplicateInPlace({other / "b.jpg"}).size(), 1u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PhotoOperationsTest, MovingACloudOnlyPhotoFailsAloneAndKeepsItsEntries) {
    setCloudFileStatus(std::make_shared<CloudByName>());
    const fs::path from = mkdir("From"), to = mkdir("To");
    touch("From/a.jpg");
    touch("From/cloud.jpg");
    openFolder(from);
    // The two ratings differ, so the checks can tell which entry stayed and which one moved.
    library->ratingStore()->setRating(2, "cloud.jpg");
    library->ratingStore()->setRating(1, "a.jpg");
    // The photo that fails comes first, which shows that the move goes on to the next one after a
    // failure.
    const auto moved = ops().movePhotos({from / "cloud.jpg", from / "a.jpg"}, to);
    // Put back right after the move and before the checks, so the rule by name covers the move
    // alone.
    setCloudFileStatus(nullptr);
    EXPECT_EQ(moved, std::vector<fs::path>{to / "a.jpg"});
    EXPECT_EQ(library->ratingStore()->ratings().at("cloud.jpg").rating, 2);
    EXPECT_EQ(storedRating(from, "cloud.jpg").rating, 2);
    EXPECT_EQ(storedRating(to, "a.jpg").rating, 1);
    // The failed photo gets a line of its own with the reason, and the closing line counts 1 of 2.
    EXPECT_TRUE(loggedLine("movePhotos: " + log::priv("cloud.jpg") + " \xE2\x86\x92 " + log::priv(to.string()) +
                           ": File is iCloud-only and not downloaded."));
    EXPECT_TRUE(loggedLine("movePhotos: 1/2 \xE2\x86\x92 " + log::priv(to.string())));
}

TEST_F(PhotoOperationsTest, EntriesRefusedByAnUnreadableDestinationStayBehind) {
    const fs::path from = mkdir("From"), to = mkdir("To");
    touch("From/a.jpg");
    // A sidecar that cannot be parsed; entries cannot be merged into it without losing what it
    // holds.
    test::writeFile(to / ".zarid-metadata.json", "not json");
    openFolder(from);
    library->ratingStore()->setRating(5, "a.jpg");
    library->ratingStore()->setPendingEdit(someEdit(), "a.jpg", false);
    // The photo itself still moves. The unreadable sidecar keeps its bytes, and the entries stay
    // in the source folder under a.jpg although the photo has left, so the rating and the edit are
    // not lost.
    EXPECT_EQ(ops().movePhotos({from / "a.jpg"}, to).size(), 1u);
    EXPECT_EQ(test::readFile(to / ".zarid-metadata.json"), "not json");
    EXPECT_EQ(storedRating(from, "a.jpg").rating, 5);
    EXPECT_TRUE(storedEdit(from, "a.jpg"));
}

TEST_F(PhotoOperationsTest, MovingIntoTheOpenFolderBringsTheEntriesAlong) {
    const fs::path other = mkdir("Other"), open = mkdir("Open");
    touch("Other/x.jpg");
    touch("Other/y.jpg");
    {
        // The closed folder's sidecar, written by an earlier visit.
        sources->openFolder(other);
        settle();
        // Entries are made through the store while this folder is open. Opening the other folder
        // next turns this one into the closed source of the move.
        library->ratingStore()->setRating(5, "x.jpg");
        library->ratingStore()->setRating(1, "y.jpg");
        library->ratingStore()->setPendingEdit(someEdit(), "x.jpg", true);
    }
    openFolder(open);
    const auto moved = ops().movePhotos({other / "x.jpg"}, open);
    ASSERT_EQ(moved.size(), 1u);
    // Checked before settle(), so the move itself must put the entries into the open store and its
    // sidecar, without relying on a rescan.
    EXPECT_EQ(library->ratingStore()->ratings().at("x.jpg").rating, 5);
    EXPECT_TRUE(library->ratingStore()->pendingEdits().count("x.jpg"));
    EXPECT_EQ(storedRating(open, "x.jpg").rating, 5);
    EXPECT_TRUE(storedRating(other, "x.jpg").isEmpty());
    EXPECT_FALSE(storedEdit(other, "x.jpg"));
    EXPECT_EQ(storedRating(other, "y.jpg").rating, 1); // the others stay
    settle();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"x.jpg"});
}

TEST_F(PhotoOperationsTest, CopiesAndDuplicatesGetNoEntries) {
    const fs::path folder = mkdir("F"), to = mkdir("To");
    touch("F/a.jpg");
    openFolder(folder);
    library->ratingStore()->setRating(4, "a.jpg");
    library->ratingStore()->flush();
    // missing.jpg does not exist; it fails alone, and the log counts 1 of 2.
    EXPECT_EQ(ops().copyPhotos({folder / "a.jpg", folder / "missing.jpg"}, to), std::vector<fs::path>{to / "a.jpg"});
    EXPECT_TRUE(loggedLine("copyPhotos: 1/2 \xE2\x86\x92 " + log::priv(to.string())));
    EXPECT_EQ(library->ratingStore()->ratings().at("a.jpg").rating, 4);
    // The copy brings no entries, so the destination does not even get a sidecar, while the
    // original keeps its rating of 4.
    EXPECT_EQ(SidecarFile::read(to).status, SidecarFile::ReadResult::Status::absent);

    EXPECT_EQ(ops().duplicateInPlace({folder / "a.jpg"}), std::vector<fs::path>{folder / "a copy.jpg"});
    settle();
    // The same original again: "a copy.jpg" is taken by now, so the next name carries a number.
    EXPECT_EQ(ops().duplicateInPlace({folder / "a.jpg"}), std::vector<fs::path>{folder / "a copy 2.jpg"});
    settle();
    // This is plain character order, in which a space comes before a dot.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a copy 2.jpg", "a copy.jpg", "a.jpg"}));
    EXPECT_FALSE(library->ratingStore()->ratings().count("a copy.jpg"));
    EXPECT_TRUE(ops().duplicateInPlace({folder / "gone.jpg"}).empty());
    EXPECT_TRUE(loggedLine("duplicatePhotos: 0/1"));
}

// A photo deleted behind Zarid's back leaves its entries in its folder's
// sidecar; another photo of that name arriving through Zarid (moved, copied,
// duplicated) must not take them over, whether the folder is open or not.
TEST_F(PhotoOperationsTest, AnArrivingPhotoNeverInheritsTheEntriesLeftUnderItsName) {
    // One way for a photo to arrive. destinationOpen decides whether the leftover entries are met
    // in the loaded store or only in the sidecar on disk.
    struct Case {
        const char* name;
        bool destinationOpen;
        std::function<void(PhotoOperations&, const fs::path& photo, const fs::path& destination)> arrive;
    };
    const std::vector<Case> cases = {
        {"moved into a closed folder", false,
         [](PhotoOperations& o, const fs::path& p, const fs::path& d) { o.movePhotos({p}, d); }},
        {"copied into a closed folder", false,
         [](PhotoOperations& o, const fs::path& p, const fs::path& d) { o.copyPhotos({p}, d); }},
        {"duplicated into a closed folder", false,
         [](PhotoOperations& o, const fs::path& p, const fs::path& d) { o.duplicatePhotos({p}, d); }},
        {"moved into the open folder", true,
         [](PhotoOperations& o, const fs::path& p, const fs::path& d) { o.movePhotos({p}, d); }},
        {"copied into the open folder", true,
         [](PhotoOperations& o, const fs::path& p, const fs::path& d) { o.copyPhotos({p}, d); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round number gives each case folders of its own, such as A1, B1 and E1, so files and
        // sidecars of one case cannot affect the next.
        const std::string n = std::to_string(++round);
        const fs::path a = mkdir("A" + n), b = mkdir("B" + n), elsewhere = mkdir("E" + n);
        touch("B" + n + "/DSCF0001.JPG");
        // A kept a rating, a reject flag and a crop for a DSCF0001.JPG that is gone.
        DirectoryMetadata stale;
        // Entries without a photo: the sidecar names DSCF0001.JPG, but folder A holds no such
        // file, so the arriving photo meets no collision and keeps its name.
        stale.images["DSCF0001.JPG"] = ImageRating{ImageFlag::reject, 5};
        stale.pendingEdits["DSCF0001.JPG"] = someEdit();
        test::writeFile(a / ".zarid-metadata.json", encodeDirectoryMetadata(stale));
        // For a closed destination a third folder is opened, so neither the source nor the
        // destination is the open one.
        openFolder(c.destinationOpen ? a : elsewhere);
        // Needs a name because arrive takes a non-const reference, which cannot bind to a
        // temporary.
        auto o = ops();
        c.arrive(o, b / "DSCF0001.JPG", a);
        settle();
        // The photo must have arrived under the very name of the old entries, or the checks below
        // would prove nothing.
        ASSERT_TRUE(fs::exists(a / "DSCF0001.JPG"));
        if (c.destinationOpen) {
            EXPECT_FALSE(library->ratingStore()->ratings().count("DSCF0001.JPG"));
            EXPECT_FALSE(library->ratingStore()->pendingEdits().count("DSCF0001.JPG"));
            // Brings the sidecar up to date with the store before it is read from disk below.
            library->ratingStore()->flush();
        }
        EXPECT_EQ(storedRating(a, "DSCF0001.JPG"), ImageRating{});
        EXPECT_FALSE(storedEdit(a, "DSCF0001.JPG"));
    }
}

TEST_F(PhotoOperationsTest, RenamingAPhotoOfTheOpenFolderCarriesItsEntries) {
    const fs::path folder = mkdir("F");
    touch("F/a.jpg");
    touch("F/b.jpg");
    openFolder(folder);
    RatingStore& store = *library->ratingStore();
    store.toggleFlag(ImageFlag::pick, "b.jpg");
    store.setRating(4, "b.jpg");
    store.setPendingEdit(someEdit(), "b.jpg", false);
    // b.jpg is second in the listing. It is made both the selected image and the multi-selection,
    // as the rename has to keep the two.
    library->setSelectedIndex(1);
    library->setSelectedURLs({folder / "b.jpg"});
    const auto writes = store.writeCount();

    // The new name is given without an extension; the photo keeps its .jpg.
    const fs::path renamed = ops().renamePhoto(folder / "b.jpg", "Beach");
    EXPECT_EQ(renamed, folder / "Beach.jpg");
    // The rating, the flag and the edit change their name together in one write.
    EXPECT_EQ(store.writeCount(), writes + 1);
    EXPECT_EQ(store.ratings().at("Beach.jpg").rating, 4);
    EXPECT_EQ(store.ratings().at("Beach.jpg").flag, ImageFlag::pick);
    EXPECT_TRUE(store.pendingEdits().count("Beach.jpg"));
    EXPECT_FALSE(store.pendingEdits().count("b.jpg"));
    EXPECT_EQ(storedRating(folder, "Beach.jpg").rating, 4);
    EXPECT_TRUE(storedRating(folder, "b.jpg").isEmpty());
    // There is no settle() after the rename, so the call itself must swap the path in the listing.
    // The photo keeps its position, and with it the selected index.
    EXPECT_EQ(library->imageURLs().at(1), renamed);
    EXPECT_EQ(library->selectedIndex(), 1);
    // The multi-selection holds paths, so the old one has to be replaced by the new one or it
    // would point to a file that is gone.
    EXPECT_TRUE(library->selectedURLs().contains(renamed));
    EXPECT_FALSE(library->selectedURLs().contains(folder / "b.jpg"));

    // The present name: the same URL back and nothing logged.
    logged.clear();
    EXPECT_EQ(ops().renamePhoto(folder / "a.jpg", "a"), folder / "a.jpg");
    EXPECT_TRUE(logged.empty());
}

TEST_F(PhotoOperationsTest, RenamingAPhotoOutsideTheOpenFolderCarriesItsEntries) {
    const fs::path other = mkdir("Other"), open = mkdir("Open");
    touch("Other/x.jpg");
    // Opened first only to give x.jpg its entries; the rename happens after another folder has
    // taken its place.
    sources->openFolder(other);
    settle();
    library->ratingStore()->setRating(3, "x.jpg");
    library->ratingStore()->setPendingEdit(someEdit(), "x.jpg", true);
    openFolder(open);
    const fs::path renamed = ops().renamePhoto(other / "x.jpg", "Sunset");
    EXPECT_EQ(renamed, other / "Sunset.jpg");
    // The folder is closed, so the store does not hold these entries and they have to be renamed
    // in the sidecar on disk. Both the rating and the edit must leave the old name.
    EXPECT_EQ(storedRating(other, "Sunset.jpg").rating, 3);
    EXPECT_TRUE(storedEdit(other, "Sunset.jpg"));
    EXPECT_TRUE(storedRating(other, "x.jpg").isEmpty());
    EXPECT_FALSE(storedEdit(other, "x.jpg"));
}

} // namespace
} // namespace zarid
