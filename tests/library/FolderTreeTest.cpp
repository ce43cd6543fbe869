/*
 * Tests path covering and the folder tree built on disk, then edits to a tree held in memory.
 * Covering and rerooting work on path text, so their cases need no real folders. In a node, absent
 * children mean not listed yet, while an empty list means listed and found empty; the filling and
 * replacing functions depend on that difference.
 */
#include <gtest/gtest.h>

#include "library/FolderCovering.hpp"
#include "library/FolderTree.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;

TEST(FolderCovering, CoversOnPathTextWithASeparator) {
    struct Case {
        const char* path;
        const char* folder;
        bool covered;
    };
    // A shared prefix is not enough: "/P/Photos 2" begins with "/P/Photos" but no separator
    // follows. The root is the special case, as it already ends in one.
    const Case cases[] = {
        {"/P/Photos", "/P/Photos", true},  {"/P/Photos/a", "/P/Photos", true}, {"/P/Photos 2", "/P/Photos", false},
        {"/P/Photos2/a", "/P/Photos", false}, {"/P", "/P/Photos", false},       {"/anything", "/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isCoveredBy(c.path, c.folder), c.covered) << c.path << " in " << c.folder;
    EXPECT_EQ(canonicalFolder("/a/b/"), fs::path("/a/b"));
    EXPECT_EQ(canonicalFolder("/a/./b//c/.."), fs::path("/a/b"));
    EXPECT_EQ(canonicalFolder("/"), fs::path("/"));
    EXPECT_EQ(rerootPath("/A/B/c.jpg", "/A", "/Z").value(), fs::path("/Z/B/c.jpg"));
    // Moving the old folder itself gives the new folder with no trailing separator.
    EXPECT_EQ(rerootPath("/A", "/A", "/Z").value(), fs::path("/Z"));
    EXPECT_FALSE(rerootPath("/A 2/c.jpg", "/A", "/Z"));
    const std::vector<FolderNode> sources{{"/P", "P", std::nullopt, true}, {"/Q/R", "R", std::nullopt, true}};
    EXPECT_TRUE(isWithinSources("/Q/R/S", sources));
    EXPECT_FALSE(isWithinSources("/Q", sources));
}

TEST(FolderTree, BuildsTwoCountedLevels) {
    test::TempDir dir;
    // Three of these count: the upper-case extension does, the text file and the dot file do not.
    for (const char* f : {"1.jpg", "2.JPG", "3.mov", "x.txt", ".h.jpg"}) test::writeFile(dir / f, "x");
    fs::create_directories(dir / "A" / "Deep");
    fs::create_directories(dir / "B");
    fs::create_directories(dir / ".hidden");
    for (const char* f : {"a1.jpg", "a2.jpg"}) test::writeFile(dir / "A" / f, "x");
    test::writeFile(dir / "A" / "Deep" / "d.jpg", "x");

    const auto build = buildFolderTree(dir.path(), true, true);
    EXPECT_TRUE(build.node.isSource);
    EXPECT_EQ(build.node.name, dir.path().filename().string());
    ASSERT_TRUE(build.node.children);
    ASSERT_EQ(build.node.children->size(), 2u);
    const auto& a = build.node.children->at(0);
    EXPECT_EQ(a.name, "A");
    // A does contain Deep, but at this depth its children are left unlisted rather than empty.
    EXPECT_FALSE(a.children);
    EXPECT_FALSE(a.isSource);
    std::map<std::string, FolderMediaCounts> counts(build.counts.begin(), build.counts.end());
    // Checked before the lookups below, because operator[] adds a zero entry for a missing key and
    // B's expected count is zero.
    EXPECT_EQ(counts.size(), 3u); // root, A, B: never the level below
    EXPECT_EQ(counts[dir.path().native()].total, 3); // not summed over subfolders
    EXPECT_EQ(counts[(dir / "A").native()].total, 2);
    EXPECT_EQ(counts[(dir / "B").native()].total, 0);

    const auto children = buildChildNodes(dir / "A");
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].node.name, "Deep");
    // The count belongs to the child: Deep holds one photo, while its parent A holds two.
    EXPECT_EQ(children[0].counts.at(0).second.total, 1);
    EXPECT_TRUE(buildChildNodes(dir / "missing").empty());
}

TEST(FolderTree, FillsAndReplacesChildrenInPlace) {
    FolderNode root{"/S", "S", std::vector<FolderNode>{{"/S/A", "A", std::nullopt, false}, {"/S/B", "B", std::vector<FolderNode>{}, false}}, true};
    const std::vector<FolderNode> kids{{"/S/A/x", "x", std::nullopt, false}};
    EXPECT_FALSE(hasLoadedChildren(root, "/S/A"));
    EXPECT_TRUE(hasLoadedChildren(root, "/S/B"));
    EXPECT_FALSE(hasLoadedChildren(root, "/S/A/x"));
    EXPECT_TRUE(fillChildrenIfMissing(root, "/S/A", kids));
    EXPECT_TRUE(hasLoadedChildren(root, "/S/A"));
    // Returns true although B keeps its empty list, so the result does not mean that anything was
    // filled.
    EXPECT_TRUE(fillChildrenIfMissing(root, "/S/B", kids));
    EXPECT_TRUE(root.children->at(1).children->empty()); // already listed: kept
    EXPECT_TRUE(replaceChildren(root, "/S/B", kids));
    EXPECT_EQ(root.children->at(1).children->size(), 1u);
    EXPECT_FALSE(replaceChildren(root, "/elsewhere", kids));

    // Renames the node and rewrites the paths below it. The child checked last is there because A
    // was filled earlier.
    rerootTree(root, "/S/A", "/S/Trip");
    EXPECT_EQ(root.children->at(0).id, fs::path("/S/Trip"));
    EXPECT_EQ(root.children->at(0).name, "Trip");
    EXPECT_EQ(root.children->at(0).children->at(0).id, fs::path("/S/Trip/x"));
}

} // namespace
} // namespace zarid
