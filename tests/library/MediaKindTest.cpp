/*
 * Checks two value types of the library: the mapping from file extension to media kind, and the
 * folder tree node with its equality, hash and search. The kind tests run a table of paths through
 * mediaKindOf. The tree tests build nested nodes with a small helper and depend on the difference
 * between a folder that was never listed and one listed as empty.
 */
#include <gtest/gtest.h>

#include "library/FolderNode.hpp"
#include "library/MediaKind.hpp"

namespace zarid {
namespace {

TEST(MediaKind, TableHasTwentyExtensionsAndClassifiesWithoutCase) {
    // Both tables must have the same size, so an extension added to one has to show up in the
    // other.
    EXPECT_EQ(mediaKindByExtension().size(), 20u);
    EXPECT_EQ(supportedExtensions().size(), 20u);
    struct Case {
        const char* file;
        std::optional<MediaKind> kind;
    };
    // The whole last extension decides. A leading dot does not start one, so "/p/.jpg" has no
    // kind, and a dot in a folder name is ignored. "jpeg2" shows that a matching beginning is not
    // enough.
    const Case cases[] = {
        {"/p/a.JPG", MediaKind::jpeg},   {"/p/a.Jpeg", MediaKind::jpeg}, {"/p/a.jpg", MediaKind::jpeg},
        {"/p/a.TIF", MediaKind::tiff},   {"/p/a.MP4", MediaKind::video}, {"/p/a.heif", MediaKind::heic},
        {"/p/a.HEIC", MediaKind::heic},  {"/p/a.RAF", MediaKind::raw},   {"/p/a.dng", MediaKind::raw},
        {"/p/a.m4v", MediaKind::video},  {"/p/a.png", MediaKind::png},   {"/p/a.b.srw", MediaKind::raw},
        {"/p/a.jpe", std::nullopt},      {"/p/a.gif", std::nullopt},     {"/p/a.crw", std::nullopt},
        {"/p/a.avi", std::nullopt},      {"/p/README", std::nullopt},    {"/p/.zarid-metadata.json", std::nullopt},
        {"/p/.jpg", std::nullopt},       {"/p/a.", std::nullopt},        {"/p.jpg/readme", std::nullopt},
        {"/p/a.jpeg2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaKindOf(c.file), c.kind) << c.file;
    EXPECT_TRUE(isEditable(MediaKind::jpeg));
    EXPECT_FALSE(isEditable(MediaKind::heic));
    EXPECT_FALSE(isEditable(std::nullopt));
}

// Leaving out the children means the folder was never listed, while an empty vector means it was
// listed and has no subfolders. The name comes from the last path component.
FolderNode node(const std::string& path, std::optional<std::vector<FolderNode>> children = std::nullopt) {
    return FolderNode{path, std::filesystem::path(path).filename().string(), std::move(children), false};
}

TEST(FolderNode, EqualityAndHashCoverTheWholeSubtree) {
    FolderNode unlisted = node("/a");
    FolderNode listedEmpty = node("/a", std::vector<FolderNode>{});
    EXPECT_NE(unlisted, listedEmpty);
    // Unequal values may share a hash in general. Requiring different ones here makes sure that
    // the listed state goes into the hash.
    EXPECT_NE(hashValue(unlisted), hashValue(listedEmpty));

    FolderNode root = node("/a", std::vector<FolderNode>{node("/a/b", std::vector<FolderNode>{node("/a/b/c")})});
    FolderNode changed = root;
    (*(*changed.children)[0].children)[0].children = std::vector<FolderNode>{};
    // The change lies two levels down, where /a/b/c goes from unlisted to listed and empty. A
    // comparison that stopped at the direct children would miss it.
    EXPECT_NE(root, changed);
    EXPECT_NE(hashValue(root), hashValue(changed));
    FolderNode copy = root;
    EXPECT_EQ(root, copy);
    EXPECT_EQ(hashValue(root), hashValue(copy));
    copy.isSource = true;
    EXPECT_NE(root, copy);
}

TEST(FolderNode, FindSearchesListedSubtreesDepthFirst) {
    FolderNode root = node("/a", std::vector<FolderNode>{node("/a/b", std::vector<FolderNode>{node("/a/b/c")}),
                                                         node("/a/d")});
    // The result points into the tree that was passed in and is no copy, so it is valid only as
    // long as that tree is neither destroyed nor restructured.
    EXPECT_EQ(findFolderNode(root, "/a"), &root);
    ASSERT_NE(findFolderNode(root, "/a/b/c"), nullptr);
    EXPECT_EQ(findFolderNode(root, "/a/b/c")->name, "c");
    EXPECT_EQ(findFolderNode(root, "/a/d")->id, "/a/d");
    // Below a folder that was never listed nothing is found.
    EXPECT_EQ(findFolderNode(root, "/a/d/e"), nullptr);
    // Paths are compared with case, so /a/B is a different folder from /a/b.
    EXPECT_EQ(findFolderNode(root, "/a/B"), nullptr);
}

} // namespace
} // namespace zarid
