#pragma once
// The template slots of the editor's templates panel: which photo each of
// the four slots shows (the pick, else slot 1's open photo or the photos
// following it in the library), the library photo picker a pressed slot
// opens, the picked file's thumbnail (slot 2: with its metadata) put into
// the slot, and the selected card kept on an offered one. The main window
// builds one for as long as a user is signed in and tells it when the
// editor comes and goes. GUI thread.
#include <QFuture>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/views/LibraryPhotoPickerModel.hpp"
#include "templates/views/TemplateState.hpp"

namespace zarid {

class ImageDocument;
class LibrarySources;
class PhotoLibrary;
class ThumbnailCache;

class TemplateSlotsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(int editingSlotIndex READ editingSlotIndex WRITE setEditingSlotIndex NOTIFY editingSlotIndexChanged)
    // The template slot's photo picker while a slot is being picked in the editor; null otherwise.
    Q_PROPERTY(zarid::LibraryPhotoPickerModel* slotPicker READ slotPicker NOTIFY slotPickerChanged)

public:
    using Path = std::filesystem::path;

    struct Services {
        PhotoLibrary* library = nullptr;     // required
        ImageDocument* document = nullptr;   // required
        TemplateState* templateState = nullptr;
        LibrarySources* sources = nullptr;   // the picker's folders
        ThumbnailCache* thumbnails = nullptr; // a picked slot photo's thumbnail; the shared cache when null
        // Reads a picked slot photo's metadata (ImageMetadata::read when empty); any thread.
        std::function<std::optional<ImageMetadata>(const Path&)> readMetadata;
        // Whether the editor shows (the picker opens only there).
        std::function<bool()> editorShown;
    };

    explicit TemplateSlotsModel(Services services, QObject* parent = nullptr);

    int editingSlotIndex() const { return editingSlotIndex_ ? *editingSlotIndex_ : -1; }
    void setEditingSlotIndex(int index); // -1 closes the slot picker
    bool isEditingSlot() const { return editingSlotIndex_.has_value(); }

    std::vector<Path> followingPhotoURLs(const Path& open, std::size_t count) const;
    // The photo slot `index` (0 … 3) shows: the pick, else slot 1's open
    // photo or the following photo; none outside 0 … 3.
    std::optional<Path> templateSlotSourceURL(int index) const;
    void setTemplateSlotOverrideURL(int index, const std::optional<Path>& url);
    void clearTemplateSlotOverrides();
    // The open photo's camera (none without one), the body picture of the
    // selected colour (null without one) and the cards the templates panel offers.
    const CameraModel* templateCameraModel() const;
    CardImage selectedCameraBodyImage() const;
    std::vector<TemplateCard> templateCards() const;
    // The offered cards changed: a selection no longer offered moves to the
    // first card (layout1 without a colour when none is offered).
    void reconcileTemplateSelection();
    // A slot pressed in the templates panel: its photo picker opens (editor only).
    Q_INVOKABLE void beginEditingSlot(int index) { setEditingSlotIndex(index); }
    LibraryPhotoPickerModel* slotPicker() const { return slotPicker_; }
    // The folder the slot picker showed last; kept from one pick to the next.
    const QUrl& templateSlotPickerFolder() const { return templateSlotPickerFolder_; }
    // The picker's "Use photo": the first file becomes the slot's photo (the
    // others are ignored). Done when the photo is in place or dropped.
    QFuture<void> pickSlotPhoto(std::vector<QUrl> urls, int index);
    // The picked file's large thumbnail (slot 2: with its metadata) becomes
    // the slot's photo, unless another photo was opened meanwhile.
    QFuture<void> loadPickedSlotPhoto(const QUrl& url, int index);

    // The editor came up: the slots of the open photo load anew, without picks.
    void editorEntered();
    // The editor went: the slots empty, the picks and the picker go, and the
    // picker's folder is forgotten.
    void editorLeft();

signals:
    void editingSlotIndexChanged();
    void slotPickerChanged();

private:
    void rebuildSlotPicker();
    void setPickedSlotPhoto(int index, const QImage& image, const std::optional<ImageMetadata>& metadata, const Path& file);

    Services services_;
    std::optional<int> editingSlotIndex_;
    std::array<std::optional<Path>, 4> slotOverrideURLs_;
    LibraryPhotoPickerModel* slotPicker_ = nullptr;
    QUrl templateSlotPickerFolder_;
};

} // namespace zarid
