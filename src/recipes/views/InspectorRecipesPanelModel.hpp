#pragma once
// The editor inspector's recipes panel: reads the selected photo's metadata
// on a worker (kept only while that photo is still selected), matches it
// against every recipe the user can see, expands one row at a time and
// starts a recipe from the photo (a fresh read on a worker, then the host's
// createRecipeFromPhoto).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "recipes/views/InspectorRecipesMatch.hpp"

namespace zarid {

class RecipeStore;

class InspectorRecipesPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the inspector's host")
    Q_PROPERTY(QUrl photo READ photo WRITE setPhoto NOTIFY photoChanged)
    Q_PROPERTY(QString message READ message NOTIFY matchesChanged)
    Q_PROPERTY(bool showsCreate READ showsCreate NOTIFY matchesChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY creatingChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY matchesChanged)
    Q_PROPERTY(QString expandedMatchID READ expandedMatchID NOTIFY expandedChanged)

public:
    using Candidates = std::function<std::vector<Recipe>()>;
    using Create = std::function<void(const std::filesystem::path&, const ImageMetadata&)>;
    using Reader = std::function<std::optional<ImageMetadata>(const std::filesystem::path&)>;

    // `candidates` gives the recipes to match (published, then own);
    // `reader` reads a photo's metadata (ImageMetadata::read when empty).
    InspectorRecipesPanelModel(Candidates candidates, Create create, Reader reader = {}, QObject* parent = nullptr);
    // Follows the store's lists.
    static Candidates storeCandidates(RecipeStore& store);

    QUrl photo() const { return photo_; }
    void setPhoto(const QUrl& photo);
    // The store's recipes changed: the candidates are taken again and matched.
    Q_INVOKABLE void recipesChanged();

    const InspectorRecipesMatch::MatchState& state() const { return state_; }
    QString message() const;
    bool showsCreate() const;
    bool isCreating() const { return isCreating_; }
    QVariantList rows() const;
    QString expandedMatchID() const { return expanded_; }
    Q_INVOKABLE void toggleExpanded(const QString& recipeID);
    Q_INVOKABLE void createRecipe();

signals:
    void photoChanged();
    void matchesChanged();
    void creatingChanged();
    void expandedChanged();

private:
    void match();

    Candidates candidates_;
    std::vector<Recipe> candidateList_; // taken when the recipes change, not on every match
    bool candidatesStale_ = true;
    Create create_;
    Reader reader_;
    QUrl photo_;
    std::optional<ImageMetadata> metadata_;
    InspectorRecipesMatch::MatchState state_;
    QString expanded_;
    bool isCreating_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace zarid
