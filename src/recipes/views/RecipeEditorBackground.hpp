#pragma once
// The recipe editor's work that must outlive its sheet, owned by the
// application: creating drafts (a draft that arrives after its sheet stopped
// wanting it is deleted at once, so no abandoned draft stays on the server),
// discarding drafts, and writing photo orders one at a time per recipe (the
// latest waiting order follows the one in flight, so the stored order ends
// as the one shown, also after the sheet closed).
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"

namespace zarid {

class RecipeStore;

class RecipeEditorBackground : public QObject {
    Q_OBJECT
public:
    explicit RecipeEditorBackground(RecipeStore& store, QObject* parent = nullptr);

    // The store's one background, made on first use as a child of the store:
    // it lives exactly as long as the store (the application's, for the run).
    static RecipeEditorBackground& of(RecipeStore& store);

    // Creates a draft of the brand. `keep` is asked on the GUI thread with
    // the new id, or with nothing and the error text on failure; answering
    // false (or a gone `owner`) deletes the draft at once.
    using DraftAnswer = std::function<bool(std::optional<Uuid> id, const std::string& error)>;
    void createDraft(CameraBrand brand, QObject* owner, DraftAnswer keep);
    // Deletes a draft row (required visibility "draft"); a failure is logged.
    void discardDraft(Uuid id);
    // Deletes a draft and reports when done, failed or not (logged).
    void discardDraft(Uuid id, QObject* owner, std::function<void()> done);

    // Writes the recipe's photo order: at once when none is in flight,
    // otherwise after it, replacing any order that waited.
    void writePhotoOrder(Uuid recipe, std::vector<std::string> order);
    // A write runs or waits for the recipe.
    bool hasOrderWork(Uuid recipe) const;

signals:
    void orderWorkChanged(const QString& recipeID);
    // A write failed: "Reorder failed: <description>".
    void orderWriteFailed(const QString& recipeID, const QString& message);

private:
    struct OrderLine {
        bool inFlight = false;
        std::optional<std::vector<std::string>> waiting;
    };
    void sendOrder(Uuid recipe, std::vector<std::string> order);

    RecipeStore& store_;
    std::map<Uuid, OrderLine> orders_;
};

} // namespace zarid
