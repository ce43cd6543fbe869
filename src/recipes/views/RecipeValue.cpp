/*
 * Converts an optional Recipe into the Qt strings and links that QML reads. Each accessor checks
 * for a missing recipe itself and then returns an empty result, so views can bind to a default
 * value without a test of their own. The two UUID helpers translate ids between the store's type
 * and text.
 */
#include "recipes/views/RecipeValue.hpp"

namespace zarid {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s); }
} // namespace

QString uuidText(const Uuid& id) { return QString::fromStdString(id.toString()); }

std::optional<Uuid> uuidFromText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return Uuid::parse(text.toStdString());
}

const Recipe& RecipeValue::recipe() const {
    // One shared default object, so the returned reference stays valid after the call even when
    // this value holds no recipe.
    static const Recipe kNone;
    return recipe_ ? *recipe_ : kNone;
}

QString RecipeValue::id() const { return recipe_ ? uuidText(recipe_->id) : QString(); }
QString RecipeValue::name() const { return recipe_ ? text(recipe_->name) : QString(); }
QString RecipeValue::author() const { return recipe_ ? text(recipe_->author) : QString(); }
QString RecipeValue::authorUserID() const {
    return recipe_ && recipe_->authorUserID ? uuidText(*recipe_->authorUserID) : QString();
}
QString RecipeValue::authorAvatarURL() const {
    return recipe_ && recipe_->authorAvatarURL ? text(*recipe_->authorAvatarURL) : QString();
}
QString RecipeValue::description() const {
    return recipe_ && recipe_->description ? text(*recipe_->description) : QString();
}
QString RecipeValue::cameraBrand() const { return recipe_ ? text(recipe_->cameraBrand) : QString(); }
QString RecipeValue::visibility() const { return recipe_ ? text(recipe_->visibility) : QString(); }

QUrl RecipeValue::shareURL() const {
    if (!recipe_) return {};
    const auto link = recipe_->shareURL();
    if (!link) return {};
    // Strict parsing rejects a malformed link instead of repairing it; the result is then a plain
    // empty URL.
    const QUrl url(text(*link), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace zarid
