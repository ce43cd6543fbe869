/*
 * Presents one recipe to the settings column in display form. Nothing derived is stored: the
 * getters work from recipe_, the compare store or the profile source when they are read, so the
 * setters must emit the signals of the properties that depend on what changed. The store and the
 * profile source are optional, not owned, and watched through one connection each.
 */
#include "recipes/views/RecipeSettingsPanelModel.hpp"

#include <QVariantMap>

#include "recipes/views/RecipeDetailTexts.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

RecipeSettingsPanelModel::RecipeSettingsPanelModel(QObject* parent) : QObject(parent) {}

void RecipeSettingsPanelModel::setRecipe(const RecipeValue& recipe) {
    if (recipe == recipe_) return;
    recipe_ = recipe;
    emit recipeChanged();
    // The avatar and the basket state depend on the recipe too but have notify signals of their
    // own; without these two, bindings would keep the previous recipe's values.
    emit authorAvatarChanged();
    emit isInCompareChanged();
}

void RecipeSettingsPanelModel::setCompareStore(CompareStore* store) {
    if (store == store_) return;
    // Otherwise a replaced store would go on signalling changes that no longer concern this model.
    if (storeConnection_) disconnect(storeConnection_);
    store_ = store;
    if (store_)
        storeConnection_ =
            connect(store_, &CompareStore::recipesChanged, this, &RecipeSettingsPanelModel::isInCompareChanged);
    emit compareStoreChanged();
    emit isInCompareChanged();
}

void RecipeSettingsPanelModel::setProfileSource(CurrentProfileSource* source) {
    if (source == profiles_) return;
    if (profileConnection_) disconnect(profileConnection_);
    profiles_ = source;
    if (profiles_)
        profileConnection_ = connect(profiles_, &CurrentProfileSource::currentProfileChanged, this,
                                     &RecipeSettingsPanelModel::authorAvatarChanged);
    emit profileSourceChanged();
    emit authorAvatarChanged();
}

QVariantList RecipeSettingsPanelModel::sections() const {
    QVariantList out;
    if (!recipe_.isValid()) return out;
    for (const RecipeSettingSection& section : detailrows::sections(recipe_.recipe())) {
        QVariantList rows;
        for (const RecipeSettingLine& row : section.rows)
            rows.push_back(QVariantMap{{"id", QString::fromStdString(row.id())},
                                       {"icon", QString::fromStdString(row.icon)},
                                       {"label", QString::fromStdString(row.label)},
                                       {"value", QString::fromStdString(row.value)},
                                       {"isSystemImage", row.isSystemImage},
                                       {"isMuted", row.isMuted}});
        out.push_back(QVariantMap{{"title", QString::fromStdString(section.title)}, {"rows", rows}});
    }
    return out;
}

QString RecipeSettingsPanelModel::compatibilityText() const {
    return recipe_.isValid() ? QString::fromStdString(detailrows::compatibilityText(recipe_.recipe())) : QString();
}

bool RecipeSettingsPanelModel::hasDescription() const {
    return recipe_.isValid() && detailrows::trimmedDescription(recipe_.recipe()).has_value();
}

QString RecipeSettingsPanelModel::description() const {
    if (!recipe_.isValid()) return {};
    // hasDescription asks the same helper, so the two agree: no value means false there and an
    // empty string here.
    return QString::fromStdString(detailrows::trimmedDescription(recipe_.recipe()).value_or(""));
}

QString RecipeSettingsPanelModel::authorAvatarURL() const {
    if (!recipe_.isValid()) return {};
    // Held in a local because the helper gets a pointer to the profile inside it.
    const auto profile = profiles_ ? profiles_->currentProfile() : std::nullopt;
    const auto url = recipeAuthorAvatarURL(recipe_.recipe(), profile ? &*profile : nullptr);
    return url ? QString::fromStdString(*url) : QString();
}

QString RecipeSettingsPanelModel::avatarAccessibilityLabel() const {
    const QString author = recipe_.author();
    return author.isEmpty() ? QStringLiteral("Recipe author") : QStringLiteral("Recipe author: ") + author;
}

QString RecipeSettingsPanelModel::authorLinkLabel() const {
    return QStringLiteral("View ") + recipe_.author() + QStringLiteral("'s profile");
}

bool RecipeSettingsPanelModel::isInCompare() const {
    // Asked by id, not by the whole recipe; without a store or a valid recipe the answer is false.
    return store_ && recipe_.isValid() && store_->contains(recipe_.recipe().id);
}

void RecipeSettingsPanelModel::toggleCompare() {
    // No signal is sent from here: isInCompareChanged follows from the store's recipesChanged.
    if (store_) store_->toggle(recipe_);
}

} // namespace zarid
