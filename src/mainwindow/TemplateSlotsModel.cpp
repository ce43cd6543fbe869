/*
 * Tracks which slot is being picked, owns the picker for it and remembers the paths of picked
 * photos. A pick runs from setEditingSlotIndex through rebuildSlotPicker to the picker's callback,
 * then through pickSlotPhoto and loadPickedSlotPhoto, which wait for the thumbnail before
 * setPickedSlotPhoto stores the result. Images go to the template state while the paths stay here
 * in slotOverrideURLs_, so the two have to be changed together. Opening another photo clears the
 * paths and makes a load still under way drop its result.
 */
#include "mainwindow/TemplateSlotsModel.hpp"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "core/Log.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "mainwindow/MainWindowRules.hpp"
#include "mainwindow/handlers/TemplateCardSelection.hpp"
#include "platform/PathText.hpp"
#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/LibraryPhotoPicking.hpp"

namespace zarid {

namespace {
} // namespace

TemplateSlotsModel::TemplateSlotsModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Another photo: the template state loads its slots anew, and the picks go with them.
    connect(services_.document, &ImageDocument::fileURLChanged, this, [this] { slotOverrideURLs_ = {}; });
    if (TemplateState* t = services_.templateState) {
        // The offered cards changed: the selection stays on an offered card.
        connect(t, &TemplateState::cardsChanged, this, &TemplateSlotsModel::reconcileTemplateSelection);
        // Only an index from 0 up opens a picker from here; closing goes through
        // setEditingSlotIndex with a negative index.
        connect(t, &TemplateState::editingSlotIndexChanged, this, [this, t] {
            if (t->editingSlotIndex() >= 0) beginEditingSlot(t->editingSlotIndex());
        });
    }
}

void TemplateSlotsModel::setEditingSlotIndex(int index) {
    // Negative indexes all become nullopt, so -1 and -5 count as the same closed state and the
    // second call returns early.
    const std::optional<int> next = index >= 0 ? std::optional<int>(index) : std::nullopt;
    if (next == editingSlotIndex_) return;
    editingSlotIndex_ = next;
    if (!next)
        if (TemplateState* t = services_.templateState) t->clearEditingSlot();
    // The picker is replaced before the signal, so a listener to editingSlotIndexChanged already
    // finds the picker that belongs to the new index.
    rebuildSlotPicker();
    emit editingSlotIndexChanged();
}

// The picker follows the slot being picked: one per opening, only in the editor.
void TemplateSlotsModel::rebuildSlotPicker() {
    if (slotPicker_) {
        // The pointer is cleared and announced first, so bindings let go of the old picker before
        // it dies. deleteLater is needed because this can run inside that picker's own
        // closeRequested signal.
        LibraryPhotoPickerModel* old = slotPicker_;
        slotPicker_ = nullptr;
        emit slotPickerChanged();
        old->deleteLater();
    }
    // When the editor is not shown, the index stays set but no picker is made.
    if (!editingSlotIndex_ || !services_.editorShown || !services_.editorShown()) return;
    const int index = *editingSlotIndex_;
    LibraryPhotoPickerModel::Config config;
    // Indexes start at 0 and titles at 1, so index 1 reads "slot 2".
    config.title = QStringLiteral("Pick photo for slot %1").arg(index + 1);
    config.confirmLabel = [](int) { return QStringLiteral("Use photo"); };
    std::optional<std::string> current;
    // The photo the slot shows now, picked or not, is handed over as an encoded file URL to be
    // highlighted; without one there is no highlight.
    if (const auto source = templateSlotSourceURL(index))
        current = QUrl::fromLocalFile(pathToQString(*source)).toString(QUrl::FullyEncoded).toStdString();
    config.mode = LibraryPhotoPicking::SelectionMode::singleHighlight(std::move(current));
    // The index is captured by value, so the chosen photo goes to the slot this picker was opened
    // for.
    auto* picker = new LibraryPhotoPickerModel(
        std::move(config), templateSlotPickerFolder_,
        [this, index](std::vector<QUrl> urls) { return pickSlotPhoto(std::move(urls), index); }, this);
    picker->setLibrary(services_.library, services_.sources);
    connect(picker, &LibraryPhotoPickerModel::selectedFolderChanged, this,
            [this, picker] { templateSlotPickerFolder_ = picker->selectedFolder(); });
    // A replaced picker lives on until deleteLater takes effect; the comparison keeps its late
    // close request from closing its successor.
    connect(picker, &LibraryPhotoPickerModel::closeRequested, this, [this, picker] {
        if (slotPicker_ == picker) setEditingSlotIndex(-1);
    });
    slotPicker_ = picker;
    emit slotPickerChanged();
}

std::vector<TemplateSlotsModel::Path> TemplateSlotsModel::followingPhotoURLs(const Path& open, std::size_t count) const {
    return mainwindow::followingPhotoURLs(services_.library->filteredImageURLs(), open, count);
}

std::optional<TemplateSlotsModel::Path> TemplateSlotsModel::templateSlotSourceURL(int index) const {
    if (index < 0 || index > 3) return std::nullopt;
    // A pick wins over the open photo and its followers, and is returned even when no photo is
    // open.
    if (slotOverrideURLs_[static_cast<std::size_t>(index)]) return slotOverrideURLs_[static_cast<std::size_t>(index)];
    const QUrl open = services_.document->fileURL();
    if (open.isEmpty()) return std::nullopt;
    const Path openPath = qStringToPath(open.toLocalFile());
    if (index == 0) return openPath;
    const auto following = followingPhotoURLs(openPath, 3);
    // Index 1 takes following[0]. With two photos listed there is just one follower, so indexes 2
    // and 3 get none.
    if (static_cast<std::size_t>(index - 1) < following.size()) return following[static_cast<std::size_t>(index - 1)];
    return std::nullopt;
}

// Records the path only; the image held by the template state is left as it was.
void TemplateSlotsModel::setTemplateSlotOverrideURL(int index, const std::optional<Path>& url) {
    if (index < 0 || index > 3) return;
    slotOverrideURLs_[static_cast<std::size_t>(index)] = url;
}

QFuture<void> TemplateSlotsModel::pickSlotPhoto(std::vector<QUrl> urls, int index) {
    if (urls.empty()) return QtFuture::makeReadyFuture();
    return loadPickedSlotPhoto(urls.front(), index);
}

QFuture<void> TemplateSlotsModel::loadPickedSlotPhoto(const QUrl& url, int index) {
    // QPromise cannot be copied, so a shared pointer lets the thumbnail and metadata callbacks
    // both hold it and keeps it alive until the later one ends.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // Dropped when another photo was opened meanwhile (two none count as equal).
    const QUrl start = services_.document->fileURL();
    const Path file = qStringToPath(url.toLocalFile());
    ThumbnailCache& cache = services_.thumbnails ? *services_.thumbnails : ThumbnailCache::shared();
    store::whenDone(cache.thumbnail(pathToQString(file), ThumbnailTier::Large), this,
                    [this, promise, start, file, index](store::Outcome<QImage> thumbnail) {
        // A dropped pick still finishes the promise, so code waiting on the returned future is not
        // left hanging.
        if (services_.document->fileURL() != start) return promise->finish();
        // A failed load leaves a null image, which is logged and leaves the slot's former photo
        // and path in place.
        const QImage image = thumbnail.value ? *thumbnail.value : QImage();
        if (image.isNull()) {
            log::error("TemplateSlotPick", "Slot " + std::to_string(index) + " pick decode failed for " +
                                               log::priv(file.filename().string()));
            return promise->finish();
        }
        // Index 1 alone goes on to a metadata read; the others are complete with the image.
        if (index != 1) {
            setPickedSlotPhoto(index, image, std::nullopt, file);
            return promise->finish();
        }
        auto read = services_.readMetadata;
        if (!read) read = [](const Path& p) { return ImageMetadata::read(p); };
        // The reader runs on a pool thread, so its lambda holds copies and does not touch this
        // model.
        store::whenDone(QtConcurrent::run([read, file] { return read(file); }), this,
                        [this, promise, start, file, image](store::Outcome<std::optional<ImageMetadata>> metadata) {
            // Checked a second time because another photo may have been opened during the metadata
            // read. If that read fails, the image is still placed, without metadata.
            if (services_.document->fileURL() == start)
                setPickedSlotPhoto(1, image, metadata.value ? *metadata.value : std::nullopt, file);
            promise->finish();
        });
    });
    return done;
}

void TemplateSlotsModel::setPickedSlotPhoto(int index, const QImage& image,
                                            const std::optional<ImageMetadata>& metadata, const Path& file) {
    if (index < 0 || index > 3) return;
    if (TemplateState* t = services_.templateState) t->setSlotOverride(index, CardImage::fromQImage(image), metadata);
    // Kept beside the image so that templateSlotSourceURL names the picked file the next time a
    // picker opens.
    slotOverrideURLs_[static_cast<std::size_t>(index)] = file;
}

void TemplateSlotsModel::clearTemplateSlotOverrides() {
    slotOverrideURLs_ = {};
    if (TemplateState* t = services_.templateState)
        for (int i = 0; i < 4; ++i) t->setSlotOverride(i, {});
}

const CameraModel* TemplateSlotsModel::templateCameraModel() const {
    return services_.templateState ? services_.templateState->cameraModel() : nullptr;
}

CardImage TemplateSlotsModel::selectedCameraBodyImage() const {
    const TemplateState* t = services_.templateState;
    if (!t || !t->selectedCameraColor()) return {};
    const auto& bodies = t->cameraBodyImages();
    // The lookup uses find because the map is const here; a colour without a picture gives an
    // empty image.
    const auto it = bodies.find(*t->selectedCameraColor());
    return it == bodies.end() ? CardImage() : it->second;
}

std::vector<TemplateCard> TemplateSlotsModel::templateCards() const {
    return services_.templateState ? services_.templateState->cards() : std::vector<TemplateCard>{};
}

void TemplateSlotsModel::reconcileTemplateSelection() {
    TemplateState* t = services_.templateState;
    if (!t) return;
    const mainwindow::TemplateSelection now{t->selectedTemplate(), t->selectedCameraColor()};
    const auto next = mainwindow::reconcileTemplateSelection(t->cards(), now);
    // Selecting only on a difference keeps a still valid selection from being set again whenever
    // the cards change.
    if (next != now) t->selectTemplateCard(TemplateCard{next.selectedTemplate, next.selectedCameraColor});
}

void TemplateSlotsModel::editorEntered() {
    // The editor column loads the template slots of the open photo anew.
    if (TemplateState* t = services_.templateState) t->reloadSlots();
    slotOverrideURLs_ = {};
}

void TemplateSlotsModel::editorLeft() {
    if (TemplateState* t = services_.templateState) {
        t->setMetadata(std::nullopt);
        t->setSlotImages({}, std::nullopt, {}, {});
    }
    clearTemplateSlotOverrides();
    setEditingSlotIndex(-1);
    // The picker's selectedFolderChanged writes this field, so it is reset after the picker has
    // been let go.
    templateSlotPickerFolder_ = QUrl();
}

} // namespace zarid
