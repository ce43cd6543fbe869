#pragma once
// Where the recipe caption takes its recipes from: the recipe store's
// published recipes followed by the user's own, duplicate ids removed. The
// main window serves it from the recipe store (RecipeStoreCaptionSource).
#include <QObject>

#include <vector>

#include "recipes/Recipe.hpp"

namespace zarid {

class TemplateRecipeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Published, then own, each id once.
    virtual std::vector<Recipe> recipes() const = 0;

signals:
    void recipesChanged();
};

// A fixed list (published and own given separately), for tests.
class RecipeListSource : public TemplateRecipeSource {
    Q_OBJECT
public:
    using TemplateRecipeSource::TemplateRecipeSource;
    std::vector<Recipe> recipes() const override { return uniqueRecipesByID(list_); }
    void setRecipes(const std::vector<Recipe>& published, const std::vector<Recipe>& own) {
        list_ = published;
        list_.insert(list_.end(), own.begin(), own.end());
        emit recipesChanged();
    }

private:
    std::vector<Recipe> list_;
};

} // namespace zarid
