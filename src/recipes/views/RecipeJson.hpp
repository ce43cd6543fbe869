#pragma once
// A recipe in its JSON form as a QML map, for the views that take a recipe
// that way (the upload to camera button).
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "recipes/views/RecipeValue.hpp"

namespace zarid {

class RecipeJson : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The recipe's JSON object; empty for an invalid value.
    Q_INVOKABLE static QVariantMap toMap(const zarid::RecipeValue& recipe);
};

} // namespace zarid
