#pragma once
// The QML modules a view test needs, set up in layer order the way the
// application's app::setUpEngine does for all of them: each module registers
// only its own types, so a test names the modules its screens build on.
// Header-only: a test links the module libraries of the helper it calls.
#include <QQmlEngine>

#include "account/AccountSetup.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "mainwindow/MainWindowSetup.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "templates/views/TemplatesViewsSetup.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::test {

// Zarid.Ui, Zarid.Library.
inline void setUpLibraryModules(QQmlEngine& engine) {
    ui::setUpEngine(engine);
    library::setUpEngine(engine);
}

// Zarid.Ui, Zarid.Templates.
inline void setUpTemplatesModules(QQmlEngine& engine) {
    ui::setUpEngine(engine);
    templates::setUpEngine(engine);
}

// Zarid.Ui, Zarid.Library, Zarid.Templates, Zarid.Editor.
inline void setUpEditorModules(QQmlEngine& engine) {
    setUpLibraryModules(engine);
    templates::setUpEngine(engine);
    editor::setUpEngine(engine);
}

// Zarid.Ui, Zarid.Library, Zarid.Recipes.
inline void setUpRecipesModules(QQmlEngine& engine) {
    setUpLibraryModules(engine);
    recipes::setUpEngine(engine);
}

// Zarid.Ui, Zarid.Camera over `store`.
inline void setUpCameraModules(QQmlEngine& engine, CameraConnectionStore* store) {
    ui::setUpEngine(engine);
    camera::setUpEngine(engine, store);
}

// Zarid.Ui, Zarid.Library, Zarid.Recipes, Zarid.Account.
inline void setUpAccountModules(QQmlEngine& engine) {
    setUpRecipesModules(engine);
    account::setUpEngine(engine);
}

// Every module under Zarid.MainWindow but Zarid.Camera, and Zarid.MainWindow.
inline void setUpMainWindowModules(QQmlEngine& engine) {
    setUpEditorModules(engine);
    recipes::setUpEngine(engine);
    account::setUpEngine(engine);
    mainwindow::setUpEngine(engine);
}

} // namespace zarid::test
