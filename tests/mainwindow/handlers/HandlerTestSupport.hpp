#pragma once
// A photo library for the handlers' tests: the sidecar's delayed save on a
// manual clock, aspect ratios never read.
#include <memory>
#include <vector>

#include "editor/services/UndoHistory.hpp"
#include "library/maintenance/InterruptedSplitLookup.hpp"
#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "mainwindow/handlers/EditHistoryCommands.hpp"
#include "mainwindow/handlers/LibraryActions.hpp"
#include "mainwindow/handlers/PhotoNavigation.hpp"
#include "mainwindow/handlers/SlotOneRender.hpp"

namespace zarid::test {

using namespace zarid::mainwindow;
using Path = std::filesystem::path;

// The window as these operations see it, recording what they ask of it.
class FakeWindow : public NavigationHost, public EditHistoryHost, public SlotOneHost {
public:
    ViewMode mode = ViewMode::library;
    int recipeViews = 0;
    int undoClears = 0;
    // Grows with each load, and its last entry doubles as the current document; while it is empty,
    // documentFile returns an empty path.
    std::vector<Path> loaded;
    int editResets = 0;
    std::vector<Path> invalidated;
    int thumbnailVersion = 0;
    double scale = 1.0;
    EditState edit;
    bool committed = false;
    int animatedWrites = 0;
    UndoHistory history;

    // Brings the window back to its starting values between cases. The history is cleared directly
    // rather than through clearUndoHistory, which would leave undoClears at 1. A newly added
    // recording member has to be reset here too.
    void resetRecording() {
        mode = ViewMode::library;
        recipeViews = undoClears = editResets = thumbnailVersion = animatedWrites = 0;
        loaded.clear();
        invalidated.clear();
        scale = 1.0;
        edit = {};
        committed = false;
        history.clear();
    }

    ViewMode viewMode() const override { return mode; }
    void setViewMode(ViewMode m) override { mode = m; }
    void renewRecipeView() override { ++recipeViews; }
    // Really empties the history besides counting, so a later undo in the same test finds nothing.
    void clearUndoHistory() override {
        ++undoClears;
        history.clear();
    }
    void loadDocument(const Path& file) override { loaded.push_back(file); }
    Path documentFile() const override { return loaded.empty() ? Path() : loaded.back(); }
    void resetEditState() override {
        ++editResets;
        edit.reset();
    }
    // Paths accumulate over calls, and the version rises by one per call even if the list is
    // empty.
    void thumbnailsChanged(const std::vector<Path>& trashed) override {
        invalidated.insert(invalidated.end(), trashed.begin(), trashed.end());
        ++thumbnailVersion;
    }
    double thumbnailScale() const override { return scale; }
    void setThumbnailScale(double s) override { scale = s; }

    const EditState& editState() const override { return edit; }
    // The new state applies at once; only the counter tells an animated write from a direct change
    // to edit.
    void setEditStateAnimated(const EditState& s) override {
        edit = s;
        ++animatedWrites;
    }
    bool cropCommitted() const override { return committed; }
    void setCropCommitted(bool c) override { committed = c; }
    UndoHistory& undoHistory() override { return history; }

    InspectorPanel activePanel() const override { return InspectorPanel::info; }
    std::shared_ptr<const Rgba8Image> documentImage() const override { return nullptr; }
    QUrl documentFileURL() const override { return {}; }
};


// The caller keeps its own pointer to the clock, since advancing it is how a test lets delayed
// work run.
inline PhotoLibrary::Options manualLibraryOptions(std::shared_ptr<ManualScheduler> clock) {
    PhotoLibrary::Options o;
    o.scheduler = std::move(clock);
    o.aspectRatio = [](const std::filesystem::path&) -> std::optional<double> { return std::nullopt; };
    return o;
}

// The library's split lookup over the given sources; the reports recorded.
class SplitLibrary : public LibraryActions {
public:
    // These two are read afresh on each lookup, so a test may change them between calls.
    std::vector<Path> roots;
    std::optional<Path> open;
    std::vector<std::pair<Path, SplitOutcome>> finished;

    void deleteFolder(const Path&) override {}
    // Returns the parent itself, so no new path comes into being.
    Path createSubfolder(std::string_view, const Path& parent, bool) override { return parent; }
    void movePhotos(const std::vector<Path>&, const Path&) override {}
    void duplicatePhotos(const std::vector<Path>&, const Path&) override {}
    std::vector<Path> findInterruptedSplit() const override { return findInterruptedSplitFolders(roots, open); }
    void splitDidFinish(const Path& folder, const SplitOutcome& outcome) override { finished.emplace_back(folder, outcome); }
    bool refuseWhenHeld(const std::vector<Path>&) override { return false; }
    void openFolder(const Path&) override {}
    void rebuildFolderTree(const Path&) override {}
    void refreshMediaCounts(const Path&) override {}
};

} // namespace zarid::test
