/*
 * Keeps the panel's state in step with two inputs, the selected photo's metadata and the candidate
 * recipes. Selecting a photo starts a metadata read on a worker, and a recipe change marks the
 * candidates stale; both lead to match(), which rebuilds state_ and emits matchesChanged. The
 * getters translate that state for QML. The reader is called on a pool thread, so a supplied one
 * has to work from there.
 */
#include "recipes/views/InspectorRecipesPanelModel.hpp"

#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include "recipes/services/RecipeStore.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {

InspectorRecipesPanelModel::InspectorRecipesPanelModel(Candidates candidates, Create create, Reader reader, QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), create_(std::move(create)), reader_(std::move(reader)) {
    // Calling an empty std::function throws, so a reader is always put in place.
    if (!reader_) reader_ = [](const std::filesystem::path& file) { return ImageMetadata::read(file); };
}

InspectorRecipesPanelModel::Candidates InspectorRecipesPanelModel::storeCandidates(RecipeStore& store) {
    // Holds the store by reference, so the store has to outlive the returned function. The lists
    // are read at each call, not now.
    return [&store] { return InspectorRecipesMatch::candidates(store.publishedRecipes(), store.customRecipes()); };
}

void InspectorRecipesPanelModel::setPhoto(const QUrl& photo) {
    if (photo == photo_) return;
    photo_ = photo;
    // Each selection gets its own number. Going from photo A to B and back to A uses three, so the
    // first read of A is dropped as well.
    const auto generation = ++generation_;
    emit photoChanged();
    if (!expanded_.isEmpty()) {
        expanded_.clear();
        emit expandedChanged();
    }
    if (photo_.isEmpty()) {
        // The number has already moved on, so a read still running cannot refill the metadata.
        metadata_.reset();
        match();
        return;
    }
    const std::filesystem::path file = photo_.toLocalFile().toStdString();
    // The worker gets copies of the reader and path, so it does not touch the model while the read
    // runs.
    auto read = QtConcurrent::run([reader = reader_, file] { return reader(file); });
    store::whenDone(read, this, [this, generation](store::Outcome<std::optional<ImageMetadata>> outcome) {
        // Kept only while that photo is still the one selected.
        if (generation != generation_) return;
        // An outcome without a value and a photo without metadata both end as nullopt, which
        // matches as noSettings.
        metadata_ = outcome.value ? *outcome.value : std::nullopt;
        match();
    });
}

void InspectorRecipesPanelModel::recipesChanged() {
    // Stays set while no photo is selected, so the change is picked up by the match for the next
    // photo.
    candidatesStale_ = true;
    match();
}

void InspectorRecipesPanelModel::match() {
    if (photo_.isEmpty()) {
        state_ = {};
    } else {
        if (candidatesStale_) {
            candidateList_ = candidates_ ? candidates_() : std::vector<Recipe>{};
            candidatesStale_ = false;
        }
        state_ = InspectorRecipesMatch::matchState(metadata_, candidateList_);
    }
    emit matchesChanged();
}

QString InspectorRecipesPanelModel::message() const {
    return QString::fromStdString(InspectorRecipesMatch::message(state_, !photo_.isEmpty()));
}

bool InspectorRecipesPanelModel::showsCreate() const {
    // When the photo is cleared, photoChanged goes out before match() resets state_. The photo
    // test hides the offer in between.
    return !photo_.isEmpty() && InspectorRecipesMatch::showsCreateRecipe(state_);
}

QVariantList InspectorRecipesPanelModel::rows() const {
    QVariantList list;
    for (const auto& m : state_.matches) {
        QVariantMap row;
        row[QStringLiteral("recipeID")] = QString::fromStdString(m.recipe.id.toString());
        row[QStringLiteral("name")] = QString::fromStdString(m.recipe.name);
        row[QStringLiteral("percentage")] = m.percentage;
        list << row;
    }
    return list;
}

void InspectorRecipesPanelModel::toggleExpanded(const QString& recipeID) {
    // The same id closes the row, another id moves the expansion there.
    expanded_ = expanded_ == recipeID ? QString() : recipeID;
    emit expandedChanged();
}

void InspectorRecipesPanelModel::createRecipe() {
    if (isCreating_ || photo_.isEmpty()) return;
    isCreating_ = true; // set before any wait: a second click does nothing
    emit creatingChanged();
    const std::filesystem::path file = photo_.toLocalFile().toStdString();
    auto read = QtConcurrent::run([reader = reader_, file] { return reader(file); });
    store::whenDone(read, this, [this, file](store::Outcome<std::optional<ImageMetadata>> outcome) {
        isCreating_ = false;
        emit creatingChanged();
        // Uses the captured path, so a selection changed during the read does not change which
        // photo the recipe comes from. Without metadata nothing is created, and the flag is
        // already cleared for another try.
        if (outcome.value && *outcome.value && create_) create_(file, **outcome.value);
    });
}

} // namespace zarid
