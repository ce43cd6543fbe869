#pragma once
// The recipes a template card's caption is matched against, served from the
// recipe store: the published recipes (the community catalogue, favourites
// among them), then the user's own, each id once. The caption follows every
// change of either list.
#include <QPointer>

#include "recipes/services/RecipeStore.hpp"
#include "templates/views/TemplateRecipeSource.hpp"

namespace zarid {

class RecipeStoreCaptionSource : public TemplateRecipeSource {
    Q_OBJECT
public:
    explicit RecipeStoreCaptionSource(RecipeStore& store, QObject* parent = nullptr);
    std::vector<Recipe> recipes() const override;

private:
    QPointer<RecipeStore> store_;
};

} // namespace zarid
