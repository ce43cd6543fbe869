/*
 * Runs draft creation, draft deletion and photo order writes against the store's repository, with
 * this object rather than the sheet as the context of each completion. Sheets are held only
 * through guarded pointers, checked before they are called back. Order writes go through one entry
 * per recipe in orders_, which exists while work runs or waits and is erased when the last write
 * ends.
 */
#include "recipes/views/RecipeEditorBackground.hpp"

#include <QPointer>

#include "core/Log.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {

namespace {
constexpr const char* kRecipeEditorBackgroundCategory = "RecipeEditor";

void logDiscardFailure(const Uuid& id, const std::string& error) {
    log::error(kRecipeEditorBackgroundCategory, "discardDraft(" + id.toString() + ") failed, sweep will reclaim: " + log::priv(error));
}
} // namespace

RecipeEditorBackground::RecipeEditorBackground(RecipeStore& store, QObject* parent) : QObject(parent), store_(store) {}

// Found again by type and object name among the store's direct children. A second instance would
// have its own orders_, and two writes for one recipe could then overlap.
RecipeEditorBackground& RecipeEditorBackground::of(RecipeStore& store) {
    constexpr const char* kName = "recipeEditorBackground";
    if (auto* existing = store.findChild<RecipeEditorBackground*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* made = new RecipeEditorBackground(store, &store);
    made->setObjectName(QString::fromLatin1(kName));
    return *made;
}

// The guard turns null when the owner is destroyed, and then keep is not called at all. On failure
// its answer is ignored, as there is no draft to delete.
void RecipeEditorBackground::createDraft(CameraBrand brand, QObject* owner, DraftAnswer keep) {
    QPointer<QObject> guard(owner);
    store::whenDone(store_.repository().createDraft(brand), this, [this, guard, keep](store::Outcome<Uuid> outcome) {
        if (!outcome.value) {
            if (guard) keep(std::nullopt, outcome.error);
            return;
        }
        const Uuid id = *outcome.value;
        // Nobody wants it any more: the sheet closed, was cancelled or
        // switched brand again while the draft was being made.
        if (!guard || !keep(id, {})) discardDraft(id);
    });
}

void RecipeEditorBackground::discardDraft(Uuid id) {
    store::whenDone(store_.repository().deleteRecipe(id, std::string("draft")), this, [id](store::Outcome<void> outcome) {
        if (!outcome.ok) logDiscardFailure(id, outcome.error);
    });
}

// The deletion goes ahead even if the owner disappears; only the call to done is dropped.
void RecipeEditorBackground::discardDraft(Uuid id, QObject* owner, std::function<void()> done) {
    QPointer<QObject> guard(owner);
    store::whenDone(store_.repository().deleteRecipe(id, std::string("draft")), this,
                    [id, guard, done](store::Outcome<void> outcome) {
                        if (!outcome.ok) logDiscardFailure(id, outcome.error);
                        if (guard) done();
                    });
}

// With A in flight, B and then C arriving leaves only C waiting, so A and C are written and B is
// not. Queuing emits no signal, since hasOrderWork was already true.
void RecipeEditorBackground::writePhotoOrder(Uuid recipe, std::vector<std::string> order) {
    auto& line = orders_[recipe];
    if (line.inFlight) {
        line.waiting = std::move(order);
        return;
    }
    sendOrder(recipe, std::move(order));
    emit orderWorkChanged(QString::fromStdString(recipe.toString()));
}

bool RecipeEditorBackground::hasOrderWork(Uuid recipe) const {
    const auto it = orders_.find(recipe);
    return it != orders_.end() && (it->second.inFlight || it->second.waiting);
}

void RecipeEditorBackground::sendOrder(Uuid recipe, std::vector<std::string> order) {
    orders_[recipe].inFlight = true;
    store::whenDone(store_.repository().setPhotoOrder(recipe, std::move(order)), this,
                    [this, recipe](store::Outcome<void> outcome) {
                        const QString id = QString::fromStdString(recipe.toString());
                        auto& line = orders_[recipe];
                        // The failure signal goes out while inFlight is still set, so an order
                        // written directly from its handler lands in waiting and is sent below.
                        if (outcome.ok)
                            store_.invalidatePhotos(recipe);
                        else if (!line.waiting) // a newer order is written next anyway
                            emit orderWriteFailed(id, "Reorder failed: " + QString::fromStdString(outcome.error));
                        line.inFlight = false;
                        // The waiting order is moved out and cleared before sending, or the next
                        // completion would send it again. The early return keeps the entry, so the
                        // recipe still counts as busy.
                        if (line.waiting) {
                            auto next = std::move(*line.waiting);
                            line.waiting.reset();
                            sendOrder(recipe, std::move(next));
                            return;
                        }
                        // Erased before the signal so that listeners asking hasOrderWork get
                        // false; line must not be used after this.
                        orders_.erase(recipe);
                        emit orderWorkChanged(id);
                    });
}

} // namespace zarid
