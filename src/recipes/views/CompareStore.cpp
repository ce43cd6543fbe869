/*
 * Keeps the basket in one vector and wraps its announced changes in two signals:
 * recipesAboutToChange fires while the old list is still readable, recipesChanged once the new one
 * is in place. The overloads taking a RecipeValue or a text unwrap their argument and hand over to
 * the Recipe and Uuid forms, so the limits are checked in one place.
 */
#include "recipes/views/CompareStore.hpp"

#include <algorithm>

namespace zarid {

CompareStore::CompareStore(QObject* parent) : QObject(parent) {}

void CompareStore::setRecipes(std::vector<Recipe> recipes) {
    // An equal list is still taken over, but without signals.
    if (recipes == recipes_) {
        recipes_ = std::move(recipes);
        return;
    }
    emit recipesAboutToChange();
    recipes_ = std::move(recipes);
    emit recipesChanged();
}

void CompareStore::add(const Recipe& recipe) {
    // Tested before the capacity, though either one leaves the basket silent and unchanged.
    if (contains(recipe.id)) return;
    if (recipes_.size() >= kCapacity) return;
    emit recipesAboutToChange();
    recipes_.push_back(recipe);
    emit recipesChanged();
}

void CompareStore::remove(const Uuid& id) {
    emit recipesAboutToChange();
    std::erase_if(recipes_, [&id](const Recipe& r) { return r.id == id; });
    emit recipesChanged();
}

bool CompareStore::contains(const Uuid& id) const {
    return std::any_of(recipes_.begin(), recipes_.end(), [&id](const Recipe& r) { return r.id == id; });
}

QVariantList CompareStore::recipeValues() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(recipes_.size()));
    for (const Recipe& r : recipes_) out.push_back(QVariant::fromValue(RecipeValue(r)));
    return out;
}

QStringList CompareStore::recipeIDs() const {
    QStringList out;
    for (const Recipe& r : recipes_) out.push_back(uuidText(r.id));
    return out;
}

void CompareStore::add(const RecipeValue& recipe) {
    if (recipe.isValid()) add(recipe.recipe());
}

void CompareStore::remove(const QString& recipeID) {
    // A text that is no id matches no entry; the observers are told all the same.
    remove(uuidFromText(recipeID).value_or(Uuid{}));
}

void CompareStore::removeAll() {
    emit recipesAboutToChange();
    recipes_.clear();
    emit recipesChanged();
}

bool CompareStore::contains(const QString& recipeID) const {
    const auto id = uuidFromText(recipeID);
    return id && contains(*id);
}

// With four other recipes held, the add branch appends nothing, so the toggle has no effect.
void CompareStore::toggle(const RecipeValue& recipe) {
    if (!recipe.isValid()) return;
    if (contains(recipe.recipe().id))
        remove(recipe.recipe().id);
    else
        add(recipe.recipe());
}

RecipeValue CompareStore::at(int index) const {
    // Rejecting negative positions first keeps the cast below from turning -1 into a huge index.
    if (index < 0 || index >= count()) return {};
    return RecipeValue(recipes_[static_cast<std::size_t>(index)]);
}

} // namespace zarid
