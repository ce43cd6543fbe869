#pragma once
// A recipe as a QML value type, so the views hand recipes to the basket,
// the navigation path and the editor as they are (a copy, not a look-up by
// id). QML reads its texts; other users' texts are shown as plain text.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "recipes/Recipe.hpp"

namespace zarid {

class RecipeValue {
    Q_GADGET
    QML_VALUE_TYPE(recipeValue)
    // False for the default value (no recipe).
    Q_PROPERTY(bool isValid READ isValid)
    // Upper-case UUID text.
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString author READ author)
    // Empty when the recipe names no author account.
    Q_PROPERTY(QString authorUserID READ authorUserID)
    Q_PROPERTY(bool hasAuthorUserID READ hasAuthorUserID)
    // The stored author avatar; the views resolve the signed-in user's own
    // through RecipeSettingsPanelModel / RecipeBrowserState.
    Q_PROPERTY(QString authorAvatarURL READ authorAvatarURL)
    // The stored description, untrimmed.
    Q_PROPERTY(QString description READ description)
    // "fujifilm" / "ricoh" as stored; upper-cased for the brand chip.
    Q_PROPERTY(QString cameraBrand READ cameraBrand)
    Q_PROPERTY(QString brandChipText READ brandChipText)
    // "draft", "personal", "published" as stored.
    Q_PROPERTY(QString visibility READ visibility)
    Q_PROPERTY(qint64 favoriteCount READ favoriteCount)
    Q_PROPERTY(bool isRicoh READ isRicoh)
    // The public link of a published recipe with a slug; empty otherwise.
    Q_PROPERTY(QUrl shareURL READ shareURL)

public:
    RecipeValue() = default;
    RecipeValue(Recipe recipe) : recipe_(std::move(recipe)) {} // NOLINT: implicit by design

    bool isValid() const { return recipe_.has_value(); }
    // The recipe; a default recipe for an invalid value.
    const Recipe& recipe() const;
    const std::optional<Recipe>& optional() const { return recipe_; }

    QString id() const;
    QString name() const;
    QString author() const;
    QString authorUserID() const;
    bool hasAuthorUserID() const { return recipe_ && recipe_->authorUserID.has_value(); }
    QString authorAvatarURL() const;
    QString description() const;
    QString cameraBrand() const;
    QString brandChipText() const { return cameraBrand().toUpper(); }
    QString visibility() const;
    qint64 favoriteCount() const { return recipe_ ? recipe_->favoriteCount : 0; }
    bool isRicoh() const { return recipe_ && recipe_->ricoh.has_value(); }
    QUrl shareURL() const;

    bool operator==(const RecipeValue&) const = default;

private:
    std::optional<Recipe> recipe_;
};

// The text of a UUID as the views use it (upper case), and back.
QString uuidText(const Uuid& id);
std::optional<Uuid> uuidFromText(const QString& text);

} // namespace zarid

Q_DECLARE_METATYPE(zarid::RecipeValue)
