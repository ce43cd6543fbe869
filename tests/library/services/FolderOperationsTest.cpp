/*
 * Checks creating, renaming and trashing folders while the library has sources, an open folder and
 * background work. Each operation changes the disk through FolderOperations and must then bring
 * everything keyed by path into line: source tree, expanded folders, media counts, ratio cache,
 * selection, bookmarks and the rating store. Several tests start an operation while a scan,
 * listing or build is still running and then settle, to show that late results do not bring old
 * paths back. Checks placed before settle demand state that is already right when the call
 * returns.
 */
#include "library/FolderCovering.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/FolderOperations.hpp"
#include "LibraryFixture.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

class FolderOperationsTest : public test::LibraryFixture {
protected:
    // Makes a new object for each call, so whatever carries over between operations lives in the
    // shared sources and library.
    FolderOperations ops() { return FolderOperations(*sources); }

    // Source S with S/Trip/Day/{a,b}.jpg open, b selected, S and S/Trip expanded.
    void openDay() {
        root = mkdir("S");
        touch("S/Trip/Day/a.jpg");
        touch("S/Trip/Day/b.jpg");
        mkdir("S/Trip/Other");
        sources->addSource(root, true);
        // The source's tree has to be built before a folder inside it is opened and revealed.
        settle();
        sources->openFolder(root / "Trip" / "Day");
        settle();
        // The listing is sorted by name, so index 1 is b.jpg and matches the selected URL below.
        library->setSelectedIndex(1);
        library->setSelectedURLs({root / "Trip/Day/b.jpg"});
    }
    fs::path root;
};

TEST_F(FolderOperationsTest, CreatingASubfolderExpandsItsParentAndCanOpenIt) {
    root = mkdir("S");
    mkdir("S/A");
    sources->addSource(root, false);
    settle();
    // A name starting with a dot is refused with an exception, and the parent must not have been
    // expanded by the attempt.
    EXPECT_THROW(ops().createSubfolder(".hidden", root / "A", true), LibraryFileOps::Failure);
    EXPECT_FALSE(library->expandedFolders().contains(root / "A"));

    const fs::path trip = ops().createSubfolder("Trip", root / "A", true);
    EXPECT_EQ(trip, root / "A" / "Trip");
    EXPECT_TRUE(fs::is_directory(trip));
    EXPECT_TRUE(library->expandedFolders().contains(root / "A"));
    EXPECT_EQ(library->currentFolderURL(), trip);
    // The new folder is opened but empty, so there is nothing to select.
    EXPECT_FALSE(library->selectedIndex());
    settle();
    const FolderNode* a = findFolderNode(library->sources()[0], root / "A");
    // Children stay unset until a folder has been listed, which differs from listed and empty;
    // both the node and its children must be there before the size is read.
    ASSERT_TRUE(a && a->children);
    EXPECT_EQ(a->children->size(), 1u); // a folder never expanded is listed by the rebuild
    EXPECT_TRUE(loggedLine("createSubfolder: " + log::priv(trip.string())));
}

TEST_F(FolderOperationsTest, RenamingTheOpenFolderSavesFirstAndReloadsUnderTheNewPath) {
    openDay();
    library->ratingStore()->setRating(4, "a.jpg"); // still waiting for its debounced save
    ASSERT_TRUE(library->ratingStore()->hasSaveWorkItem());
    const fs::path renamed = ops().renameFolder(root / "Trip" / "Day", "Day 1");
    EXPECT_EQ(renamed, root / "Trip" / "Day 1");
    // The clock was never advanced, so the sidecar can only exist because the rename saved the
    // pending rating before moving the folder.
    EXPECT_EQ(SidecarFile::read(renamed).status, SidecarFile::ReadResult::Status::loaded);
    EXPECT_EQ(library->currentFolderURL(), renamed);
    EXPECT_EQ(library->ratingStore()->currentDirectory(), renamed);
    EXPECT_EQ(library->ratingStore()->ratings().at("a.jpg").rating, 4);
    EXPECT_EQ(library->imageURLs().at(0), renamed / "a.jpg");
    // The cache is keyed by full path, and nothing has settled since the rename, so the new key
    // must be present when renameFolder returns.
    EXPECT_EQ(library->arCache().count((renamed / "a.jpg").native()), 1u);
}

TEST_F(FolderOperationsTest, RenamingAGrandparentReRootsEverythingBelowIt) {
    openDay();
    BatchState batch;
    batch.totalImages = 2;
    // Both the batch's source and its export target lie below the folder to be renamed, so both
    // paths have to be rewritten.
    batch.sourceFolder = root / "Trip" / "Day";
    batch.mode = ApplyMode::exportTo(root / "Trip" / "Other");
    library->ratingStore()->setBatchInProgress(batch);
    // Puts the batch with its old paths on disk, so that reading the sidecar later shows the file
    // was rewritten and not just the copy in memory.
    library->ratingStore()->flush();
    ASSERT_TRUE(library->expandedFolders().contains(root / "Trip"));

    const fs::path moved = ops().renameFolder(root / "Trip", "Journey");
    // The part below the renamed folder stays as it was: S/Trip/Day/a.jpg becomes
    // S/Journey/Day/a.jpg.
    const fs::path day = moved / "Day";
    EXPECT_EQ(library->currentFolderURL(), day);
    EXPECT_EQ(library->imageURLs(), (std::vector<fs::path>{day / "a.jpg", day / "b.jpg"}));
    EXPECT_TRUE(library->selectedURLs().contains(day / "b.jpg"));
    EXPECT_EQ(library->selectedIndex(), 1);
    EXPECT_TRUE(library->expandedFolders().contains(moved));
    EXPECT_FALSE(library->expandedFolders().contains(root / "Trip"));
    EXPECT_TRUE(library->mediaCounts().count(day.native()) || library->mediaCounts().count(moved.native()));
    EXPECT_FALSE(library->mediaCounts().count((root / "Trip").native()));
    EXPECT_EQ(library->arCache().count((day / "b.jpg").native()), 1u);
    ASSERT_TRUE(library->ratingStore()->batchInProgress());
    EXPECT_EQ(library->ratingStore()->batchInProgress()->sourceFolder, day);
    EXPECT_EQ(library->ratingStore()->batchInProgress()->mode.targetFolder, moved / "Other");
    EXPECT_EQ(SidecarFile::read(day).metadata.batchInProgress->sourceFolder, day);
    settle();
    const FolderNode* node = findFolderNode(library->sources()[0], moved);
    EXPECT_TRUE(node);
}

TEST_F(FolderOperationsTest, RenamingASiblingWithAPrefixNameLeavesTheOpenFolder) {
    root = mkdir("S");
    // "Trip 2" starts with "Trip" but does not lie below it. Comparing paths as plain text would
    // turn the open folder into "Walk 2".
    touch("S/Trip 2/a.jpg");
    mkdir("S/Trip");
    sources->addSource(root, false);
    settle();
    sources->openFolder(root / "Trip 2");
    settle();
    ops().renameFolder(root / "Trip", "Walk");
    EXPECT_EQ(library->currentFolderURL(), root / "Trip 2");
    EXPECT_EQ(library->imageURLs().at(0), root / "Trip 2" / "a.jpg");
}

TEST_F(FolderOperationsTest, RenamingAFolderWhileItIsListedLeavesItExpandable) {
    root = mkdir("S");
    mkdir("S/A/X");
    sources->addSource(root, false);
    settle();
    // The listing of A is started and deliberately not waited for, so the rename meets it in
    // flight.
    ASSERT_TRUE(sources->loadChildrenIfNeeded(root / "A"));
    const fs::path b = ops().renameFolder(root / "A", "B");
    settle();
    EXPECT_TRUE(library->loadingFolders().empty());
    // True means a new listing was started, so the interrupted one left B neither marked as
    // loading nor taken for listed.
    EXPECT_TRUE(sources->loadChildrenIfNeeded(b));
    settle();
    const FolderNode* node = findFolderNode(library->sources()[0], b);
    ASSERT_TRUE(node && node->children);
    EXPECT_EQ(node->children->at(0).id, b / "X");
}

TEST_F(FolderOperationsTest, ASourceRenamedWhileItIsBuiltIsBuiltAtItsNewPlace) {
    const fs::path parent = mkdir("P");
    root = mkdir("P/S");
    touch("P/S/a.jpg");
    sources->addSource(root, true);
    // No settle comes before this, so the source is still being built when its folder moves; the
    // build must end up under the new path, with the bookmark moved along.
    const fs::path renamed = ops().renameFolder(root, "T");
    settle();
    ASSERT_EQ(library->sources().size(), 1u);
    EXPECT_EQ(library->sources()[0].id, renamed);
    EXPECT_EQ(library->mediaCounts().at(renamed.native()).total, 1);
    EXPECT_TRUE(sources->bookmarks().load().count(renamed.native()));
    EXPECT_FALSE(sources->bookmarks().load().count(root.native()));
    (void)parent;
}

TEST_F(FolderOperationsTest, ARenamedSourceStaysASource) {
    openDay();
    const fs::path renamed = ops().renameFolder(root, "Shots");
    ASSERT_EQ(library->sources().size(), 1u);
    EXPECT_EQ(library->sources()[0].id, renamed);
    // The displayed name follows the folder as well as the id; a renamed root must not turn into
    // an ordinary folder node.
    EXPECT_EQ(library->sources()[0].name, "Shots");
    EXPECT_TRUE(library->sources()[0].isSource);
    EXPECT_EQ(library->currentFolderURL(), renamed / "Trip" / "Day");
    const auto stored = sources->bookmarks().load();
    EXPECT_TRUE(stored.count(renamed.native()));
    EXPECT_FALSE(stored.count(root.native()));
    EXPECT_TRUE(sources->activeSecurityScopes().contains(renamed));
}

TEST_F(FolderOperationsTest, TrashingTheOpenFolderClosesItAndDetachesTheStoreUnsaved) {
    openDay();
    library->ratingStore()->setRating(5, "a.jpg"); // not yet saved
    const fs::path day = root / "Trip" / "Day";
    // Closing the gate holds the scan in its ratio reader, so it cannot finish before the folder
    // is trashed.
    gateOpen = false;
    sources->scanFolder(day); // in flight while the folder goes
    ops().deleteFolder(day);
    // Must reopen before settle, which would otherwise wait for the held scan until its timeout.
    gateOpen = true;
    EXPECT_FALSE(library->currentFolderURL());
    EXPECT_TRUE(library->imageURLs().empty());
    EXPECT_TRUE(library->selectedURLs().empty());
    EXPECT_FALSE(library->selectedIndex());
    EXPECT_FALSE(library->isScanning());
    EXPECT_FALSE(library->ratingStore()->hasFolder());
    settle();
    // The held scan has now run to its end, and its result must not refill the closed library.
    EXPECT_TRUE(library->imageURLs().empty());

    // A new folder of the same name gets nothing of the old one's store.
    fs::create_directories(day);
    sources->openFolder(root / "Trip" / "Other");
    settle();
    // Gives a delayed save left from the rating of 5 time to run; it would write a sidecar into
    // the recreated folder, so the sidecar must be absent.
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(SidecarFile::read(day).status, SidecarFile::ReadResult::Status::absent);
    EXPECT_TRUE(loggedLine("deleteFolder: " + log::priv(day.string())));
}

TEST_F(FolderOperationsTest, TrashingAFolderElsewhereForgetsOnlyItsSubtree) {
    openDay();
    sources->loadChildrenIfNeeded(root / "Trip" / "Other");
    // Sub is made after the listing was requested, so the listing may or may not see it. Its count
    // and its expanded mark are therefore set by hand below.
    mkdir("S/Trip/Other/Sub");
    settle();
    library->setMediaCounts(root / "Trip" / "Other" / "Sub", {1, 0});
    // Starts from the present set, so S/Trip stays expanded and can show that the parent of the
    // trashed folder is kept.
    PathSet expanded = library->expandedFolders();
    expanded.insert(root / "Trip" / "Other");
    expanded.insert(root / "Trip" / "Other" / "Sub");
    library->setExpandedFolders(expanded);
    ops().deleteFolder(root / "Trip" / "Other");
    EXPECT_EQ(library->currentFolderURL(), root / "Trip" / "Day");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(library->selectedIndex(), 1);
    EXPECT_FALSE(library->expandedFolders().contains(root / "Trip" / "Other"));
    EXPECT_FALSE(library->expandedFolders().contains(root / "Trip" / "Other" / "Sub"));
    EXPECT_TRUE(library->expandedFolders().contains(root / "Trip"));
    EXPECT_FALSE(library->mediaCounts().count((root / "Trip" / "Other").native()));
    EXPECT_FALSE(library->mediaCounts().count((root / "Trip" / "Other" / "Sub").native()));
    EXPECT_TRUE(library->ratingStore()->hasFolder());
}

TEST_F(FolderOperationsTest, TrashingASourceRootRemovesTheSource) {
    openDay();
    // With its root gone the source cannot stay, so its bookmark must go too, or the next restore
    // would look for a folder in the Trash.
    ops().deleteFolder(root);
    EXPECT_TRUE(library->sources().empty());
    EXPECT_FALSE(library->currentFolderURL());
    EXPECT_TRUE(sources->bookmarks().load().empty());
    EXPECT_FALSE(library->ratingStore()->hasFolder());
    EXPECT_TRUE(loggedLine("deleteFolder: removed root source " + log::priv(root.string())));
}

TEST_F(FolderOperationsTest, ARefusedTrashChangesNothing) {
    openDay();
    // Makes the fixture's Trash return false with an error text and leave the folder where it is.
    refuseTrash = true;
    // Both snapshots are copies, so the comparisons below are with the state before the attempt.
    const auto before = library->mediaCounts();
    const auto sourcesBefore = library->sources();
    try {
        ops().deleteFolder(root / "Trip");
        FAIL() << "expected a failure";
    } catch (const LibraryFileOps::Failure& f) {
        EXPECT_EQ(f.kind(), LibraryFileOps::Failure::Kind::underlying);
        // The text given by the Trash must reach the caller unchanged as the message of the
        // failure.
        EXPECT_STREQ(f.what(), "The operation couldn\xE2\x80\x99t be completed.");
    }
    EXPECT_EQ(library->mediaCounts(), before);
    EXPECT_EQ(library->sources(), sourcesBefore);
    EXPECT_EQ(library->currentFolderURL(), root / "Trip" / "Day");
    EXPECT_EQ(library->selectedIndex(), 1);
    EXPECT_TRUE(fs::exists(root / "Trip"));
}

} // namespace
} // namespace zarid
