#include "recipes/views/RecipeSimilarModel.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "recipes/views/RecipeDetailTexts.hpp"

namespace zarid {

RecipeSimilarModel::RecipeSimilarModel(QObject* parent) : QObject(parent) {}

void RecipeSimilarModel::componentComplete() {
    complete_ = true;
    recomputeIfKeyChanged();
}

void RecipeSimilarModel::setRecipe(const RecipeValue& recipe) {
    if (recipe == recipe_) return;
    recipe_ = recipe;
    emit recipeChanged();
    recomputeIfKeyChanged();
}

void RecipeSimilarModel::setStore(RecipeStore* store) {
    if (store == store_) return;
    if (publishedConnection_) disconnect(publishedConnection_);
    if (customConnection_) disconnect(customConnection_);
    store_ = store;
    if (store_) {
        publishedConnection_ = connect(store_, &RecipeStore::publishedRecipesChanged, this,
                                       &RecipeSimilarModel::recomputeIfKeyChanged);
        customConnection_ =
            connect(store_, &RecipeStore::customRecipesChanged, this, &RecipeSimilarModel::recomputeIfKeyChanged);
    }
    emit storeChanged();
    key_.clear(); // another store: the counts mean something else
    recomputeIfKeyChanged();
}

QVariantList RecipeSimilarModel::comparisonEntries() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(comparisons_.size()));
    for (const RecipeComparison& c : comparisons_) out.push_back(comparisonEntry(c));
    return out;
}

void RecipeSimilarModel::setExpandedID(const QString& id) {
    if (id == expandedID_) return;
    expandedID_ = id;
    emit expandedIDChanged();
}

void RecipeSimilarModel::toggleExpanded(const QString& recipeID) {
    setExpandedID(recipeID == expandedID_ ? QString() : recipeID);
}

std::vector<RecipeComparison> RecipeSimilarModel::compute(const std::vector<Recipe>& published,
                                                          const std::vector<Recipe>& own, const Recipe& base) {
    // The same as one pass over the published recipes followed by the own
    // ones, without copying the catalogue: the own recipes that are also
    // published count as their published copy, and on equal similarity the
    // published entries come first.
    std::vector<RecipeComparison> fromPublished = RecipeComparison::similarRecipes(published, kMinimumSimilarity, base);
    std::unordered_set<Uuid> publishedIDs;
    publishedIDs.reserve(published.size());
    for (const Recipe& r : published) publishedIDs.insert(r.id);
    std::vector<Recipe> ownOnly;
    for (const Recipe& r : own)
        if (!publishedIDs.contains(r.id)) ownOnly.push_back(r);
    std::vector<RecipeComparison> fromOwn = RecipeComparison::similarRecipes(ownOnly, kMinimumSimilarity, base);
    std::vector<RecipeComparison> merged;
    merged.reserve(fromPublished.size() + fromOwn.size());
    std::merge(std::make_move_iterator(fromPublished.begin()), std::make_move_iterator(fromPublished.end()),
               std::make_move_iterator(fromOwn.begin()), std::make_move_iterator(fromOwn.end()),
               std::back_inserter(merged),
               [](const RecipeComparison& a, const RecipeComparison& b) { return a.similarity > b.similarity; });
    return merged;
}

QVariantMap RecipeSimilarModel::comparisonEntry(const RecipeComparison& c) {
    QVariantList differences;
    for (const SettingDifference& d : c.differences)
        differences.push_back(QVariantMap{{"label", QString::fromStdString(d.label)},
                                          {"leftValue", QString::fromStdString(d.leftValue)},
                                          {"rightValue", QString::fromStdString(d.rightValue)}});
    const QString name = QString::fromStdString(c.recipe.name);
    return QVariantMap{
        {"recipe", QVariant::fromValue(RecipeValue(c.recipe))},
        {"recipeID", uuidText(c.recipe.id)},
        {"name", name},
        {"similarity", c.similarity},
        {"percentText", QString::fromStdString(similarityPercentText(c.similarity))},
        {"barIsAccent", similarityBarIsAccent(c.similarity)},
        {"differenceCount", static_cast<int>(c.differences.size())},
        {"countText", QString::fromStdString(differencesCountText(static_cast<std::int64_t>(c.differences.size())))},
        {"differences", differences},
        {"expandLabel", QStringLiteral("Expand differences for ") + name},
        {"collapseLabel", QStringLiteral("Collapse differences for ") + name},
        {"openLabel", QStringLiteral("Open ") + name},
    };
}

void RecipeSimilarModel::recomputeIfKeyChanged() {
    if (!complete_ || !store_ || !recipe_.isValid()) return;
    const Recipe& base = recipe_.recipe();
    std::string key = similarListKey(base.id, store_->publishedRecipes().size(), store_->customRecipes().size());
    if (key == key_) return;
    key_ = std::move(key);
    comparisons_ = compute(store_->publishedRecipes(), store_->customRecipes(), base);
    ++computeCount_;
    emit comparisonsChanged();
}

} // namespace zarid
