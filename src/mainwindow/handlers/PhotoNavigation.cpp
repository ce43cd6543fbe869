/*
 * Moves the window between modes and keeps the editor's document in step with the library's
 * selection. The roads into the editor check the file's kind, select the photo where needed and
 * end in loadSelectedImage, which empties the undo history and starts the decode. Operations that
 * change the selection themselves hold a Steering object, so followSelection ignores those changes
 * and the photo is not loaded twice. Selection changes from elsewhere reach the editor through
 * followSelection.
 */
#include "mainwindow/handlers/PhotoNavigation.hpp"

#include <algorithm>

#include "core/Log.hpp"
#include "library/MediaKind.hpp"
#include "library/services/PhotoLibrary.hpp"

namespace zarid::mainwindow {

namespace {
constexpr const char* kPhotoNavigationLog = "Navigation";

bool isJpeg(const std::filesystem::path& file) { return isEditable(mediaKindOf(file)); }

// One of the navigation's own operations under way, for as long as it lives.
class Steering {
public:
    // A count instead of a flag lets operations nest: an inner one takes it from 1 to 2 and back
    // to 1, and the outer is still covered. The destructor also covers early returns.
    explicit Steering(int& count) : count_(count) { ++count_; }
    ~Steering() { --count_; }
    Steering(const Steering&) = delete;
    Steering& operator=(const Steering&) = delete;

private:
    int& count_;
};
} // namespace

PhotoNavigation::PhotoNavigation(PhotoLibrary& library, NavigationHost& host, DialogContext dialogs)
    : library_(library), host_(host), dialogs_(std::move(dialogs)) {}

void PhotoNavigation::flushSidecar() {
    if (auto* store = library_.ratingStore()) store->flush();
}

// Choosing the mode already shown writes nothing and keeps the selection; for the recipes it
// rebuilds the view.
void PhotoNavigation::selectMode(ViewMode mode) {
    const Steering steering(steering_);
    if (mode != host_.viewMode()) {
        flushSidecar();
        applyMode(mode);
        return;
    }
    if (mode == ViewMode::recipes) host_.renewRecipeView();
}

// The kind check comes before any change, so a refusal keeps both the multiple selection and the
// mode. With no photo selected the editor still opens, and loadSelectedImage only logs.
void PhotoNavigation::applyMode(ViewMode mode) {
    if (mode == ViewMode::editor) {
        if (auto selected = library_.selectedImageURL(); selected && !isJpeg(*selected)) {
            raiseNonEditableAlert(*selected);
            return;
        }
    }
    if (mode != ViewMode::library) library_.clearSelection();
    host_.setViewMode(mode);
    if (mode == ViewMode::editor) loadSelectedImage();
}

// The photo is selected before its kind is checked, so a refused file stays selected while the
// mode is unchanged.
void PhotoNavigation::openImage(std::int64_t index) {
    const Steering steering(steering_);
    library_.clearSelection();
    library_.selectImage(index);
    const auto selected = library_.selectedImageURL();
    if (!selected) return;
    if (isJpeg(*selected)) {
        loadSelectedImage();
        host_.setViewMode(ViewMode::editor);
    } else {
        raiseNonEditableAlert(*selected);
    }
}

// Walks the filtered list from the neighbour in the step's direction, passing over files the
// editor cannot open. With a JPEG, another kind and a JPEG, a neighbour index of 1 and step 1, it
// skips 1 and opens 2. It does not wrap: at the end of the list the current photo stays.
void PhotoNavigation::stepSelection(std::int64_t step) {
    const auto& filtered = library_.filteredImageURLs();
    const auto selected = library_.selectedImageURL();
    if (!selected) return;
    auto i = library_.neighbourIndex(*selected, step);
    if (!i) return;
    const std::int64_t d = step < 0 ? -1 : 1;
    for (std::int64_t k = *i; k >= 0 && k < static_cast<std::int64_t>(filtered.size()); k += d) {
        const auto& file = filtered[static_cast<std::size_t>(k)];
        if (!isJpeg(file)) continue;
        // navigateEditor counts positions in the unfiltered list, so the filtered position has to
        // be converted.
        if (auto j = library_.unfilteredIndex(file)) {
            navigateEditor(*j);
            return;
        }
    }
}

void PhotoNavigation::navigateEditor(std::int64_t index) {
    const auto& urls = library_.imageURLs();
    if (index < 0 || index >= static_cast<std::int64_t>(urls.size())) return;
    const Path file = urls[static_cast<std::size_t>(index)];
    if (!isJpeg(file)) {
        raiseNonEditableAlert(file);
        return;
    }
    const Steering steering(steering_);
    // Pending sidecar changes are written before the selection moves on.
    flushSidecar();
    library_.selectImage(index);
    loadSelectedImage();
}

void PhotoNavigation::raiseNonEditableAlert(const Path& file) {
    dialogs_.state.nonEditableKind = mediaKindOf(file);
    dialogs_.state.showNonEditableAlert = true;
    dialogs_.notify();
}

void PhotoNavigation::loadSelectedImage() {
    const auto selected = library_.selectedImageURL();
    if (!selected) {
        log::info(kPhotoNavigationLog, "loadSelectedImage: selectedURL=nil \xE2\x80\x94 skipped");
        return;
    }
    log::debug(kPhotoNavigationLog, "loadSelectedImage: " + log::priv(selected->filename().string()));
    // Emptied before the new document loads, so no undo step of the previous photo can be applied
    // to this one.
    host_.clearUndoHistory();
    host_.loadDocument(*selected);
}

// The comparison with the document's file stops a reload that would throw away the undo history of
// a photo already open.
void PhotoNavigation::followSelection() {
    if (steering_ > 0 || host_.viewMode() != ViewMode::editor) return;
    const auto selected = library_.selectedImageURL();
    if (!selected || host_.documentFile().native() == selected->native()) return;
    if (!isJpeg(*selected)) {
        log::info(kPhotoNavigationLog, "followSelection: not editable, back to the library");
        // Going to the library neither raises the alert nor clears the selection, so the file
        // stays selected there.
        selectMode(ViewMode::library);
        return;
    }
    loadSelectedImage();
}

// Searches forward from the position, then backward. With four files where only 0 is a JPEG and
// from is 2, it tries 2 and 3, then 1, and returns 0. The min keeps the backward search in range
// when from lies past the end.
std::optional<std::int64_t> PhotoNavigation::nearestJpeg(std::int64_t from) const {
    const auto& urls = library_.imageURLs();
    const auto n = static_cast<std::int64_t>(urls.size());
    for (std::int64_t k = from; k < n; ++k)
        if (isJpeg(urls[static_cast<std::size_t>(k)])) return k;
    for (std::int64_t k = std::min(from, n) - 1; k >= 0; --k)
        if (isJpeg(urls[static_cast<std::size_t>(k)])) return k;
    return std::nullopt;
}

void PhotoNavigation::deleteSelectedPhotos() {
    // The delete itself can move the selection, so steering starts before it and the editor loads
    // only the photo chosen below.
    const Steering steering(steering_);
    const auto trashed = library_.deleteSelection();
    if (trashed.empty()) return;
    host_.thumbnailsChanged(trashed);
    if (host_.viewMode() != ViewMode::editor) return;
    const auto selected = library_.selectedIndex();
    const auto target = selected ? nearestJpeg(*selected) : std::nullopt;
    if (!target) {
        // Nothing the editor can open is left.
        host_.resetEditState();
        host_.setViewMode(ViewMode::library);
        return;
    }
    // A target exists only when there is a selected index, so reading it here is valid.
    if (*target != *selected) library_.selectImage(*target);
    loadSelectedImage();
}

// Takes the filtered photos only, so those hidden by a filter are not selected.
void PhotoNavigation::selectAll() {
    if (host_.viewMode() != ViewMode::library) return;
    PathSet all;
    for (const auto& file : library_.filteredImageURLs()) all.insert(file);
    library_.setSelectedURLs(std::move(all));
}

void PhotoNavigation::zoomThumbnails(double step) {
    if (host_.viewMode() != ViewMode::library) return;
    // The scale stays between 0.5 and 2.0: 1.9 with a step of 0.25 gives 2.0.
    host_.setThumbnailScale(std::clamp(host_.thumbnailScale() + step, 0.5, 2.0));
}

} // namespace zarid::mainwindow
