/*
 * Holds what the template views and the exporter share: the chosen size, card and theme, the
 * frame, the photos of four slots, and the metadata from which the caption and the offered cards
 * follow. A new document file clears what belonged to the last photo; a one-thread pool then reads
 * metadata and thumbnails and publishes them to this object's thread. The metadata leads to the
 * camera match, whose body pictures are fetched colour by colour, and to the caption, the card
 * list and contentChanged. Two generation counters drop results for a photo or body that has been
 * left.
 */
#include "TemplateState.hpp"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "CameraBodyImageLoader.hpp"
#include "TemplateRecipeSource.hpp"
#include "editor/services/ImageDocument.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "templates/BorderPalette.hpp"
#include "templates/TemplateSlots.hpp"
#include "templates/engine/TemplateDispatch.hpp"
#include "ui/ColorHex.hpp"

namespace zarid {

TemplateState::TemplateState(QObject* parent) : TemplateState(Options{}, parent) {}

TemplateState::TemplateState(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    pool_.setMaxThreadCount(1);
    if (!options_.readMetadata) options_.readMetadata = [](const std::filesystem::path& p) { return ImageMetadata::read(p); };
    if (options_.document) {
        connect(options_.document, &ImageDocument::imageChanged, this, &TemplateState::onDocumentImageChanged);
        connect(options_.document, &ImageDocument::fileURLChanged, this, &TemplateState::onDocumentFileChanged);
    }
    if (options_.recipes) setRecipeSource(options_.recipes);
    // Builds the first card list even when no recipe source was given.
    recomputeCards();
    if (options_.document) {
        // The document may have been opened before this object was connected, so its present image
        // and file are taken up by hand.
        onDocumentImageChanged();
        if (!options_.document->fileURL().isEmpty()) reloadSlots();
    }
}

// Raising the counters makes a running load stop before its next photo and turns its results
// stale. The wait is needed because the job uses `this`.
TemplateState::~TemplateState() {
    ++loadGeneration_;
    ++bodyGeneration_;
    pool_.waitForDone();
}

// ---- Template choice ----

void TemplateState::setChoice(TemplateSize size, const TemplateCard& card) {
    const bool sizeChanged = size != size_;
    if (!sizeChanged && card == selected_) return;
    size_ = size;
    selected_ = card;
    // The card list depends on the size, so it is rebuilt before the signals go out. The rebuild
    // may also replace the card just set when the new list lacks it.
    if (sizeChanged) recomputeCards();
    emit templateChoiceChanged();
    emit selectedCardIndexChanged();
    emit slotCountChanged();
    bumpContent();
}

// Keeps the selected card when the new size offers it too, else takes the first one offered. This
// is settled before setChoice(), so size and card change in one step.
void TemplateState::setTemplateSize(TemplateSize size) {
    if (size == size_) return;
    const auto offered = TemplateCard::cards(size, recipeMatch_, camera_);
    TemplateCard next = selected_;
    if (std::find(offered.begin(), offered.end(), selected_) == offered.end())
        next = offered.empty() ? TemplateCard{} : offered.front();
    setChoice(size, next);
}

void TemplateState::setTemplateSize(const QString& text) {
    if (auto size = templateSizeFromRaw(text.toStdString())) setTemplateSize(*size);
}

void TemplateState::setTemplateTheme(TemplateTheme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    emit templateChoiceChanged();
    bumpContent();
}

void TemplateState::setTemplateThemeText(const QString& text) {
    if (auto theme = templateThemeFromRaw(text.toStdString())) setTemplateTheme(*theme);
}

// The card is not checked against the offered list; one that is missing there gives
// selectedCardIndex() -1.
void TemplateState::selectTemplateCard(const TemplateCard& card) { setChoice(size_, card); }

void TemplateState::selectCard(int index) {
    if (index < 0 || index >= int(cards_.size())) return;
    selectTemplateCard(cards_[std::size_t(index)]);
}

int TemplateState::selectedCardIndex() const {
    const auto it = std::find(cards_.begin(), cards_.end(), selected_);
    return it == cards_.end() ? -1 : int(it - cards_.begin());
}

// Rebuilds the offered list from size, caption match and camera, and moves the selection to the
// first card when the selected one is no longer offered; an empty list leaves the selection alone.
// It does not send contentChanged, which is left to the callers.
void TemplateState::recomputeCards() {
    auto offered = TemplateCard::cards(size_, recipeMatch_, camera_);
    const bool listChanged = offered != cards_;
    cards_ = std::move(offered);
    if (!cards_.empty() && std::find(cards_.begin(), cards_.end(), selected_) == cards_.end()) {
        selected_ = cards_.front();
        emit templateChoiceChanged();
        emit slotCountChanged();
    }
    if (listChanged) emit cardsChanged();
    // Sent even when the selection stays, since the same card may now stand at another position.
    emit selectedCardIndexChanged();
}

// ---- Frame ----

void TemplateState::startOver() {
    setChoice(TemplateSize::post, TemplateCard{});
    setTemplateTheme(TemplateTheme::white);
    if (!(border_ == BorderState{})) {
        border_ = BorderState{};
        emit borderChanged();
    }
    // Notes whether there was a picked picture or its metadata before clearing, so contentChanged
    // is sent only when something was dropped. The edited photo and the loaded neighbours stay.
    bool picked = slot2OverrideMetadata_.has_value();
    for (CardImage& image : overrides_) {
        picked = picked || !image.isNull();
        image = {};
    }
    slot2OverrideMetadata_.reset();
    if (picked) bumpContent();
    clearEditingSlot();
    setLastSavedExportURL({});
}

void TemplateState::setBorderStyle(const QString& text) {
    const auto style = borderStyleFromRaw(text.toStdString());
    if (!style || *style == border_.style) return;
    border_.style = *style;
    emit borderChanged();
}

void TemplateState::setBorderHex(const QString& hex) {
    const std::string h = hex.toStdString();
    if (h == border_.hex) return;
    border_.hex = h;
    emit borderChanged();
}

void TemplateState::setBorderWidth(double percent) {
    // NaN or infinity would otherwise pass through the rounding and, for NaN, the clamp as well.
    if (!std::isfinite(percent)) return;
    // Rounds to the nearest step, then clamps. With a step of 0.5, for example, 3.3 gives 6.6
    // steps, rounded to 7, so 3.5. Small slider moves that land on the same step send no signal.
    const double snapped = std::clamp(std::round(percent / BorderState::kWidthStep) * BorderState::kWidthStep,
                                      BorderState::kMinWidth, BorderState::kMaxWidth);
    if (snapped == border_.widthPercent) return;
    border_.widthPercent = snapped;
    // Frame changes do not touch contentChanged, as cardInputs() takes nothing from border_.
    emit borderChanged();
}

void TemplateState::setCustomBorderColor(const QColor& color) {
    // Colours given as HSV or in another form are turned into RGB before the components are read.
    const QColor c = color.toRgb();
    if (const auto hex = toHex({c.redF(), c.greenF(), c.blueF()})) setBorderHex(QString::fromStdString(*hex));
}

// fromUtf8 without a length reads up to a NUL, so the raw text must be NUL-terminated; the
// swatches below pass their sizes instead.
QString TemplateState::borderStyleText() const { return QString::fromUtf8(rawValue(border_.style).data()); }

QString TemplateState::borderWidthText() const { return QString::asprintf("%.1f%%", border_.widthPercent); }

bool TemplateState::borderIsCustomColor() const { return !BorderPalette::isPaletteColor(border_.hex); }

QVariantList TemplateState::borderSwatches() {
    QVariantList out;
    for (const BorderSwatch& s : BorderPalette::swatches)
        out << QVariantMap{{QStringLiteral("hex"), QString::fromUtf8(s.hex.data(), qsizetype(s.hex.size()))},
                           {QStringLiteral("name"), QString::fromUtf8(s.name.data(), qsizetype(s.name.size()))}};
    return out;
}

QColor TemplateState::borderColor() const {
    const RgbComponents c = rgbFromHex(border_.hex);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

// ---- Slots ----

CardImage TemplateState::slot1() const {
    if (!overrides_[0].isNull()) return overrides_[0];
    if (!editedSlot1_.isNull()) return editedSlot1_;
    return decodedSlot1_;
}

// Index 0 is the main photo. overrides_ has an entry for each of the four slots but loaded_ only
// for the last three, hence i - 1: index 1 reads loaded_[0].
CardImage TemplateState::slotImage(int index) const {
    if (index == 0) return slot1();
    if (index < 1 || index > 3) return {};
    const std::size_t i = std::size_t(index);
    return overrides_[i].isNull() ? loaded_[i - 1] : overrides_[i];
}

void TemplateState::setEditedSlot1(const CardImage& image) {
    editedSlot1_ = image;
    bumpContent();
}

// A null image removes the override, so the loaded photo shows again. Metadata is kept for index 1
// only and goes together with its image.
void TemplateState::setSlotOverride(int index, const CardImage& image, const std::optional<ImageMetadata>& metadata) {
    if (index < 0 || index > 3) return;
    overrides_[std::size_t(index)] = image;
    if (index == 1) slot2OverrideMetadata_ = image.isNull() ? std::nullopt : metadata;
    bumpContent();
}

void TemplateState::setCameraBodyImage(const std::string& color, const CardImage& image) {
    if (image.isNull()) cameraBodies_.erase(color);
    else cameraBodies_[color] = image;
    bumpContent();
}

void TemplateState::setMetadata(const std::optional<ImageMetadata>& metadata) {
    metadata_ = metadata;
    // Cameras are compared by pointer, so a repeated match of the same entry keeps the pictures
    // already fetched.
    const CameraModel* camera = metadata_ ? CameraModel::match(metadata_->cameraMake, metadata_->cameraModel) : nullptr;
    const bool cameraChanged = camera != camera_;
    camera_ = camera;
    if (cameraChanged) {
        // Another body: the pictures of the last one go, its loads are dropped.
        const std::uint64_t generation = ++bodyGeneration_;
        cameraBodies_.clear();
        if (camera_ && camera_->bodySlug && !camera_->bodySlug->empty())
            loadCameraBody(generation, *camera_->bodySlug, camera_->colorOptions(), 0);
    }
    recomputeCaption();
}

void TemplateState::setRecipeSource(TemplateRecipeSource* source) {
    if (source == recipes_) return;
    disconnect(recipesConnection_);
    disconnect(recipesGoneConnection_);
    recipes_ = source;
    if (source) {
        // The handler clears recipes_ before recomputing: when destroyed() is sent the derived
        // part of the source is gone, and its recipes() must not be called.
        recipesConnection_ = connect(source, &TemplateRecipeSource::recipesChanged, this, &TemplateState::recomputeCaption);
        // A source that goes (the main window at sign-out) takes the caption with it.
        recipesGoneConnection_ = connect(source, &QObject::destroyed, this, [this] {
            recipes_ = nullptr;
            recomputeCaption();
        });
    }
    recomputeCaption();
}

// Fetches one colour at a time; each answer starts the next. With two colours the indexes run 0,
// 1, and 2 ends the chain. The answer arrives later through the event loop, so the calls do not
// nest.
void TemplateState::loadCameraBody(std::uint64_t generation, std::string slug, std::vector<std::string> colors,
                                   std::size_t index) {
    if (index >= colors.size()) return;
    CameraBodyImageLoader& loader = options_.bodyLoader ? *options_.bodyLoader : CameraBodyImageLoader::shared();
    // Copied, because the capture below moves the list away while the colour is still needed.
    const std::string color = colors[index];
    loader.image(QString::fromStdString(slug), QString::fromStdString(color), this,
                 [this, generation, slug, colors = std::move(colors), index, color](const QImage& image) mutable {
                     // An answer for a body that was left is dropped, and its chain ends here.
                     if (generation != bodyGeneration_) return;
                     // A colour without a picture is skipped, but the next one is still tried.
                     if (!image.isNull()) setCameraBodyImage(color, CardImage::fromQImage(image));
                     loadCameraBody(generation, std::move(slug), std::move(colors), index + 1);
                 });
}

void TemplateState::setSlotImages(const CardImage& slot2, const std::optional<ImageMetadata>& slot2Metadata,
                                  const CardImage& slot3, const CardImage& slot4) {
    loaded_ = {slot2, slot3, slot4};
    slot2Metadata_ = slot2Metadata;
    bumpContent();
}

int TemplateState::slotCount() const { return templateSlotCount(selected_.templateID, size_); }

CardInputs TemplateState::cardInputs(const std::optional<TemplateCard>& card) const {
    const TemplateCard& c = card ? *card : selected_;
    CardInputs in;
    in.photo = slot1();
    in.theme = theme_;
    in.context.metadata = metadata_;
    in.context.recipeMatch = recipeMatch_;
    in.context.slot2Image = slotImage(1);
    // Metadata follows the picture shown: a picked one without metadata gives none, rather than
    // the data of the photo it covers.
    in.context.slot2Metadata = overrides_[1].isNull() ? slot2Metadata_ : slot2OverrideMetadata_;
    in.context.slot3Image = slotImage(2);
    in.context.slot4Image = slotImage(3);
    // A colour whose picture has not arrived leaves cameraBodyImage unset; setCameraBodyImage()
    // sends contentChanged once it does.
    if (c.cameraColor)
        if (auto it = cameraBodies_.find(*c.cameraColor); it != cameraBodies_.end()) in.context.cameraBodyImage = it->second;
    return in;
}

// Builds a given card, or the selected one, always in the current size, which lets tiles show
// cards that are not selected.
CardScene TemplateState::cardScene(const std::optional<TemplateCard>& card) const {
    const TemplateCard& c = card ? *card : selected_;
    return buildCard(c.templateID, size_, cardInputs(c));
}

void TemplateState::pressSlot(int index) {
    // The range depends on the selected template and size; pressing the slot already being edited
    // changes nothing.
    if (index < 0 || index >= slotCount() || index == editingSlot_) return;
    editingSlot_ = index;
    emit editingSlotIndexChanged();
}

void TemplateState::clearEditingSlot() {
    if (editingSlot_ < 0) return;
    editingSlot_ = -1;
    emit editingSlotIndexChanged();
}

void TemplateState::setLastSavedExportURL(const QUrl& url) {
    if (url == lastSaved_) return;
    lastSaved_ = url;
    emit lastSavedExportURLChanged();
}

QString TemplateState::lastSavedExportName() const { return lastSaved_.isEmpty() ? QString() : QFileInfo(lastSaved_.toLocalFile()).fileName(); }

// The number rises before the signal, so listeners already read the new one.
void TemplateState::bumpContent() {
    ++revision_;
    emit contentChanged();
}

// The order matters: the match needs the metadata, the card list needs the match, and
// contentChanged comes last so that listeners find all three in agreement.
void TemplateState::recomputeCaption() {
    const std::vector<Recipe> recipes = recipes_ ? recipes_->recipes() : std::vector<Recipe>{};
    recipeMatch_ = TemplateRecipeMatch::make(metadata_, recipes);
    recomputeCards();
    bumpContent();
}

// ---- Loading ----

void TemplateState::onDocumentImageChanged() {
    const auto* doc = options_.document;
    // Leaves editedSlot1_ alone, so an edited picture goes on covering the new decode until the
    // file changes.
    decodedSlot1_ = doc && doc->image() ? CardImage::fromRgba8(doc->image(), doc->colorSpace()) : CardImage{};
    bumpContent();
}

void TemplateState::onDocumentFileChanged() {
    editedSlot1_ = {};
    reloadSlots();
}

// Empties everything tied to the last photo before loading, so that no view mixes two photos, then
// starts a new load under a new generation number.
void TemplateState::reloadSlots() {
    const std::uint64_t generation = ++loadGeneration_;
    metadata_.reset();
    camera_ = nullptr;
    loaded_ = {};
    slot2Metadata_.reset();
    ++bodyGeneration_; // the last photo's body loads are dropped
    cameraBodies_.clear();
    overrides_ = {};
    slot2OverrideMetadata_.reset();
    // The colour belonged to the last camera; the template itself stays chosen if it is still
    // offered without one.
    if (selected_.cameraColor) {
        selected_.cameraColor.reset();
        emit templateChoiceChanged();
        emit selectedCardIndexChanged();
    }
    recomputeCaption();
    const QUrl url = options_.document ? options_.document->fileURL() : QUrl();
    if (url.isEmpty() || !url.isLocalFile()) {
        // The last load's closing step is now stale and will not run, so the flag must be cleared
        // here.
        loading_ = false;
        return;
    }
    const std::filesystem::path photo = url.toLocalFile().toStdString();
    std::vector<std::filesystem::path> following;
    // Asks for three photos, one for each entry of loaded_; a longer list would make loaded_[i]
    // below run past its end.
    if (options_.library) following = followingPhotos(options_.library->filteredImageURLs(), photo, 3);
    ThumbnailCache* thumbnails = options_.thumbnails ? options_.thumbnails : &ThumbnailCache::shared();
    auto read = options_.readMetadata;
    loading_ = true;
    // Queues a step to this object's thread and tests the generation there, just before it runs.
    // This also drops results that were posted before a reload but arrive after it.
    const auto publish = [this, generation](std::function<void()> apply) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, apply = std::move(apply)] {
                if (generation == loadGeneration_) apply();
            },
            Qt::QueuedConnection);
    };
    pool_.start([=, this] {
        // Saves work only: with one pool thread a new load waits for the old one, which gives up
        // before its next photo.
        const auto cancelled = [&] { return generation != loadGeneration_; };
        auto metadata = read(photo);
        // Published ahead of the thumbnails, so caption and camera cards need not wait for them.
        publish([this, metadata] { setMetadata(metadata); });
        for (std::size_t i = 0; i < following.size(); ++i) {
            if (cancelled()) return;
            // result() blocks until the thumbnail is ready, which holds up the pool's thread and
            // not the views.
            QImage thumb = thumbnails->thumbnail(QString::fromStdString(following[i].string()), ThumbnailTier::Large).result();
            std::optional<ImageMetadata> slotMetadata;
            // Only the first following photo, shown in slot 2, needs its metadata.
            if (i == 0) slotMetadata = read(following[i]);
            const CardImage image = CardImage::fromQImage(thumb);
            publish([this, i, image, slotMetadata] {
                loaded_[i] = image;
                if (i == 0) slot2Metadata_ = slotMetadata;
                bumpContent();
            });
        }
        publish([this] { loading_ = false; });
    });
}

// ---- QML forms ----

QString TemplateState::templateSizeText() const { return QString::fromUtf8(rawValue(size_).data()); }
QString TemplateState::templateThemeText() const { return QString::fromUtf8(rawValue(theme_).data()); }
QString TemplateState::selectedTemplateText() const { return QString::fromUtf8(rawValue(selected_.templateID).data()); }
QString TemplateState::selectedCameraColorText() const {
    return selected_.cameraColor ? QString::fromStdString(*selected_.cameraColor) : QString();
}

QString TemplateState::previewLabel() const {
    return QString::fromStdString(templatePreviewLabel(size_, selected_.templateID));
}

// "index" counts from 0 as selectCard() expects, while the spoken name counts from 1: the second
// of five cards has index 1 and reads "Template 2 of 5".
QVariantList TemplateState::cardsList() const {
    QVariantList list;
    const int m = int(cards_.size());
    for (int i = 0; i < m; ++i) {
        const auto& c = cards_[std::size_t(i)];
        // The first equal card's position (cards of one list are distinct).
        const int n = int(std::find(cards_.begin(), cards_.end(), c) - cards_.begin()) + 1;
        list.push_back(QVariantMap{
            {"id", QString::fromStdString(c.id())},
            {"template", QString::fromUtf8(rawValue(c.templateID).data())},
            {"cameraColor", c.cameraColor ? QString::fromStdString(*c.cameraColor) : QString()},
            {"index", i},
            {"accessibleName", QStringLiteral("Template %1 of %2").arg(n).arg(m)},
        });
    }
    return list;
}

} // namespace zarid
