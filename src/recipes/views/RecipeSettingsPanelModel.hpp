#pragma once
// The detail's settings column: the recipe's sections and rows (Fujifilm or
// Ricoh, by the presence of Ricoh settings), the description, the
// compatibility sentence, the author's avatar, the basket toggle and the
// share link.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/views/CompareStore.hpp"
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeSettingsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail model")
    Q_PROPERTY(zarid::RecipeValue recipe READ recipe WRITE setRecipe NOTIFY recipeChanged)
    Q_PROPERTY(zarid::CompareStore* compareStore READ compareStore WRITE setCompareStore NOTIFY compareStoreChanged)
    Q_PROPERTY(zarid::CurrentProfileSource* profileSource READ profileSource WRITE setProfileSource NOTIFY
                   profileSourceChanged)
    // [{title, rows: [{id, icon, label, value, isSystemImage, isMuted}]}].
    Q_PROPERTY(QVariantList sections READ sections NOTIFY recipeChanged)
    Q_PROPERTY(QString compatibilityText READ compatibilityText NOTIFY recipeChanged)
    Q_PROPERTY(bool hasDescription READ hasDescription NOTIFY recipeChanged)
    Q_PROPERTY(QString description READ description NOTIFY recipeChanged)
    Q_PROPERTY(QString authorAvatarURL READ authorAvatarURL NOTIFY authorAvatarChanged)
    // "Recipe author: <name>", or "Recipe author" for an empty name.
    Q_PROPERTY(QString avatarAccessibilityLabel READ avatarAccessibilityLabel NOTIFY recipeChanged)
    // "View <author>'s profile".
    Q_PROPERTY(QString authorLinkLabel READ authorLinkLabel NOTIFY recipeChanged)
    Q_PROPERTY(bool isInCompare READ isInCompare NOTIFY isInCompareChanged)
    Q_PROPERTY(bool hasShareURL READ hasShareURL NOTIFY recipeChanged)
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY recipeChanged)

public:
    explicit RecipeSettingsPanelModel(QObject* parent = nullptr);

    RecipeValue recipe() const { return recipe_; }
    void setRecipe(const RecipeValue& recipe);
    CompareStore* compareStore() const { return store_; }
    void setCompareStore(CompareStore* store);
    CurrentProfileSource* profileSource() const { return profiles_; }
    void setProfileSource(CurrentProfileSource* source);

    QVariantList sections() const;
    QString compatibilityText() const;
    bool hasDescription() const;
    QString description() const;
    QString authorAvatarURL() const;
    QString avatarAccessibilityLabel() const;
    QString authorLinkLabel() const;
    bool isInCompare() const;
    bool hasShareURL() const { return !shareURL().isEmpty(); }
    QUrl shareURL() const { return recipe_.shareURL(); }

    // Removes the recipe from the basket when held, else adds it (silently
    // refused when the basket is full).
    Q_INVOKABLE void toggleCompare();

signals:
    void recipeChanged();
    void compareStoreChanged();
    void profileSourceChanged();
    void authorAvatarChanged();
    void isInCompareChanged();

private:
    RecipeValue recipe_;
    QPointer<CompareStore> store_;
    QPointer<CurrentProfileSource> profiles_;
    QMetaObject::Connection storeConnection_;
    QMetaObject::Connection profileConnection_;
};

} // namespace zarid
