/*
 * Keeps the state of a panel that follows the library's selected file. A new selection or a change
 * of active_ goes through startPreview, which clears the old picture and asks the loader for a new
 * one; the answer comes back later in loaded, which keeps it only if it still fits. Stars and flag
 * are not stored here but read from the rating store at each call, so its change signal is simply
 * passed on. A rename is pending for as long as renamingFile_ is not empty.
 */
#include "library/views/PreviewPanelViewModel.hpp"

#include <filesystem>

#include "core/Log.hpp"
#include "library/MediaKind.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "platform/PathText.hpp"

namespace zarid {

namespace {
constexpr const char* kPreviewPanelViewModelLog = "PreviewPanel";
} // namespace

PreviewPanelViewModel::PreviewPanelViewModel(PhotoLibrary& library, PhotoOperations& operations,
                                             PreviewLoader::Decoder decoder, QObject* parent)
    : QObject(parent), library_(library), operations_(operations), loader_(std::move(decoder)) {
    connect(&library_, &PhotoLibrary::selectedImageChanged, this, &PreviewPanelViewModel::selectionMoved);
    connect(library_.ratingStore(), &RatingStore::ratingsChanged, this, &PreviewPanelViewModel::ratingChanged);
    connect(&loader_, &PreviewLoader::finished, this, &PreviewPanelViewModel::loaded);
    // A rename belongs to its folder: leaving the folder calls it off.
    connect(&operations_.sources(), &LibrarySources::folderClosing, this, &PreviewPanelViewModel::cancelRename);
    // Takes over a selection that was made before this object existed. With none, the path equals
    // the initial empty one and nothing is emitted.
    selectionMoved();
}

QString PreviewPanelViewModel::fileName() const { return QString::fromStdString(qStringToPath(selectedPath_).filename().string()); }

int PreviewPanelViewModel::currentRating() const {
    if (selectedPath_.isEmpty()) return 0;
    const auto& ratings = library_.ratingStore()->ratings();
    // Ratings are looked up by file name without its folder; a file with no entry counts as 0
    // stars.
    auto it = ratings.find(qStringToPath(selectedPath_).filename().string());
    return it == ratings.end() ? 0 : static_cast<int>(it->second.rating);
}

QString PreviewPanelViewModel::currentFlag() const {
    if (selectedPath_.isEmpty()) return {};
    const auto& ratings = library_.ratingStore()->ratings();
    auto it = ratings.find(qStringToPath(selectedPath_).filename().string());
    // A file may have an entry without a flag, which reads as empty text just like a missing
    // entry.
    if (it == ratings.end() || !it->second.flag) return {};
    return QString::fromLatin1(imageFlagText(*it->second.flag));
}

void PreviewPanelViewModel::setRenamingFile(const QString& path) {
    if (path == renamingFile_) return;
    renamingFile_ = path;
    emit renamingFileChanged();
}

bool PreviewPanelViewModel::isRenamingSelected() const {
    return !renamingFile_.isEmpty() && renamingFile_ == selectedPath_;
}

// Switching off runs startPreview too, which then only clears the picture and the waiting request.
// Switching on again decodes the file afresh.
void PreviewPanelViewModel::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    startPreview();
}

void PreviewPanelViewModel::selectionMoved() {
    const QString path = library_.selectedImagePath();
    if (path == selectedPath_) return;
    // Set before the signals, since their receivers read the name, rating and rename state through
    // this path.
    selectedPath_ = path;
    emit selectionChanged();
    emit renamingFileChanged(); // isRenamingSelected follows the selection
    emit ratingChanged();
    startPreview();
}

void PreviewPanelViewModel::startPreview() {
    const std::string id = selectedPath_.isEmpty() ? std::string("nil") : log::priv(qStringToPath(selectedPath_).filename().string());
    log::debug(kPreviewPanelViewModelLog, "preview task: id=" + id);
    // Nothing of the previous file is kept for the next.
    previewImage_ = QImage();
    previewLoadFailed_ = false;
    isVideo_ = false;
    // Done even when the new selection is a video or nothing, so that no decode starts for a file
    // already left.
    loader_.cancelWaiting();
    if (active_ && !selectedPath_.isEmpty()) {
        const auto kind = mediaKindOf(qStringToPath(selectedPath_));
        if (kind == MediaKind::video) {
            isVideo_ = true;
        } else {
            // The cache's counters serve only the log line below.
            const auto d = ThumbnailCache::shared().diagnostics();
            log::debug(kPreviewPanelViewModelLog, "preview decode start: " + id + " inFlight=" + std::to_string(d.inFlight) +
                                 " actS=" + std::to_string(d.activeCountSmall) + " actL=" +
                                 std::to_string(d.activeCountLarge) + " waitS=" + std::to_string(d.waitersSmall) +
                                 " waitL=" + std::to_string(d.waitersLarge));
            loader_.request(selectedPath_);
        }
    }
    // Announces the cleared state. The decode's result reaches loaded later through the event
    // loop, and that emits the signal again.
    emit previewChanged();
}

void PreviewPanelViewModel::loaded(const QString& path, const QImage& image) {
    const std::string id = log::priv(qStringToPath(path).filename().string());
    // The loader does not stop a decode that has begun. If A is still decoding when B is selected,
    // A's picture arrives here with a path other than selectedPath_ and is discarded.
    if (!active_ || path != selectedPath_) {
        log::debug(kPreviewPanelViewModelLog, "preview task: stale or cancelled " + id);
        return;
    }
    // On failure previewImage_ stays null, as startPreview left it, so the flag is what tells a
    // failed load from one still under way.
    if (image.isNull()) {
        previewLoadFailed_ = true;
        log::info(kPreviewPanelViewModelLog, "preview task: load failed " + id);
    } else {
        previewImage_ = image;
        log::debug(kPreviewPanelViewModelLog, "preview task: image set " + id);
    }
    emit previewChanged();
}

void PreviewPanelViewModel::tapStar(int n) {
    if (selectedPath_.isEmpty()) return;
    const std::string name = qStringToPath(selectedPath_).filename().string();
    // Tapping the star that equals the present rating clears it: with 3 stars, tapping 3 sets 0
    // and tapping 2 sets 2.
    library_.ratingStore()->setRating(currentRating() == n ? 0 : n, name);
}

void PreviewPanelViewModel::tapFlag(const QString& flag) {
    if (selectedPath_.isEmpty()) return;
    const auto f = imageFlagFromText(flag.toStdString());
    // A text that names no flag changes nothing.
    if (!f) return;
    library_.ratingStore()->toggleFlag(*f, qStringToPath(selectedPath_).filename().string());
}

void PreviewPanelViewModel::commitRename(const QString& originalPath, const QString& stem) {
    // A field that ends after its rename was called off (cancelRename from
    // outside, which removes the field and so takes its focus) renames nothing.
    if (originalPath.isEmpty() || originalPath != renamingFile_) return;
    // Ended before the file operation, so a second end of the same field no longer matches
    // renamingFile_ and cannot rename twice. A failed rename is therefore over as well, and is
    // only logged.
    setRenamingFile({});
    try {
        operations_.renamePhoto(qStringToPath(originalPath), stem.toStdString());
    } catch (const std::exception& e) {
        log::error(kPreviewPanelViewModelLog, std::string("renamePhoto failed: ") + e.what());
    }
}

void PreviewPanelViewModel::cancelRename() { setRenamingFile({}); }

} // namespace zarid
