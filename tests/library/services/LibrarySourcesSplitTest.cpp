// The library's side of a split: finding interrupted splits and catching up
// after a split ended.
#include <QTest>

#include "LibraryFixture.hpp"
#include "library/SidecarFile.hpp"
#include "library/maintenance/SplitTestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using LibrarySourcesSplitTest = test::LibraryFixture;

TEST_F(LibrarySourcesSplitTest, FindsJournalsInSourcesTheirChildrenAndTheOpenFolder) {
    EXPECT_TRUE(sources->findInterruptedSplit().empty()); // no sources: nothing looked at
    const fs::path root = mkdir("Root");
    mkdir("Root/Child/Deep/Deeper");
    mkdir("Root/.hidden");
    for (const char* f : {"Root", "Root/Child", "Root/.hidden", "Root/Child/Deep/Deeper"})
        test::writeFile(dir / f / ".zarid-split-progress.json", "{}");
    sources->addSource(root, false);
    settle();
    EXPECT_EQ(sources->findInterruptedSplit(), (std::vector<fs::path>{root, root / "Child"}));
    // The open folder deeper down is found too, so its split can be resolved.
    sources->openFolder(root / "Child/Deep/Deeper");
    settle();
    EXPECT_EQ(sources->findInterruptedSplit(),
              (std::vector<fs::path>{root, root / "Child", root / "Child/Deep/Deeper"}));
}

TEST_F(LibrarySourcesSplitTest, AfterASplitOfAnotherFolderTheTreeAndCountsCatchUp) {
    const fs::path root = mkdir("Root");
    const fs::path trip = mkdir("Root/Trip");
    touch("Root/Trip/a.jpg");
    touch("Root/Other/o.jpg");
    sources->addSource(root, false);
    settle();
    sources->openFolder(root / "Other");
    settle();
    library->ratingStore()->setRating(2, "o.jpg");
    // The split moved a.jpg into a day folder.
    fs::create_directory(trip / "2024-05-17");
    fs::rename(trip / "a.jpg", trip / "2024-05-17/a.jpg");
    const auto scansBefore = library->scanGeneration();
    sources->splitDidFinish(trip, SplitOutcome{10, 3, 12, 4, true, {}});
    settle();
    EXPECT_TRUE(library->expandedFolders().contains(trip));
    EXPECT_EQ(library->scanGeneration(), scansBefore); // not the open folder: no scan
    EXPECT_EQ(library->ratingStore()->ratings().at("o.jpg").rating, 2);
    const FolderNode* node = nullptr;
    for (const auto& c : *library->sources()[0].children)
        if (c.id == trip) node = &c;
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->children);
    ASSERT_EQ(node->children->size(), 1u);
    EXPECT_EQ(node->children->at(0).name, "2024-05-17");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& counts = library->mediaCounts();
        return counts.count(trip.native()) && counts.at(trip.native()).total == 0 &&
               counts.count((trip / "2024-05-17").native());
    }, 5000));
    EXPECT_EQ(library->mediaCounts().at((trip / "2024-05-17").native()).total, 1);
    EXPECT_TRUE(loggedLine("split done: source=<private> movedGroups=3/10 movedFiles=4/12 cancelled=true"));
}

TEST_F(LibrarySourcesSplitTest, AfterASplitOfTheOpenFolderItsListingAndSidecarAreTheDisks) {
    const fs::path trip = mkdir("Trip");
    touch("Trip/a.jpg");
    touch("Trip/b.jpg");
    sources->addSource(trip, false);
    settle();
    sources->openFolder(trip);
    settle();
    library->ratingStore()->setRating(5, "a.jpg");
    library->ratingStore()->flush(); // as the main window does before a split
    ASSERT_EQ(listedNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // The split moved a.jpg and carried its rating.
    fs::create_directory(trip / "2024-05-17");
    fs::rename(trip / "a.jpg", trip / "2024-05-17/a.jpg");
    test::writeSidecar(trip / "2024-05-17", {{"a.jpg", ImageRating{std::nullopt, 5}}});
    SidecarFile::remove(trip);
    sources->splitDidFinish(trip, SplitOutcome{2, 1, 2, 1, false, {}});
    settle();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"b.jpg"});
    EXPECT_TRUE(library->ratingStore()->ratings().empty());
    EXPECT_FALSE(fs::exists(SidecarFile::location(trip))); // nothing written back over the split's work
    EXPECT_TRUE(library->expandedFolders().contains(trip));
    EXPECT_EQ(library->sources()[0].children->size(), 1u);
}

} // namespace
} // namespace zarid
