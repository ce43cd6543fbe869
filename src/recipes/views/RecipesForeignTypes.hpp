#pragma once
// The recipe services as QML types of Zarid.Recipes, so screens can declare
// typed properties of them. They are made in C++ and handed down.
#include <QObject>
#include <QtQml/qqml.h>

#include "backend/services/CurrentProfileSource.hpp"
#include "recipes/services/RecipeStore.hpp"

namespace zarid {

struct RecipeStoreForeign {
    Q_GADGET
    QML_FOREIGN(zarid::RecipeStore)
    QML_NAMED_ELEMENT(RecipeStore)
    QML_UNCREATABLE("the application's recipe store")
};

struct CurrentProfileSourceForeign {
    Q_GADGET
    QML_FOREIGN(zarid::CurrentProfileSource)
    QML_NAMED_ELEMENT(CurrentProfileSource)
    QML_UNCREATABLE("the application's profile")
};

} // namespace zarid
