/*
 * Drives a recipe's detail page: its photos, the selected one with its gear lines, the hover
 * zones, the favourite mark and the switch for similar recipes. Changes of recipe, store or photo
 * list version lead to loadPhotos, which does nothing until the component is complete. It applies
 * the list, prefetches the thumbnails and only then settles the selection and marks the recipe as
 * loaded. The similar switch is kept in the settings, not in the page, so a change is announced to
 * all live pages.
 */
#include "recipes/views/RecipeDetailModel.hpp"

#include <QPromise>
#include <QQmlEngine>
#include <QSettings>
#include <QVariantMap>

#include <memory>

#include "recipes/services/RecipePhotoCache.hpp"
#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/RecipeDetailTexts.hpp"
#include "recipes/views/ViewPhotoCache.hpp"

namespace zarid {

namespace {
// Declared ahead because the constructor and destructor use it before its definition further down.
std::vector<RecipeDetailModel*>& livePages();
} // namespace

RecipeDetailModel::RecipeDetailModel(QObject* parent)
    : QObject(parent), settingsPanel_(new RecipeSettingsPanelModel(this)) {
    livePages().push_back(this);
}

// A page must leave the list before it is gone, as setShowSimilar emits through every pointer in
// it.
RecipeDetailModel::~RecipeDetailModel() { std::erase(livePages(), this); }

void RecipeDetailModel::componentComplete() {
    // Set before the call, since loadPhotos returns early while it is false. This way the recipe
    // and store can be assigned in either order during creation without each starting a load.
    complete_ = true;
    loadPhotos();
}

void RecipeDetailModel::setRecipe(const RecipeValue& recipe) {
    if (recipe == recipe_) return;
    const bool sameID = recipe.isValid() && recipe_.isValid() && recipe.recipe().id == recipe_.recipe().id;
    recipe_ = recipe;
    settingsPanel_->setRecipe(recipe);
    emit recipeChanged();
    emit selectedChanged(); // the label follows the name
    emit loadedChanged();
    syncFavourite();
    // A changed recipe with the same id keeps its photos and selection; the signals above are
    // enough to refresh the texts.
    if (!sameID) loadPhotos();
}

void RecipeDetailModel::setStore(RecipeStore* store) {
    if (store == store_) return;
    // The old store may live on, and without this its signals would keep triggering loads and
    // favourite checks here.
    if (versionConnection_) disconnect(versionConnection_);
    if (favouritesConnection_) disconnect(favouritesConnection_);
    store_ = store;
    if (store_) {
        versionConnection_ =
            connect(store_, &RecipeStore::photoListVersionChanged, this, [this] { loadPhotos(); });
        favouritesConnection_ =
            connect(store_, &RecipeStore::favouriteIDsChanged, this, &RecipeDetailModel::syncFavourite);
    }
    emit storeChanged();
    syncFavourite();
    loadPhotos();
}

RecipeSimilarModel* RecipeDetailModel::makeSimilar(QObject* owner) const {
    auto* similar = new RecipeSimilarModel(owner);
    // The new model gets the recipe and store as they are now; later changes to this page are not
    // passed on from here.
    similar->setRecipe(recipe_);
    similar->setStore(store_);
    QQmlEngine::setObjectOwnership(similar, QQmlEngine::CppOwnership);
    return similar;
}

bool RecipeDetailModel::isFavourite() const {
    return store_ && recipe_.isValid() && store_->favouriteIDs().contains(recipe_.recipe().id);
}

void RecipeDetailModel::toggleFavourite() {
    if (store_ && recipe_.isValid()) store_->toggleFavourite(recipe_.recipe().id);
}

// The change signal goes out only when the answer moved.
void RecipeDetailModel::syncFavourite() {
    // Called after a change of recipe, store or favourites, because each of them can alter the
    // answer.
    const bool now = isFavourite();
    if (now == lastFavourite_) return;
    lastFavourite_ = now;
    emit isFavouriteChanged();
}

QVariantList RecipeDetailModel::photoEntries() const {
    QVariantList out;
    for (std::size_t i = 0; i < photos_.size(); ++i)
        out.push_back(QVariantMap{{"thumbURL", recipePhotoURL(photos_[i], 128, 128, false)},
                                  {"largeURL", recipePhotoURL(photos_[i], 1600, 1600, true)},
                                  {"accessibilityLabel", QStringLiteral("Photo %1").arg(i + 1)}});
    return out;
}

void RecipeDetailModel::setSelected(int index) {
    // With three photos, -2 becomes 0 and 7 becomes 2; with no photos every index becomes 0.
    if (index < 0 || photos_.empty()) index = 0;
    if (!photos_.empty() && static_cast<std::size_t>(index) >= photos_.size()) index = static_cast<int>(photos_.size()) - 1;
    if (static_cast<std::size_t>(index) == selected_) return;
    selected_ = static_cast<std::size_t>(index);
    emit selectedChanged();
    emit hoverChanged();
}

QString RecipeDetailModel::lastLoadedRecipeID() const { return lastLoaded_ ? uuidText(*lastLoaded_) : QString(); }

// An optional without a value equals no id, so this stays false until the first load has settled.
bool RecipeDetailModel::loaded() const { return recipe_.isValid() && lastLoaded_ == recipe_.recipe().id; }

const RecipePhoto* RecipeDetailModel::currentPhoto() const {
    if (photos_.empty()) return nullptr;
    // The clamp matters between the arrival of a shorter list and the end of its prefetch, when
    // selected_ may still point past the end: 4 in a list of two reads photo 1.
    return &photos_[std::min(selected_, photos_.size() - 1)];
}

QUrl RecipeDetailModel::largeURL() const {
    const RecipePhoto* photo = currentPhoto();
    return photo ? recipePhotoURL(*photo, 1600, 1600, true) : QUrl();
}

QString RecipeDetailModel::largeAccessibilityLabel() const {
    return QString::fromStdString(detailPhotoAccessibilityLabel(recipe_.recipe().name, photos_.size(), selected_));
}

QStringList RecipeDetailModel::gearLines() const {
    const RecipePhoto* photo = currentPhoto();
    QStringList out;
    for (const auto& line : zarid::gearLines(photo ? &photo->gear : nullptr)) out.push_back(QString::fromStdString(line));
    return out;
}

QString RecipeDetailModel::gearAccessibilityLabel() const {
    const RecipePhoto* photo = currentPhoto();
    return QString::fromStdString(zarid::gearAccessibilityLabel(zarid::gearLines(photo ? &photo->gear : nullptr)));
}

void RecipeDetailModel::setHoveringPhoto(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    emit hoverChanged();
}

void RecipeDetailModel::setHover(bool left, bool right) {
    if (left == inLeft_ && right == inRight_) return;
    inLeft_ = left;
    inRight_ = right;
    emit hoverChanged();
}

void RecipeDetailModel::hoverMoved(qreal x, qreal y, qreal width, qreal height) {
    const PhotoHoverZones zones = photoHoverZones(x, y, width, height);
    setHover(zones.left, zones.right);
}

void RecipeDetailModel::hoverLeft() { setHover(false, false); }

namespace {
// When set, it replaces the default QSettings for all pages. It is not deleted here, so its owner
// must keep it alive or reset it to null.
QSettings* gSettings = nullptr;
// Every live page, so all follow the one stored switch.
std::vector<RecipeDetailModel*>& livePages() {
    // Created on first use, which is the first page's constructor.
    static std::vector<RecipeDetailModel*> pages;
    return pages;
}

// Runs `f` on the replacement settings if there are any, else on a QSettings that lives only for
// this call; `f` must not keep the reference.
template <typename F>
auto withSettings(F f) {
    if (gSettings) return f(*gSettings);
    QSettings settings;
    return f(settings);
}
} // namespace

void RecipeDetailModel::setSettings(QSettings* settings) { gSettings = settings; }

bool RecipeDetailModel::showSimilar() const {
    return withSettings([](QSettings& s) { return s.value(kShowSimilarKey, false).toBool(); });
}

void RecipeDetailModel::setShowSimilar(bool shown) {
    if (shown == showSimilar()) return;
    withSettings([shown](QSettings& s) {
        // Stored before the signals go out, because pages answer them by reading the value back
        // through showSimilar.
        s.setValue(kShowSimilarKey, shown);
        s.sync();
        return true;
    });
    for (RecipeDetailModel* page : livePages()) emit page->showSimilarChanged();
}

void RecipeDetailModel::step(int delta) {
    if (photos_.empty()) return;
    // Only the sign of `delta` counts: -5 moves one back, while 3 and also 0 move one forward.
    const std::size_t target = steppedSelection(selected_, delta < 0 ? -1 : 1, photos_.size());
    if (target == selected_) return;
    selected_ = target;
    emit selectedChanged();
    emit hoverChanged();
}

// The future finishes once the load has settled, at once if there is nothing to load, and also
// when a newer load has overtaken this one, so a waiting caller is not held up by a stale result.
QFuture<void> RecipeDetailModel::loadPhotos() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // Raised before the early return, so clearing the recipe or store also outdates a load under
    // way.
    const std::uint64_t generation = ++loadGeneration_;
    if (!complete_ || !store_ || !recipe_.isValid()) {
        promise->finish();
        return done;
    }
    const Recipe recipe = recipe_.recipe();
    // A result counts only for the newest load of the recipe still shown.
    auto current = [this, generation, id = recipe.id] {
        return generation == loadGeneration_ && recipe_.isValid() && recipe_.recipe().id == id;
    };
    store::whenDone(store_->photos(recipe), this,
                    [this, promise, current, id = recipe.id](store::Outcome<std::vector<RecipePhoto>> listed) {
                        if (!current()) return promise->finish();
                        // A failed listing shows as no photos, not as the previous list.
                        photos_ = listed.value ? std::move(*listed.value) : std::vector<RecipePhoto>{};
                        emit photosChanged();
                        // The index has not moved yet, but the photo behind it may have, so
                        // whatever depends on the selection is read again.
                        emit selectedChanged();
                        emit hoverChanged();
                        QList<QUrl> thumbs;
                        for (const RecipePhoto& photo : photos_)
                            if (QUrl url = recipePhotoURL(photo, 128, 128, false); !url.isEmpty()) thumbs.push_back(url);
                        // Second half of the load, run after the prefetch whatever its outcome, so
                        // a failed thumbnail does not keep the page from counting as loaded.
                        auto settle = [this, promise, current, id](store::Outcome<void>) {
                            // Checked again because the recipe may have changed during the
                            // prefetch.
                            if (!current()) return promise->finish();
                            // True when this recipe had settled before, as after a version change;
                            // must be read before lastLoaded_ is overwritten below.
                            const bool same = lastLoaded_ == id;
                            const std::size_t next = selectionAfterReload(same, selected_, photos_.size());
                            lastLoaded_ = id;
                            if (next != selected_) {
                                selected_ = next;
                                emit selectedChanged();
                                emit hoverChanged();
                            }
                            // On a reload of the same recipe `loaded` was already true, so no
                            // signal is due.
                            if (!same) emit loadedChanged();
                            promise->finish();
                        };
                        // Without a usable address there is nothing to wait for, and the selection
                        // settles at once.
                        if (thumbs.isEmpty())
                            settle(store::Outcome<void>{});
                        else
                            store::whenDone(viewPhotoCache().prefetch(thumbs, 128), this, settle);
                    });
    return done;
}

} // namespace zarid
