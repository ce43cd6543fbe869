/*
 * Passes one engine through each module's own setup in turn; it keeps no state and registers
 * nothing directly.
 */
#include "app/QmlSetup.hpp"

#include "account/AccountSetup.hpp"
#include "app/shell/ShellSetup.hpp"
#include "camera/views/CameraViewsSetup.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "mainwindow/MainWindowSetup.hpp"
#include "recipes/views/RecipesViewsSetup.hpp"
#include "templates/views/TemplatesViewsSetup.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::app {

void setUpEngine(QQmlEngine& engine, CameraConnectionStore* cameras) {
    ui::setUpEngine(engine); // fonts, import path, icon provider
    library::setUpEngine(engine);
    templates::setUpEngine(engine);
    editor::setUpEngine(engine);
    recipes::setUpEngine(engine);
    // The camera module alone is handed more than the engine; the store's pointer goes on as
    // given, with no null check here.
    camera::setUpEngine(engine, cameras);
    account::setUpEngine(engine);
    mainwindow::setUpEngine(engine);
    setUpShellEngine(engine);
}

} // namespace zarid::app
