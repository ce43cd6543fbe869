/*
 * Checks how folders become library sources, how they are opened, scanned and revealed, and how
 * they are removed and restored between launches. Adding, listing and scanning run in the
 * background, so each test either settles before it looks or acts in between on purpose, to show
 * that outdated results are dropped. Opening and closing a folder takes effect during the call,
 * and the signals around it have a fixed order with the rating store. Bookmarks in the settings
 * are what survives a relaunch; the tests read them back to see what a later launch would find.
 */
#include <QSignalSpy>

#include "library/FolderCovering.hpp"
#include "LibraryFixture.hpp"
#include "library/ScanFixtures.hpp"

namespace zarid {
namespace {

using test::LibraryFixture;
namespace fs = std::filesystem;

using LibrarySourcesTest = LibraryFixture;

TEST_F(LibrarySourcesTest, AddingASourceBuildsItsFirstLevelOnce) {
    const fs::path root = mkdir("S");
    touch("S/1.jpg");
    touch("S/A/a.jpg");
    touch("S/A/Deep/d.jpg");
    mkdir("S/B");
    sources->addSource(root, true);
    sources->addSource(root, true); // while building: nothing more
    EXPECT_TRUE(sources->isAddingSource(root));
    // Two requests for the same root share one build, so a single task is pending.
    EXPECT_EQ(sources->pendingTasks(), 1);
    settle();
    ASSERT_EQ(library->sources().size(), 1u);
    const auto& node = library->sources()[0];
    EXPECT_TRUE(node.isSource);
    ASSERT_TRUE(node.children);
    ASSERT_EQ(node.children->size(), 2u);
    // A is shown but was not listed itself, so its children are unset, not empty.
    EXPECT_FALSE(node.children->at(0).children);
    EXPECT_EQ(library->mediaCounts().at(root.native()).total, 1);
    // Counts a.jpg alone: a folder's count covers its own files, not the d.jpg in Deep.
    EXPECT_EQ(library->mediaCounts().at((root / "A").native()).total, 1);
    EXPECT_FALSE(library->mediaCounts().count((root / "A" / "Deep").native()));
    EXPECT_TRUE(sources->activeSecurityScopes().contains(root));
    EXPECT_EQ(sources->bookmarks().load().count(root.native()), 1u);

    // Expanding A lists it once; asking again while listing or after starts nothing.
    EXPECT_TRUE(sources->loadChildrenIfNeeded(root / "A"));
    EXPECT_TRUE(library->loadingFolders().contains(root / "A"));
    EXPECT_FALSE(sources->loadChildrenIfNeeded(root / "A"));
    settle();
    EXPECT_FALSE(library->loadingFolders().contains(root / "A"));
    EXPECT_FALSE(sources->loadChildrenIfNeeded(root / "A"));
    EXPECT_EQ(library->sources()[0].children->at(0).children->size(), 1u);
    // The count for Deep appears only now, because listing A is what counts A's subfolders.
    EXPECT_EQ(library->mediaCounts().at((root / "A" / "Deep").native()).total, 1);
}

TEST_F(LibrarySourcesTest, TheFileSystemRootAndRelativePathsNeverBecomeSources) {
    // Neither path may leave a trace, even with true passed as the second argument, which stores a
    // bookmark for an ordinary folder.
    sources->addSource("/", true);
    sources->addSource("relative/folder", true);
    settle();
    EXPECT_TRUE(library->sources().empty());
    EXPECT_TRUE(sources->bookmarks().load().empty());
}

TEST_F(LibrarySourcesTest, ChoosingAKnownSourceOnlyOpensIt) {
    const fs::path root = mkdir("S");
    touch("S/a.jpg");
    chosen = root;
    sources->chooseFolder();
    // Checked before settle: the chosen folder is open as soon as chooseFolder returns, while the
    // source is still being built.
    EXPECT_EQ(library->currentFolderURL(), root);
    settle();
    EXPECT_EQ(library->sources().size(), 1u);
    // The bookmark is taken away by hand while the source stays, so a second choice that stored it
    // again would be noticed.
    sources->bookmarks().remove(root);
    sources->chooseFolder();
    settle();
    EXPECT_EQ(library->sources().size(), 1u);
    EXPECT_TRUE(sources->bookmarks().load().empty()); // not stored again

    // Without a chooser the view is asked, with the dialog's message.
    LibrarySources::Options o = sourceOptions();
    o.chooser = nullptr;
    auto* asking = new LibrarySources(*library, o);
    QSignalSpy spy(asking, &LibrarySources::folderChooserRequested);
    asking->chooseFolder();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("Choose a folder containing photos"));
    delete asking;
}

TEST_F(LibrarySourcesTest, RemovingASourceWhileItBuildsDropsTheBuild) {
    const fs::path root = mkdir("S");
    touch("S/a.jpg");
    sources->addSource(root, true);
    // Nothing has settled, so the source is removed while its build is pending; when the build
    // ends it must add neither the source nor its counts.
    sources->removeSource(root);
    settle();
    EXPECT_TRUE(library->sources().empty());
    EXPECT_TRUE(library->mediaCounts().empty());
    EXPECT_TRUE(sources->activeSecurityScopes().empty());
    EXPECT_TRUE(sources->bookmarks().load().empty());
}

TEST_F(LibrarySourcesTest, RemovingASourceDropsItsListingAndLoadingMarks) {
    const fs::path root = mkdir("S");
    mkdir("S/A/X");
    sources->addSource(root, false);
    settle();
    ASSERT_TRUE(sources->loadChildrenIfNeeded(root / "A"));
    sources->removeSource(root);
    // The marks must be gone right after the removal, without waiting for the listing to end.
    EXPECT_FALSE(library->loadingFolders().contains(root / "A"));
    EXPECT_FALSE(sources->isListing(root / "A"));
    settle();
    EXPECT_TRUE(library->sources().empty());
    // Checked once more after the listing has ended, as its late result must not put a mark or a
    // node back.
    EXPECT_TRUE(library->loadingFolders().empty());
}

TEST_F(LibrarySourcesTest, OpeningRevealsTheFolderBelowTheInnermostSource) {
    const fs::path p = mkdir("P");
    mkdir("P/Q/R/S/T");
    sources->addSource(p, false);
    settle();
    sources->openFolder(p / "Q" / "R" / "S");
    settle();
    const auto& expanded = library->expandedFolders();
    EXPECT_TRUE(expanded.contains(p));
    EXPECT_TRUE(expanded.contains(p / "Q"));
    EXPECT_TRUE(expanded.contains(p / "Q" / "R"));
    // Revealing expands the ancestors of the opened folder, not the folder itself.
    EXPECT_FALSE(expanded.contains(p / "Q" / "R" / "S"));
    // Adding the source listed just its first level, so finding S shows that the levels on the way
    // down were loaded for the reveal.
    ASSERT_TRUE(findFolderNode(library->sources()[0], p / "Q" / "R" / "S"));

    // With sources P and P/Q, P/Q/R is revealed under P/Q.
    library->setExpandedFolders({});
    sources->addSource(p / "Q", false);
    settle();
    // Both sources contain R, but the walk up stops at the nearest one: Q is expanded and P, which
    // was cleared above, stays closed.
    sources->revealFolder(p / "Q" / "R");
    settle();
    EXPECT_TRUE(library->expandedFolders().contains(p / "Q"));
    EXPECT_FALSE(library->expandedFolders().contains(p));
}

TEST_F(LibrarySourcesTest, OnlyTheLatestOfTwoQuickScansPublishes) {
    const fs::path root = mkdir("S");
    touch("S/b.jpg");
    touch("S/a.jpg");
    QSignalSpy published(sources, &LibrarySources::scanPublished);
    sources->scanFolder(root);
    // Started while the first scan is pending, so it replaces it. Its file to select must be the
    // one that counts.
    sources->scanFolder(root, root / "b.jpg");
    EXPECT_TRUE(library->isScanning());
    settle();
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(library->isScanning());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // The files were created as b then a, but the listing is sorted, so b.jpg is at index 1.
    EXPECT_EQ(library->selectedIndex(), 1);
    EXPECT_EQ(library->arCache().size(), 2u);
    EXPECT_EQ(prefetched, 2u);

    // A file to select that is gone leaves no selection; a plain rescan keeps it.
    sources->scanFolder(root, root / "gone.jpg");
    settle();
    EXPECT_FALSE(library->selectedIndex());
    library->setSelectedIndex(0);
    sources->scanFolder(root);
    settle();
    EXPECT_EQ(library->selectedIndex(), 0);
}

TEST_F(LibrarySourcesTest, PublishedRatiosReachTheGalleryWithTheDefaultForUnknownFiles) {
    const fs::path root = mkdir("S");
    // Written as 60 by 40 with orientation 6, a quarter turn, so the ratio expected below is 40/60
    // and not 60/40.
    test::scan::writeBytes(root / "turned.jpg", test::scan::jpegBytes(60, 40, 6));
    test::writeFile(root / "unknown.jpg", "not a photo");
    std::string why;
    // Writing the video can fail, and then its check below is left out.
    const bool video = test::scan::writeVideo(root / "upright.mp4", 160, 90, 90, 2, &why);
    LibrarySources::Options o = sourceOptions();
    // Puts the default readers in place of the fixture's, which would answer 1.0 for each file.
    o.readers = AspectRatioReaders{};
    auto* real = new LibrarySources(*library, o);
    real->scanFolder(root);
    // The fixture's settle watches its own sources, so the wait for this second object is written
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return real->pendingTasks() == 0; }, 10000));
    std::map<std::string, double> ratios;
    for (const auto& item : library->filteredItems()) ratios[item.url().filename().string()] = item.aspectRatio;
    EXPECT_DOUBLE_EQ(ratios.at("turned.jpg"), 40.0 / 60.0);
    // A file whose ratio cannot be read gets 1.5.
    EXPECT_DOUBLE_EQ(ratios.at("unknown.jpg"), 1.5);
    if (video) {
        // A 160 by 90 video turned by 90 degrees stands upright, giving 9/16, or 0.5625.
        EXPECT_NEAR(ratios.at("upright.mp4"), 9.0 / 16.0, 1e-9);
    }
    delete real;
}

TEST_F(LibrarySourcesTest, RemovingTheSourceMidScanPublishesNothing) {
    const fs::path root = mkdir("S");
    touch("S/a.jpg");
    sources->addSource(root, false);
    settle();
    // Keeps the scan in its reader, so the removal is certain to come before the scan can publish.
    gateOpen = false;
    QSignalSpy published(sources, &LibrarySources::scanPublished);
    sources->openFolder(root);
    EXPECT_TRUE(library->isScanning());
    sources->removeSource(root);
    gateOpen = true;
    settle();
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(library->isScanning());
    // The open folder lay in the removed source, so it is closed along with it.
    EXPECT_FALSE(library->currentFolderURL());
    EXPECT_TRUE(library->imageURLs().empty());
}

TEST_F(LibrarySourcesTest, OpeningResetsFiltersAndSelectionsEvenForTheOpenFolder) {
    const fs::path root = mkdir("S");
    touch("S/a.jpg");
    sources->openFolder(root);
    settle();
    library->setSelectedIndex(0);
    library->setSelectedURLs({root / "a.jpg"});
    library->setFilterMinRating(3);
    library->setFilterFlags(FlagFilter(FlagFilter::picks));
    library->setFilterPendingEdits(true);
    library->setFilterRatingComparison(RatingComparison::equal);
    // The same folder is opened again. The checks follow before settle, so the reset must happen
    // in the call and not with the new listing.
    sources->openFolder(root);
    EXPECT_FALSE(library->selectedIndex());
    EXPECT_TRUE(library->selectedURLs().empty());
    EXPECT_FALSE(library->isFilterActive());
    EXPECT_EQ(library->filterRatingComparison(), RatingComparison::greaterOrEqual);
    settle();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"a.jpg"});
}

// A folder switch is one ordered step: while the folder left ends, the
// library and the store still hold it; when the new one is announced, the
// store holds the new folder's sidecar and nothing of the old one.
TEST_F(LibrarySourcesTest, TheSwitchEndsTheOldFolderBeforeTheNewOneIsAnnounced) {
    // Both folders hold a file of the same name, rated 5 in A and 4 in B, so a rating left over
    // from A would show at once.
    const fs::path a = mkdir("A");
    const fs::path b = mkdir("B");
    touch("A/DSCF0001.JPG");
    touch("B/DSCF0001.JPG");
    test::writeFile(b / ".zarid-metadata.json", R"({"images":{"DSCF0001.JPG":{"rating":4}}})");
    sources->openFolder(a);
    settle();
    // The save is still waiting on the clock, which this test never advances; A's sidecar can get
    // the rating only from the switch itself.
    library->ratingStore()->setRating(5, "DSCF0001.JPG");

    std::vector<std::string> seen;
    QObject::connect(sources, &LibrarySources::folderClosing, [&](const QString& folder) {
        const fs::path closing(folder.toStdString());
        EXPECT_EQ(library->currentFolderURL(), closing);
        EXPECT_EQ(library->ratingStore()->currentDirectory(), closing);
        EXPECT_EQ(sources->folderPhase(), LibrarySources::FolderPhase::closing);
        seen.push_back("closing " + fs::path(folder.toStdString()).filename().string());
    });
    QObject::connect(sources, &LibrarySources::folderOpened, [&](const QString& folder) {
        EXPECT_EQ(library->currentFolderURL(), b);
        EXPECT_EQ(library->ratingStore()->currentDirectory(), b);
        EXPECT_EQ(library->ratingStore()->ratingOf(QStringLiteral("DSCF0001.JPG")), 4);
        EXPECT_EQ(sources->folderPhase(), LibrarySources::FolderPhase::open);
        seen.push_back("opened " + fs::path(folder.toStdString()).filename().string());
    });
    // Nothing announces the folder through its URL before its store is loaded.
    QObject::connect(library.get(), &PhotoLibrary::currentFolderURLChanged, [&] {
        // The URL is empty when a folder is closed, and then there is no store folder to compare
        // with.
        if (library->currentFolderURL()) {
            EXPECT_EQ(library->ratingStore()->currentDirectory(), library->currentFolderURL());
        }
    });
    sources->openFolder(b);
    // No settle comes between, so both signals must have been sent, in this order, before
    // openFolder returned.
    EXPECT_EQ(seen, (std::vector<std::string>{"closing A", "opened B"}));
    // A's change reached A's sidecar before B's was read.
    EXPECT_NE(test::readFile(a / ".zarid-metadata.json").find("\"rating\":5"), std::string::npos);

    seen.clear();
    sources->closeCurrentFolder();
    sources->closeCurrentFolder(); // nothing open: nothing closes
    EXPECT_EQ(seen, (std::vector<std::string>{"closing B"}));
    EXPECT_EQ(sources->folderPhase(), LibrarySources::FolderPhase::none);
}

TEST_F(LibrarySourcesTest, NestedSourcesKeepWhatTheInnerSourceHolds) {
    const fs::path a = mkdir("A");
    mkdir("A/B/C");
    touch("A/B/C/c.jpg");
    mkdir("A/Other");
    sources->addSource(a, false);
    sources->addSource(a / "B", false);
    settle();
    sources->openFolder(a / "B" / "C");
    settle();
    // A/B is a source of its own and still covers the open folder C, so C stays open with its
    // count, while A/Other has no source left and loses its count.
    sources->removeSource(a);
    ASSERT_EQ(library->sources().size(), 1u);
    EXPECT_EQ(library->currentFolderURL(), a / "B" / "C");
    EXPECT_EQ(listedNames(), std::vector<std::string>{"c.jpg"});
    EXPECT_TRUE(library->mediaCounts().count((a / "B" / "C").native()));
    EXPECT_FALSE(library->mediaCounts().count((a / "Other").native()));

    // A sibling whose name only starts the same is not covered.
    const fs::path photos = mkdir("Photos");
    const fs::path photos2 = mkdir("Photos 2");
    touch("Photos 2/x.jpg");
    sources->addSource(photos, false);
    settle();
    sources->openFolder(photos2);
    settle();
    sources->removeSource(photos);
    EXPECT_EQ(library->currentFolderURL(), photos2);
}

TEST_F(LibrarySourcesTest, RestoresStoredSourcesAndRenewsStaleOnes) {
    const fs::path real = mkdir("Real");
    const fs::path link = dir.path() / "Link";
    fs::create_directory_symlink(real, link);
    const fs::path gone = dir.path() / "Gone";
    QVariantMap map;
    map.insert(QString::fromStdString(link.string()), QByteArray::fromStdString(link.string()));
    // Each stored entry maps a path to the bytes of that path. Link can be resolved, while Gone
    // was never created.
    map.insert(QString::fromStdString(gone.string()), QByteArray::fromStdString(gone.string()));
    settings->setValue("zarid_DirectoryBookmarks", map);
    sources->restoreBookmarks();
    settle();
    ASSERT_EQ(library->sources().size(), 1u);
    // The source appears under the folder's real path, not under the link it was stored with.
    EXPECT_EQ(library->sources()[0].id, fs::canonical(real));
    const auto stored = sources->bookmarks().load();
    // The three are Link, Gone and the newly added real path.
    EXPECT_EQ(stored.size(), 3u); // the renewed entry joins; the failed one stays
    EXPECT_TRUE(stored.count(fs::canonical(real).native()));
    EXPECT_TRUE(loggedLine("restoreBookmarks: failed for " + log::priv(gone.string()) + ": " +
                           log::priv("The folder doesn\xE2\x80\x99t exist.")));
}

// A folder added through a symbolic link comes back at the next launch under
// its own path; "Remove from Library" there keeps it out of every later
// launch, and so does a removal in the launch that added it.
TEST_F(LibrarySourcesTest, ASourceAddedThroughALinkStaysRemoved) {
    // Resolved first because the temporary folder may itself be reached through a link, and the
    // shown path is compared with this one.
    const fs::path real = fs::canonical(mkdir("Card"));
    const fs::path link = dir.path() / "Link";
    fs::create_directory_symlink(real, link);
    // Acts as a restart: settings, clock and folders stay, while the library and its sources are
    // built anew and filled from the bookmarks. It settles first so that no work of the old
    // objects is pending when they go.
    const auto relaunch = [&] {
        settle();
        PhotoLibrary::Options o;
        o.scheduler = clock;
        library = std::make_unique<PhotoLibrary>(o); // its sources go with the old one
        sources = new LibrarySources(*library, sourceOptions());
        sources->restoreBookmarks();
        settle();
    };
    // The second round goes on from the first, so it also relies on the first having left no
    // source behind.
    for (const bool removedAfterARelaunch : {true, false}) {
        SCOPED_TRACE(removedAfterARelaunch ? "removed after a relaunch" : "removed in the same launch");
        sources->folderChosen(QString::fromStdString(link.string()));
        settle();
        if (removedAfterARelaunch) relaunch();
        ASSERT_EQ(library->sources().size(), 1u);
        const fs::path shown = library->sources()[0].id;
        // In the launch that added it, the source keeps the link's path; a restored one has the
        // real path.
        EXPECT_EQ(shown, removedAfterARelaunch ? real : link);
        sources->removeSource(shown);
        // After a relaunch the renewed entry stands beside the link's. Removing the shown source
        // must clear both, or the link's entry would bring it back at the next launch.
        EXPECT_TRUE(sources->bookmarks().load().empty());
        relaunch();
        EXPECT_TRUE(library->sources().empty());
    }
}

} // namespace
} // namespace zarid
