#pragma once
// The similar-recipes column as a list model: the published and own recipes
// of the open recipe's brand whose similarity reaches 0.45, best first
// (published before own on equal scores, a recipe that is both listed once
// as its published copy). The ranking is recomputed only when the key
// "<id>-<published count>-<own count>" changes; a row's comparison (its
// differences) is built when a delegate first asks for it, so a long list
// costs only the rows on screen. The one expanded row is kept by id.
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "recipes/RecipeComparison.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/views/RecipeCoverLoader.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeSimilarModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail model for the similar column")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    Q_PROPERTY(zarid::RecipeStore* store READ store WRITE setStore NOTIFY storeChanged)
    // The rows' covers, from the store.
    Q_PROPERTY(zarid::RecipeCovers* covers READ covers CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The model itself, for `model: similar.comparisons`; its delegates may
    // take the whole entry as `required property var modelData`.
    Q_PROPERTY(QAbstractItemModel* comparisons READ comparisonsModel CONSTANT)
    Q_PROPERTY(QString expandedID READ expandedID WRITE setExpandedID NOTIFY expandedIDChanged)

public:
    static constexpr double kMinimumSimilarity = 0.45;

    // The roles carry the keys of comparisonEntry, plus "isExpanded".
    enum Role {
        RecipeRole = Qt::UserRole + 1,
        RecipeIDRole,
        NameRole,
        SimilarityRole,
        PercentTextRole,
        BarIsAccentRole,
        DifferenceCountRole,
        CountTextRole,
        DifferencesRole,
        ExpandLabelRole,
        CollapseLabelRole,
        OpenLabelRole,
        IsExpandedRole,
        ModelDataRole, // "modelData": the whole entry (comparisonEntry)
    };

    // One listed recipe: its id and similarity.
    struct Hit {
        Uuid id;
        double similarity = 0;
        bool operator==(const Hit&) const = default;
    };

    explicit RecipeSimilarModel(QObject* parent = nullptr);

    // Made by QML: nothing is computed before the component is complete.
    void classBegin() override { complete_ = false; }
    void componentComplete() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    RecipeValue recipe() const { return recipe_; }
    void setRecipe(const RecipeValue& recipe);
    RecipeStore* store() const { return store_; }
    void setStore(RecipeStore* store);
    RecipeCovers* covers() const { return covers_; }

    const std::vector<Hit>& hits() const { return hits_; }
    int count() const { return static_cast<int>(hits_.size()); }
    QAbstractItemModel* comparisonsModel() { return this; }
    // The comparison of a row, built on first use (nothing past the end or
    // for a recipe the store no longer holds).
    const RecipeComparison* comparisonAt(int row) const;
    const QString& expandedID() const { return expandedID_; }
    void setExpandedID(const QString& id);
    // The key of the last computation, how many ran and how many rows were
    // built (tests).
    const std::string& key() const { return key_; }
    int computeCount() const { return computeCount_; }
    int builtRows() const { return static_cast<int>(built_.size()); }

    // A row's expand control: closes it when open, else opens it (and
    // closes any other).
    Q_INVOKABLE void toggleExpanded(const QString& recipeID);
    Q_INVOKABLE bool isExpanded(const QString& recipeID) const { return !recipeID.isEmpty() && recipeID == expandedID_; }
    // The row's entry (comparisonEntry), for a delegate that wants it whole.
    Q_INVOKABLE QVariantMap entry(int row) const;

    // The ranking: the published recipes then the own ones against the base.
    static std::vector<Hit> rank(const std::vector<Recipe>& published, const std::vector<Recipe>& own,
                                 const Recipe& base);
    // What a comparison row shows: {recipe, recipeID, name, similarity,
    // percentText ("87%"), barIsAccent, differenceCount, countText,
    // differences: [{label, leftValue, rightValue}], expandLabel,
    // collapseLabel, openLabel}. The editor's recipes panel uses it too.
    static QVariantMap comparisonEntry(const RecipeComparison& comparison);

signals:
    void recipeChanged();
    void storeChanged();
    void countChanged();
    void expandedIDChanged();

private:
    void onListsChanged();
    void recomputeIfKeyChanged();
    const Recipe* lookUp(const Uuid& id) const;

    RecipeValue recipe_;
    QPointer<RecipeStore> store_;
    RecipeCovers* covers_ = nullptr;
    QMetaObject::Connection publishedConnection_;
    QMetaObject::Connection customConnection_;
    bool complete_ = true;
    std::vector<Hit> hits_;
    QString expandedID_;
    std::string key_;
    int computeCount_ = 0;
    // Built rows by id, and the store's recipes by id (published copy
    // first); both dropped when the store's lists change.
    mutable std::unordered_map<Uuid, RecipeComparison> built_;
    mutable std::unordered_map<Uuid, const Recipe*> index_;
};

} // namespace zarid
