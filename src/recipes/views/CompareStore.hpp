#pragma once
// The comparison basket: up to four recipes with distinct ids, in the order
// they were added, each a copy as it was then. Shared by reference between
// the browser's cards, the detail, the tray and the table; never stored.
//
// Observers are told through recipesAboutToChange / recipesChanged: add
// only when it appends; remove and removeAll always (also when nothing
// matched or the basket was empty); the setter only when the list differs.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "recipes/Recipe.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class CompareStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The entries as recipeValue, in order.
    Q_PROPERTY(QVariantList recipes READ recipeValues NOTIFY recipesChanged)
    Q_PROPERTY(QStringList recipeIDs READ recipeIDs NOTIFY recipesChanged)
    Q_PROPERTY(int count READ count NOTIFY recipesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY recipesChanged)
    // The tray's "Compare" button: enabled from two recipes on.
    Q_PROPERTY(bool canCompare READ canCompare NOTIFY recipesChanged)

public:
    static constexpr std::size_t kCapacity = 4;

    explicit CompareStore(QObject* parent = nullptr);

    const std::vector<Recipe>& recipes() const { return recipes_; }
    // Replaces the list; observers are told only when it differs in any
    // field of any recipe or in order. Does not enforce the limits.
    void setRecipes(std::vector<Recipe> recipes);

    // Appends a copy unless a recipe with its id is held or four are held.
    void add(const Recipe& recipe);
    // Removes every entry with the id.
    void remove(const Uuid& id);
    bool contains(const Uuid& id) const;

    QVariantList recipeValues() const;
    QStringList recipeIDs() const;
    int count() const { return static_cast<int>(recipes_.size()); }
    bool isEmpty() const { return recipes_.empty(); }
    bool canCompare() const { return recipes_.size() >= 2; }

    Q_INVOKABLE void add(const zarid::RecipeValue& recipe);
    Q_INVOKABLE void remove(const QString& recipeID);
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE bool contains(const QString& recipeID) const;
    // The cards' and the settings column's toggle: remove when held, else add.
    Q_INVOKABLE void toggle(const zarid::RecipeValue& recipe);
    // The entry at a position (invalid value past the end).
    Q_INVOKABLE zarid::RecipeValue at(int index) const;

signals:
    void recipesAboutToChange();
    void recipesChanged();

private:
    std::vector<Recipe> recipes_;
};

} // namespace zarid
