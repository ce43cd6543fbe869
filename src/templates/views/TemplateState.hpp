#pragma once
// What the frame and the template cards are drawn from, on the GUI thread:
// the card size, theme, template and camera colour, the frame (BorderState),
// the photos and metadata of the four slots, the recipe caption, the cards
// offered and the last saved export. It loads its own slots: slot 1 is the
// open photo, slots 2–4 the photos that follow it in the filtered listing
// (wrapping) as large thumbnails, slot 2 with its metadata; reloaded per
// opened photo, stale results dropped; the main window puts in the picks and
// its render of the edit, and hands it the recipes of the caption. The
// choices and the frame last as long as one main window: each new one starts
// them over (startOver). For the open photo's camera body it asks the camera-body
// loader for one colour after another and keeps each picture by colour id;
// the camera collage of a colour draws that colour's picture.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <map>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bodies/CameraModel.hpp"
#include "metadata/ImageMetadata.hpp"
#include "templates/BorderState.hpp"
#include "templates/TemplateCard.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"
#include "templates/views/TemplateRecipeSource.hpp"

namespace zarid {

class ImageDocument;
class PhotoLibrary;
class ThumbnailCache;
class CameraBodyImageLoader;

class TemplateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString templateSize READ templateSizeText WRITE setTemplateSizeText NOTIFY templateChoiceChanged)
    Q_PROPERTY(QString templateTheme READ templateThemeText WRITE setTemplateThemeText NOTIFY templateChoiceChanged)
    Q_PROPERTY(QString selectedTemplate READ selectedTemplateText NOTIFY templateChoiceChanged)
    Q_PROPERTY(QString selectedCameraColor READ selectedCameraColorText NOTIFY templateChoiceChanged)
    Q_PROPERTY(QVariantList cards READ cardsList NOTIFY cardsChanged)
    Q_PROPERTY(int selectedCardIndex READ selectedCardIndex NOTIFY selectedCardIndexChanged)
    // "Template n preview": the editor canvas's card.
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY templateChoiceChanged)
    Q_PROPERTY(QString borderStyle READ borderStyleText NOTIFY borderChanged)
    Q_PROPERTY(QString borderHex READ borderHex NOTIFY borderChanged)
    // Depth of the frame's bottom edge in side thicknesses (0 without a frame).
    Q_PROPERTY(double borderBottomFactor READ borderBottomFactor NOTIFY borderChanged)
    Q_PROPERTY(double borderWidthPercent READ borderWidthPercent WRITE setBorderWidth NOTIFY borderChanged)
    Q_PROPERTY(QString borderWidthText READ borderWidthText NOTIFY borderChanged)
    Q_PROPERTY(bool borderIsNone READ borderIsNone NOTIFY borderChanged)
    Q_PROPERTY(bool borderIsCustomColor READ borderIsCustomColor NOTIFY borderChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY borderChanged)
    // The eight named frame colours in display order, as {hex, name}.
    Q_PROPERTY(QVariantList borderSwatches READ borderSwatches CONSTANT)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY contentChanged)
    Q_PROPERTY(int slotCount READ slotCount NOTIFY slotCountChanged)
    Q_PROPERTY(int contentRevision READ contentRevision NOTIFY contentChanged)
    Q_PROPERTY(int editingSlotIndex READ editingSlotIndex NOTIFY editingSlotIndexChanged)
    Q_PROPERTY(QUrl lastSavedExportURL READ lastSavedExportURL WRITE setLastSavedExportURL NOTIFY lastSavedExportURLChanged)
    Q_PROPERTY(QString lastSavedExportName READ lastSavedExportName NOTIFY lastSavedExportURLChanged)

public:
    struct Options {
        ImageDocument* document = nullptr;       // slot 1 and the key of every load
        PhotoLibrary* library = nullptr;         // the filtered listing for slots 2–4
        ThumbnailCache* thumbnails = nullptr;    // the shared cache when null
        TemplateRecipeSource* recipes = nullptr; // no caption without one (see setRecipeSource)
        CameraBodyImageLoader* bodyLoader = nullptr; // the shared loader when null
        // Reads a photo's metadata (ImageMetadata::read when empty); any thread.
        std::function<std::optional<ImageMetadata>(const std::filesystem::path&)> readMetadata;
    };

    explicit TemplateState(QObject* parent = nullptr);
    TemplateState(Options options, QObject* parent = nullptr);
    ~TemplateState() override;

    // ---- Template choice ----
    TemplateSize templateSize() const { return size_; }
    TemplateTheme templateTheme() const { return theme_; }
    TemplateID selectedTemplate() const { return selected_.templateID; }
    const std::optional<std::string>& selectedCameraColor() const { return selected_.cameraColor; }
    const TemplateCard& selectedCard() const { return selected_; }
    // Writes the size; keeps the card when the new size offers it, else the first card.
    Q_INVOKABLE void setTemplateSize(const QString& size);
    void setTemplateSize(TemplateSize size);
    void setTemplateTheme(TemplateTheme theme);
    void selectTemplateCard(const TemplateCard& card);
    Q_INVOKABLE void selectCard(int index);
    const std::vector<TemplateCard>& cards() const { return cards_; }
    int selectedCardIndex() const;

    // ---- Frame ----
    const BorderState& borderState() const { return border_; }
    Q_INVOKABLE void setBorderStyle(const QString& style);
    Q_INVOKABLE void setBorderHex(const QString& hex);
    Q_INVOKABLE void setBorderWidth(double percent);
    // The colour picker's choice, stored as six upper-case hex digits.
    Q_INVOKABLE void setCustomBorderColor(const QColor& color);

    // ---- Slots and context ----
    bool hasPhoto() const { return !slot1().isNull(); }
    // Slot 1: the pick, else the edited render, else the decoded photo.
    CardImage slot1() const;
    CardImage slotImage(int index) const;
    // The photo picked for slot 1, null when none.
    const CardImage& slot1Override() const { return overrides_[0]; }
    // The main window's render of the open photo with its edit (null clears it).
    void setEditedSlot1(const CardImage& image);
    // A photo picked for a slot (null clears the pick); slot 2's metadata with it.
    void setSlotOverride(int index, const CardImage& image, const std::optional<ImageMetadata>& metadata = std::nullopt);
    const std::optional<ImageMetadata>& metadata() const { return metadata_; }
    const std::optional<TemplateRecipeMatch>& recipeMatch() const { return recipeMatch_; }
    // Where the caption's recipes come from from now on (none: no caption);
    // the caption follows the source's changes and its destruction.
    void setRecipeSource(TemplateRecipeSource* source);
    TemplateRecipeSource* recipeSource() const { return recipes_; }
    const CameraModel* cameraModel() const { return camera_; }
    void setCameraBodyImage(const std::string& color, const CardImage& image);
    // The body pictures that have arrived, by colour id.
    const std::map<std::string, CardImage>& cameraBodyImages() const { return cameraBodies_; }
    // Direct fills, for hosts that load slots themselves and for tests.
    void setMetadata(const std::optional<ImageMetadata>& metadata);
    void setSlotImages(const CardImage& slot2, const std::optional<ImageMetadata>& slot2Metadata,
                       const CardImage& slot3, const CardImage& slot4);
    Q_INVOKABLE bool slotHasImage(int index) const { return !slotImage(index).isNull(); }
    int slotCount() const;
    // The inputs of a card (the selected one when no card is given).
    CardInputs cardInputs(const std::optional<TemplateCard>& card = std::nullopt) const;
    CardScene cardScene(const std::optional<TemplateCard>& card = std::nullopt) const;
    int contentRevision() const { return revision_; }

    // A slot press records which slot the picker is for.
    Q_INVOKABLE void pressSlot(int index);
    int editingSlotIndex() const { return editingSlot_; }
    // The picker closed: the next press of any slot opens it again.
    void clearEditingSlot();

    QUrl lastSavedExportURL() const { return lastSaved_; }
    void setLastSavedExportURL(const QUrl& url);
    QString lastSavedExportName() const;
    Q_INVOKABLE void clearLastSavedExport() { setLastSavedExportURL({}); }

    // A new main window (a new sign-in) starts from the defaults: post,
    // white, layout1 without a camera colour, no frame (white, 5 %), no
    // picked slot photos, no slot being picked and no last export. What
    // follows the open photo (its slots, metadata, caption) stays.
    void startOver();

    // Restarts the slot load for the document's current photo.
    void reloadSlots();
    // Whether a slot load is under way (for tests).
    bool isLoadingSlots() const { return loading_; }

    // QML forms.
    QString templateSizeText() const;
    void setTemplateSizeText(const QString& text) { setTemplateSize(text); }
    QString templateThemeText() const;
    void setTemplateThemeText(const QString& text);
    QString selectedTemplateText() const;
    QString selectedCameraColorText() const;
    QString previewLabel() const;
    QVariantList cardsList() const;
    QString borderStyleText() const;
    QString borderHex() const { return QString::fromStdString(border_.hex); }
    double borderWidthPercent() const { return border_.widthPercent; }
    QString borderWidthText() const;
    bool borderIsNone() const { return border_.style == BorderState::Style::none; }
    double borderBottomFactor() const { return bottomFactor(border_.style); }
    bool borderIsCustomColor() const;
    QColor borderColor() const;
    static QVariantList borderSwatches();

signals:
    void templateChoiceChanged();
    // Only when the offered list itself changes (tiles are rebuilt then).
    void cardsChanged();
    void selectedCardIndexChanged();
    void borderChanged();
    void contentChanged();
    void slotCountChanged();
    void editingSlotIndexChanged();
    void lastSavedExportURLChanged();

private:
    void onDocumentImageChanged();
    void onDocumentFileChanged();
    void recomputeCaption();
    void recomputeCards();
    void bumpContent();
    void setChoice(TemplateSize size, const TemplateCard& card);
    // Asks for the body picture of colours[index], then the next one; a new
    // photo or camera (another generation) stops the chain.
    void loadCameraBody(std::uint64_t generation, std::string slug, std::vector<std::string> colors, std::size_t index);

    Options options_;
    QPointer<TemplateRecipeSource> recipes_;
    QMetaObject::Connection recipesConnection_;
    QMetaObject::Connection recipesGoneConnection_;
    TemplateSize size_ = TemplateSize::post;
    TemplateTheme theme_ = TemplateTheme::white;
    TemplateCard selected_;
    std::vector<TemplateCard> cards_;
    BorderState border_;

    CardImage decodedSlot1_;
    CardImage editedSlot1_;
    std::array<CardImage, 4> overrides_;
    std::optional<ImageMetadata> slot2OverrideMetadata_;
    std::array<CardImage, 3> loaded_; // slots 2–4
    std::optional<ImageMetadata> slot2Metadata_;
    std::optional<ImageMetadata> metadata_;
    std::optional<TemplateRecipeMatch> recipeMatch_;
    const CameraModel* camera_ = nullptr;
    std::map<std::string, CardImage> cameraBodies_;
    std::uint64_t bodyGeneration_ = 0;

    int editingSlot_ = -1;
    QUrl lastSaved_;
    int revision_ = 0;
    std::atomic<std::uint64_t> loadGeneration_{0};
    bool loading_ = false;
    QThreadPool pool_;
};

} // namespace zarid
