/*
 * Passes the mode state's back-count changes on as changed, and replaces the random viewID on
 * renew.
 */
#include "mainwindow/RecipesNavigation.hpp"

#include "core/Uuid.hpp"

namespace zarid {

namespace {
QString newViewID() { return QString::fromStdString(Uuid::random().toString()); }
} // namespace

RecipesNavigation::RecipesNavigation(RecipesModeState& mode, QObject* parent)
    : QObject(parent), mode_(mode), viewID_(newViewID()) {
    connect(&mode_, &RecipesModeState::backCountChanged, this, &RecipesNavigation::changed);
}

void RecipesNavigation::setModeShown(bool shown) {
    // navDepth reads this flag, so it must be set before changed goes out.
    modeShown_ = shown;
    emit changed();
}

void RecipesNavigation::renew() {
    viewID_ = newViewID();
    emit changed();
}

} // namespace zarid
