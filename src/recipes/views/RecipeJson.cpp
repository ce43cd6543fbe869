/*
 * Converts a recipe by writing it as JSON text and reading that with Qt; an invalid one gives an
 * empty map.
 */
#include "RecipeJson.hpp"

#include <QJsonDocument>
#include <QJsonObject>

namespace zarid {

QVariantMap RecipeJson::toMap(const RecipeValue& recipe) {
    if (!recipe.isValid()) return {};
    const QByteArray json = QByteArray::fromStdString(recipe.recipe().toJson().dump());
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

} // namespace zarid
