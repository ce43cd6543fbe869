/*
 * Tests open a folder of photos first, then ask for gallery actions built over the same library,
 * sources and file operations. Unless a test passes its own, the actions get pointers to the
 * fixture's clipboard and revealer, which the test reads back afterwards. SetUp has to run first,
 * because the actions dereference the operations made there.
 */
#pragma once
// A library over a temporary folder of small JPEGs, with the gallery's
// actions on an in-memory clipboard and a recording revealer.
#include "library/ScanFixtures.hpp"
#include "library/services/LibraryFixture.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/services/FolderOperations.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "platform/FileClipboard.hpp"
#include "platform/FileRevealer.hpp"

namespace zarid::test {

class RecordingRevealer final : public platform::FileRevealer {
public:
    // One entry per call, so the outer size counts calls.
    void reveal(const std::vector<std::filesystem::path>& items) override { revealed.push_back(items); }
    std::vector<std::vector<std::filesystem::path>> revealed;
};

class ViewsFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        operations = std::make_unique<PhotoOperations>(*sources);
        folders = std::make_unique<FolderOperations>(*sources);
    }
    void TearDown() override {
        // The actions were built over the library and sources, so they go before the base
        // teardown.
        actionsPtr.reset();
        LibraryFixture::TearDown();
    }

    // n photos "IMG_000i.jpg" in `rel`, which becomes a source and opens.
    fs::path openPhotos(const std::string& rel, int n) {
        const fs::path folder = mkdir(rel);
        // The number is not padded: i = 10 gives IMG_00010.jpg, which sorts before IMG_0002.jpg,
        // so text order follows i only up to ten photos.
        for (int i = 0; i < n; ++i) writePhoto(folder / ("IMG_000" + std::to_string(i) + ".jpg"));
        sources->addSource(folder, true);
        sources->openFolder(folder);
        settle();
        return folder;
    }
    static void writePhoto(const fs::path& file, int w = 30, int h = 20) { scan::writeBytes(file, scan::jpegBytes(w, h)); }

    // Each call destroys the previous actions, leaving earlier returned references dangling.
    GalleryItemActions& actions(GalleryItemActions::Options o = {}) {
        if (!o.clipboard) o.clipboard = &clipboard;
        if (!o.revealer) o.revealer = &revealer;
        if (o.clickIntervalMs < 0) o.clickIntervalMs = 0;
        // Overrides whatever the caller set.
        o.buildMenusInline = true;
        actionsPtr = std::make_unique<GalleryItemActions>(*library, *sources, *operations, o);
        return *actionsPtr;
    }
    fs::path photo(int i) const { return library->imageURLs().at(static_cast<std::size_t>(i)); }
    std::vector<fs::path> selection() const { return library->selectedURLs().members(); }

    // Declared before actionsPtr, so destroyed after the actions that point to it.
    platform::MemoryFileClipboard clipboard;
    RecordingRevealer revealer;
    std::unique_ptr<PhotoOperations> operations;
    std::unique_ptr<FolderOperations> folders;
    std::unique_ptr<GalleryItemActions> actionsPtr;
};

} // namespace zarid::test
