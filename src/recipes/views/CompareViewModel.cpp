/*
 * Derives the comparison table from two observed sources, the compare store and the
 * current-profile source, without keeping a copy of their recipes or profile. The list getters
 * read the store afresh through compared(), so their per-recipe entries line up by index. A change
 * in either source, or a swap of one, emits tableChanged, on which QML reads the getters again.
 * The hovered row is the one piece of view state held here and has its own signal.
 */
#include "recipes/views/CompareViewModel.hpp"

#include <QVariantMap>

#include <algorithm>

#include "recipes/views/CompareRows.hpp"
#include "recipes/views/RecipeDetailTexts.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

CompareViewModel::CompareViewModel(QObject* parent) : QObject(parent) {}

void CompareViewModel::setCompareStore(CompareStore* store) {
    if (store == store_) return;
    // The old store may live on after the swap. Without this its changes would still emit
    // tableChanged here.
    if (storeConnection_) disconnect(storeConnection_);
    store_ = store;
    if (store_) storeConnection_ = connect(store_, &CompareStore::recipesChanged, this, &CompareViewModel::tableChanged);
    emit compareStoreChanged();
    emit tableChanged();
}

void CompareViewModel::setProfileSource(CurrentProfileSource* source) {
    if (source == profiles_) return;
    if (profileConnection_) disconnect(profileConnection_);
    profiles_ = source;
    if (profiles_)
        profileConnection_ =
            connect(profiles_, &CurrentProfileSource::currentProfileChanged, this, &CompareViewModel::tableChanged);
    emit profileSourceChanged();
    emit tableChanged();
}

std::vector<Recipe> CompareViewModel::compared() const {
    return store_ ? compare::comparedRecipes(store_->recipes()) : std::vector<Recipe>{};
}

QVariantList CompareViewModel::recipes() const {
    QVariantList out;
    for (const Recipe& r : compared()) out.push_back(QVariant::fromValue(RecipeValue(r)));
    return out;
}

int CompareViewModel::recipeCount() const {
    // Counts without copying recipes: seven in the store give 4, two give 2. The cap has to agree
    // with how many recipes compared() yields, since columnCount() chooses 3 or 4 columns from it.
    return store_ ? static_cast<int>(std::min<std::size_t>(store_->recipes().size(), 4)) : 0;
}

QVariantList CompareViewModel::flatItems() const {
    const std::vector<Recipe> recipes = compared();
    const std::set<std::string> brands = compare::brands(recipes);
    QVariantList out;
    for (const compare::FlatItem& item : compare::flatItems(recipes)) {
        QVariantMap entry{{"id", QString::fromStdString(item.id)},
                          {"isHeader", item.kind == compare::FlatItem::Kind::sectionHeader},
                          {"title", QString::fromStdString(item.title)}};
        // An item without a row keeps just id, isHeader and title, so the other keys are undefined
        // for it in QML.
        if (item.row) {
            entry["icon"] = QString::fromStdString(item.row->icon);
            entry["isSystemImage"] = item.row->isSystemImage;
            entry["label"] = QString::fromStdString(compare::rowLabel(*item.row, brands));
            entry["zebraIndex"] = item.zebraIndex;
            // Same order as recipes(), so index i is the cell of column i.
            QStringList values;
            for (const Recipe& r : recipes) values.push_back(QString::fromStdString(compare::rowValue(*item.row, r)));
            entry["values"] = values;
        }
        out.push_back(entry);
    }
    return out;
}

QStringList CompareViewModel::authorAvatarURLs() const {
    const auto profile = profiles_ ? profiles_->currentProfile() : std::nullopt;
    QStringList out;
    for (const Recipe& r : compared()) {
        const auto url = recipeAuthorAvatarURL(r, profile ? &*profile : nullptr);
        // An empty string holds the place of a recipe without an avatar; skipping it would shift
        // later avatars onto the wrong recipe.
        out.push_back(url ? QString::fromStdString(*url) : QString());
    }
    return out;
}

QStringList CompareViewModel::descriptions() const {
    QStringList out;
    for (const Recipe& r : compared())
        out.push_back(QString::fromStdString(detailrows::trimmedDescription(r).value_or("")));
    return out;
}

void CompareViewModel::rowEntered(const QString& id) {
    if (id == hovered_) return;
    hovered_ = id;
    emit hoveredRowIDChanged();
}

void CompareViewModel::rowExited(const QString& id) {
    // The empty check stops an exit with an empty id from signalling a change when no row is lit.
    if (hovered_.isEmpty() || id != hovered_) return;
    hovered_.clear();
    emit hoveredRowIDChanged();
}

} // namespace zarid
