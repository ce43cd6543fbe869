#pragma once
// The recipe detail page's state: the recipe's photo list (loaded through
// the store, again whenever the store's photoListVersion moves), the photo
// shown large and its stepping, the hover zones that show the arrows, the
// shot-on gear lines of the shown photo, and the similar-recipes switch
// kept in the settings under "recipeDetailShowSimilar".
//
// A list that arrives for a recipe the page no longer shows is dropped.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QSettings;

#include <cstdint>
#include <optional>
#include <vector>

#include "backend/RecipePhoto.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeSettingsPanelModel.hpp"
#include "recipes/views/RecipeSimilarModel.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeDetailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model for each detail page")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    Q_PROPERTY(zarid::RecipeStore* store READ store WRITE setStore NOTIFY storeChanged)
    // The settings column's model, for the page's recipe.
    Q_PROPERTY(zarid::RecipeSettingsPanelModel* settingsPanel READ settingsPanel CONSTANT)
    // The recipe is among the store's favourites; follows the store's favourite ids.
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY isFavouriteChanged)

    Q_PROPERTY(int photoCount READ photoCount NOTIFY photosChanged)
    // [{thumbURL (128 × 128 cover), largeURL (1600 × 1600 contain), accessibilityLabel "Photo <n>"}].
    Q_PROPERTY(QVariantList photos READ photoEntries NOTIFY photosChanged)
    Q_PROPERTY(bool showsThumbnails READ showsThumbnails NOTIFY photosChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
    // The id of the recipe whose load last ran to its end; empty before.
    Q_PROPERTY(QString lastLoadedRecipeID READ lastLoadedRecipeID NOTIFY loadedChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY selectedChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY selectedChanged)
    // The shown photo's 1600 × 1600 "contain" address; empty without one.
    Q_PROPERTY(QUrl largeURL READ largeURL NOTIFY selectedChanged)
    // Only after a finished load found no photos.
    Q_PROPERTY(bool showsLargePlaceholder READ showsLargePlaceholder NOTIFY loadedChanged)
    Q_PROPERTY(QString largeAccessibilityLabel READ largeAccessibilityLabel NOTIFY selectedChanged)
    Q_PROPERTY(QStringList gearLines READ gearLines NOTIFY selectedChanged)
    Q_PROPERTY(QString gearAccessibilityLabel READ gearAccessibilityLabel NOTIFY selectedChanged)

    // Hover over the large photo; the arrows show in their zones while a step
    // that way is possible.
    Q_PROPERTY(bool isHoveringPhoto READ isHoveringPhoto WRITE setHoveringPhoto NOTIFY hoverChanged)
    Q_PROPERTY(bool isInLeftDetect READ isInLeftDetect NOTIFY hoverChanged)
    Q_PROPERTY(bool isInRightDetect READ isInRightDetect NOTIFY hoverChanged)
    Q_PROPERTY(bool showsPreviousArrow READ showsPreviousArrow NOTIFY hoverChanged)
    Q_PROPERTY(bool showsNextArrow READ showsNextArrow NOTIFY hoverChanged)

    // The similar-recipes column, shared by every detail page and kept
    // across restarts.
    Q_PROPERTY(bool showSimilar READ showSimilar WRITE setShowSimilar NOTIFY showSimilarChanged)

public:
    static constexpr const char* kShowSimilarKey = "recipeDetailShowSimilar";

    explicit RecipeDetailModel(QObject* parent = nullptr);
    ~RecipeDetailModel() override;

    // Declared in QML (test scenes): nothing loads before the component is complete.
    void classBegin() override { complete_ = false; }
    void componentComplete() override;

    RecipeValue recipe() const { return recipe_; }
    void setRecipe(const RecipeValue& recipe);
    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);
    RecipeSettingsPanelModel* settingsPanel() const { return settingsPanel_; }
    // The similar-recipes column's model for the page's recipe and store,
    // owned by `owner` (the column, made each time it opens).
    Q_INVOKABLE zarid::RecipeSimilarModel* makeSimilar(QObject* owner) const;
    bool isFavourite() const;
    // The heart: the recipe joins or leaves the store's favourites.
    Q_INVOKABLE void toggleFavourite();

    const std::vector<RecipePhoto>& photos() const { return photos_; }
    int photoCount() const { return static_cast<int>(photos_.size()); }
    QVariantList photoEntries() const;
    bool showsThumbnails() const { return photos_.size() >= 2; }
    int selected() const { return static_cast<int>(selected_); }
    void setSelected(int index);
    QString lastLoadedRecipeID() const;
    bool loaded() const;
    bool canGoBack() const { return !photos_.empty() && selected_ > 0; }
    bool canGoForward() const { return !photos_.empty() && selected_ + 1 < photos_.size(); }
    // The photo at the selection clamped into the list; nullptr when empty.
    const RecipePhoto* currentPhoto() const;
    QUrl largeURL() const;
    bool showsLargePlaceholder() const { return loaded() && photos_.empty(); }
    QString largeAccessibilityLabel() const;
    QStringList gearLines() const;
    QString gearAccessibilityLabel() const;

    bool isHoveringPhoto() const { return hovering_; }
    void setHoveringPhoto(bool hovering);
    bool isInLeftDetect() const { return inLeft_; }
    bool isInRightDetect() const { return inRight_; }
    bool showsPreviousArrow() const { return inLeft_ && canGoBack(); }
    bool showsNextArrow() const { return inRight_ && canGoForward(); }

    bool showSimilar() const;
    void setShowSimilar(bool shown);
    // Where the switch is kept: the application's settings unless set (tests).
    static void setSettings(QSettings* settings);

    // One photo back (−1) or forward (+1), never past either end.
    Q_INVOKABLE void step(int delta);
    // The pointer moved over the hover-zone layer of the given size / left it.
    Q_INVOKABLE void hoverMoved(qreal x, qreal y, qreal width, qreal height);
    Q_INVOKABLE void hoverLeft();
    // Loads the list for the current recipe: the store's list, then the
    // thumbnails prefetched at 128 pixels, then the selection settled
    // (first photo for another recipe, clamped for the same one). Ends
    // without effect when a newer load started or the recipe changed.
    Q_INVOKABLE void reload() { loadPhotos(); }
    QFuture<void> loadPhotos();

signals:
    void recipeChanged();
    void storeChanged();
    void isFavouriteChanged();
    void photosChanged();
    void selectedChanged();
    void loadedChanged();
    void hoverChanged();
    void showSimilarChanged();

private:
    void setHover(bool left, bool right);
    void syncFavourite();

    RecipeValue recipe_;
    QPointer<RecipeStore> store_;
    RecipeSettingsPanelModel* settingsPanel_ = nullptr;
    QMetaObject::Connection versionConnection_;
    QMetaObject::Connection favouritesConnection_;
    bool lastFavourite_ = false;
    bool complete_ = true;
    std::vector<RecipePhoto> photos_;
    std::size_t selected_ = 0;
    std::optional<Uuid> lastLoaded_;
    std::uint64_t loadGeneration_ = 0;
    bool hovering_ = false;
    bool inLeft_ = false;
    bool inRight_ = false;
};

} // namespace zarid
