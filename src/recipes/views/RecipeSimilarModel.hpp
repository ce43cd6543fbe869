#pragma once
// The similar-recipes column: the published and own recipes of the open
// recipe's brand whose similarity reaches 0.45, best first, each as the
// entry a comparison row shows; recomputed only when the key "<id>-<published
// count>-<own count>" changes. The one expanded row is kept by id.
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

#include "recipes/RecipeComparison.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeSimilarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    Q_PROPERTY(zarid::RecipeStore* store READ store WRITE setStore NOTIFY storeChanged)
    // [comparison entry] best first; see comparisonEntry.
    Q_PROPERTY(QVariantList comparisons READ comparisonEntries NOTIFY comparisonsChanged)
    Q_PROPERTY(int count READ count NOTIFY comparisonsChanged)
    Q_PROPERTY(QString expandedID READ expandedID WRITE setExpandedID NOTIFY expandedIDChanged)

public:
    static constexpr double kMinimumSimilarity = 0.45;

    explicit RecipeSimilarModel(QObject* parent = nullptr);

    // Made by QML: nothing loads before the component is complete.
    void classBegin() override { complete_ = false; }
    void componentComplete() override;

    RecipeValue recipe() const { return recipe_; }
    void setRecipe(const RecipeValue& recipe);
    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);

    const std::vector<RecipeComparison>& comparisons() const { return comparisons_; }
    QVariantList comparisonEntries() const;
    int count() const { return static_cast<int>(comparisons_.size()); }
    const QString& expandedID() const { return expandedID_; }
    void setExpandedID(const QString& id);
    // The key of the last computation, and how many ran (tests).
    const std::string& key() const { return key_; }
    int computeCount() const { return computeCount_; }

    // A row's expand control: closes it when open, else opens it (and
    // closes any other).
    Q_INVOKABLE void toggleExpanded(const QString& recipeID);
    Q_INVOKABLE bool isExpanded(const QString& recipeID) const { return !recipeID.isEmpty() && recipeID == expandedID_; }

    // The published recipes then the own ones, compared with the base.
    static std::vector<RecipeComparison> compute(const std::vector<Recipe>& published, const std::vector<Recipe>& own,
                                                 const Recipe& base);
    // What a comparison row shows: {recipe, recipeID, name, similarity,
    // percentText ("87%"), barIsAccent, differenceCount, countText,
    // differences: [{label, leftValue, rightValue}], expandLabel,
    // collapseLabel, openLabel}.
    static QVariantMap comparisonEntry(const RecipeComparison& comparison);

signals:
    void recipeChanged();
    void storeChanged();
    void comparisonsChanged();
    void expandedIDChanged();

private:
    void recomputeIfKeyChanged();

    RecipeValue recipe_;
    QPointer<RecipeStore> store_;
    QMetaObject::Connection publishedConnection_;
    QMetaObject::Connection customConnection_;
    bool complete_ = true;
    std::vector<RecipeComparison> comparisons_;
    QString expandedID_;
    std::string key_;
    int computeCount_ = 0;
};

} // namespace zarid
