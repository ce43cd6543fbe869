/*
 * Ranks the store's recipes by similarity to the open one and serves them as list rows. A new
 * recipe, a new store or a list signal from the store ends in onListsChanged, which drops the
 * cached rows and lets recomputeIfKeyChanged decide whether to rank again. The ranking yields
 * light hits of id and similarity; data asks comparisonAt for the full comparison only when a role
 * needs it. Cached comparisons and the id index depend on the store's current lists, so they must
 * be cleared whenever those change.
 */
#include "recipes/views/RecipeSimilarModel.hpp"

#include "recipes/views/RecipeDetailTexts.hpp"

namespace zarid {

// The covers object is made once and kept, as the constant covers property requires; setStore
// hands it the store later.
RecipeSimilarModel::RecipeSimilarModel(QObject* parent)
    : QAbstractListModel(parent), covers_(new RecipeCovers(nullptr, this)) {}

// complete_ starts true, so a model made directly in C++ can rank as soon as it has a recipe and a
// store. classBegin clears it for one made by QML, and this call then does the ranking that the
// setters had to skip.
void RecipeSimilarModel::componentComplete() {
    complete_ = true;
    recomputeIfKeyChanged();
}

// A flat list has no children, so a valid parent must report zero rows.
int RecipeSimilarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QHash<int, QByteArray> RecipeSimilarModel::roleNames() const {
    return {{RecipeRole, "recipe"},
            {RecipeIDRole, "recipeID"},
            {NameRole, "name"},
            {SimilarityRole, "similarity"},
            {PercentTextRole, "percentText"},
            {BarIsAccentRole, "barIsAccent"},
            {DifferenceCountRole, "differenceCount"},
            {CountTextRole, "countText"},
            {DifferencesRole, "differences"},
            {ExpandLabelRole, "expandLabel"},
            {CollapseLabelRole, "collapseLabel"},
            {OpenLabelRole, "openLabel"},
            {IsExpandedRole, "isExpanded"},
            {ModelDataRole, "modelData"}};
}

QVariant RecipeSimilarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Hit& hit = hits_[static_cast<std::size_t>(index.row())];
    // These roles are answered from the hit alone, so reading them never builds a comparison.
    switch (role) {
    case RecipeIDRole: return uuidText(hit.id);
    case SimilarityRole: return hit.similarity;
    case PercentTextRole: return QString::fromStdString(similarityPercentText(hit.similarity));
    case BarIsAccentRole: return similarityBarIsAccent(hit.similarity);
    case IsExpandedRole: return isExpanded(uuidText(hit.id));
    default: break;
    }
    const RecipeComparison* c = comparisonAt(index.row());
    if (!c) return {};
    const QString name = QString::fromStdString(c->recipe.name);
    switch (role) {
    case RecipeRole: return QVariant::fromValue(RecipeValue(c->recipe));
    case NameRole: return name;
    case DifferenceCountRole: return static_cast<int>(c->differences.size());
    case CountTextRole:
        return QString::fromStdString(differencesCountText(static_cast<std::int64_t>(c->differences.size())));
    case DifferencesRole: return comparisonEntry(*c).value("differences");
    case ExpandLabelRole: return QStringLiteral("Expand differences for ") + name;
    case CollapseLabelRole: return QStringLiteral("Collapse differences for ") + name;
    case OpenLabelRole: return QStringLiteral("Open ") + name;
    case ModelDataRole: return comparisonEntry(*c);
    default: return {};
    }
}

void RecipeSimilarModel::setRecipe(const RecipeValue& recipe) {
    if (recipe == recipe_) return;
    recipe_ = recipe;
    emit recipeChanged();
    onListsChanged(); // rows compare with the new value
}

void RecipeSimilarModel::setStore(RecipeStore* store) {
    if (store == store_) return;
    // Without the disconnects the former store's signals would keep clearing rows that now belong
    // to the new store.
    if (publishedConnection_) disconnect(publishedConnection_);
    if (customConnection_) disconnect(customConnection_);
    store_ = store;
    covers_->setStore(store);
    if (store_) {
        publishedConnection_ =
            connect(store_, &RecipeStore::publishedRecipesChanged, this, &RecipeSimilarModel::onListsChanged);
        customConnection_ = connect(store_, &RecipeStore::customRecipesChanged, this, &RecipeSimilarModel::onListsChanged);
    }
    emit storeChanged();
    key_.clear(); // another store: the counts mean something else
    onListsChanged();
}

void RecipeSimilarModel::onListsChanged() {
    // The recipes may have moved or changed: rows are built again from the
    // store's current values when next shown.
    built_.clear();
    index_.clear();
    // Kept to tell a changed ranking from an unchanged one after the call below.
    const std::vector<Hit> before = hits_;
    recomputeIfKeyChanged();
    // With an unchanged key no model reset is sent, so this is how views learn that the row
    // contents must be read again. An empty list is left out because it has no first or last index
    // to name.
    if (hits_ == before && !hits_.empty()) emit dataChanged(index(0), index(count() - 1));
}

const Recipe* RecipeSimilarModel::lookUp(const Uuid& id) const {
    if (!store_) return nullptr;
    // An empty index means it is not built yet. It holds pointers into the store's lists, so it
    // may be used only until those change. Own recipes go in first because the later assignment
    // overwrites an equal id.
    if (index_.empty()) {
        for (const Recipe& r : store_->customRecipes()) index_[r.id] = &r;
        for (const Recipe& r : store_->publishedRecipes()) index_[r.id] = &r; // the published copy wins
    }
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
}

const RecipeComparison* RecipeSimilarModel::comparisonAt(int row) const {
    if (row < 0 || row >= count() || !recipe_.isValid()) return nullptr;
    const Uuid& id = hits_[static_cast<std::size_t>(row)].id;
    if (const auto it = built_.find(id); it != built_.end()) return &it->second;
    const Recipe* candidate = lookUp(id);
    if (!candidate) return nullptr;
    // The pointer refers to an element of built_, which stays in place while other rows are added
    // and ends when built_ is cleared. Callers should use it at once and not keep it.
    return &built_.emplace(id, RecipeComparison::compare(*candidate, recipe_.recipe())).first->second;
}

void RecipeSimilarModel::setExpandedID(const QString& id) {
    if (id == expandedID_) return;
    expandedID_ = id;
    emit expandedIDChanged();
    // The row that closes and the row that opens may be anywhere, so the whole range is reported;
    // naming the one role spares delegates from reading the others again.
    if (!hits_.empty()) emit dataChanged(index(0), index(count() - 1), {IsExpandedRole});
}

void RecipeSimilarModel::toggleExpanded(const QString& recipeID) {
    // With "A" expanded, toggling "A" stores an empty id, which isExpanded never matches, so no
    // row is open; toggling "B" instead replaces "A" in one step.
    setExpandedID(recipeID == expandedID_ ? QString() : recipeID);
}

QVariantMap RecipeSimilarModel::entry(int row) const {
    const RecipeComparison* comparison = comparisonAt(row);
    return comparison ? comparisonEntry(*comparison) : QVariantMap();
}

std::vector<RecipeSimilarModel::Hit> RecipeSimilarModel::rank(const std::vector<Recipe>& published,
                                                              const std::vector<Recipe>& own, const Recipe& base) {
    std::vector<const Recipe*> candidates;
    candidates.reserve(published.size() + own.size());
    for (const Recipe& r : published) candidates.push_back(&r);
    for (const Recipe& r : own) candidates.push_back(&r);
    std::vector<Hit> hits;
    // ranked.index counts through both lists joined: with 5 published and 2 own recipes, index 6
    // is the second own one. The order in which candidates is filled must therefore stay in step
    // with this look-up.
    for (const auto& ranked : RecipeComparison::rankSimilar(candidates, kMinimumSimilarity, base))
        hits.push_back({candidates[ranked.index]->id, ranked.similarity});
    return hits;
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
    // Returning here leaves the rows and key_ as they are, so a later call, once everything is
    // set, still sees a new key and ranks.
    if (!complete_ || !store_ || !recipe_.isValid()) return;
    const Recipe& base = recipe_.recipe();
    // The lists enter the key only by their sizes, so a recipe edited in place does not reorder
    // the rows; onListsChanged refreshes their contents instead.
    std::string key = similarListKey(base.id, store_->publishedRecipes().size(), store_->customRecipes().size());
    if (key == key_) return;
    key_ = std::move(key);
    std::vector<Hit> hits = rank(store_->publishedRecipes(), store_->customRecipes(), base);
    ++computeCount_;
    beginResetModel(); // a new list for a new key; the previous stays until this replaces it
    hits_ = std::move(hits);
    built_.clear();
    endResetModel();
    // Sent after the reset has ended, so handlers read the new rows; it is also sent when the
    // number of rows is the same as before.
    emit countChanged();
}

} // namespace zarid
