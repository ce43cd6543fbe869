#pragma once
// One recipe's photo address for the views that show a single photo of it
// (card covers, tray slots, comparison rows, the comparison table): loads
// the recipe's photo list through the store when the recipe changes and
// whenever the store's photoListVersion moves, and builds the resized
// address of the photo at `photoIndex` (clamped into the list).
//
// A list is applied only while the recipe it was asked for is still this
// loader's (delegates are reused), so no view shows another recipe's photo.
//
// Views get their loaders from a RecipeCovers, which the view model that
// holds the store hands down: one loader per cover, owned by the cover.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

#include "backend/RecipePhoto.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeCoverLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecipeCovers for each cover")
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    // The rendition: 640 × 960 cards, 128 × 192 tray and rows, 1024 × 1536 table.
    Q_PROPERTY(int pixelWidth READ pixelWidth WRITE setPixelWidth NOTIFY urlChanged)
    Q_PROPERTY(int pixelHeight READ pixelHeight WRITE setPixelHeight NOTIFY urlChanged)
    Q_PROPERTY(int photoIndex READ photoIndex WRITE setPhotoIndex NOTIFY urlChanged)
    // Empty while no list arrived, the list is empty or the address cannot be built.
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY urlChanged)

public:
    // Lists come from `store` (none when null) and follow its photoListVersion.
    explicit RecipeCoverLoader(RecipeStore* store, QObject* parent = nullptr);

    RecipeStore* store() const { return store_; }
    RecipeValue recipe() const { return recipe_; }
    void setRecipe(const RecipeValue& recipe);
    int pixelWidth() const { return width_; }
    void setPixelWidth(int width);
    int pixelHeight() const { return height_; }
    void setPixelHeight(int height);
    int photoIndex() const { return index_; }
    void setPhotoIndex(int index);
    QUrl url() const;
    int photoCount() const { return static_cast<int>(photos_.size()); }
    const std::vector<RecipePhoto>& photos() const { return photos_; }

    // Asks the store again (also what the version change does).
    Q_INVOKABLE void reload();

signals:
    void recipeChanged();
    void urlChanged();

private:
    QPointer<RecipeStore> store_;
    RecipeValue recipe_;
    int width_ = 640;
    int height_ = 960;
    int index_ = 0;
    std::vector<RecipePhoto> photos_;
    std::uint64_t generation_ = 0;
};

// Where the covers of one store's recipes come from: the view model that
// holds the store owns one and hands it to its screen, whose cover views
// each ask it for their own loader.
class RecipeCovers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view model that holds the recipe store")

public:
    explicit RecipeCovers(RecipeStore* store, QObject* parent = nullptr);

    RecipeStore* store() const { return store_; }
    // Loaders made after this use `store`.
    void setStore(RecipeStore* store) { store_ = store; }

    // A loader for one cover view, owned by `owner`.
    Q_INVOKABLE zarid::RecipeCoverLoader* makeLoader(QObject* owner) const;

private:
    QPointer<RecipeStore> store_;
};

} // namespace zarid
