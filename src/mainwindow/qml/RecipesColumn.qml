import QtQuick
import Zarid.Recipes
import Zarid.MainWindow

// The recipes mode: the recipe browser over the window's recipes view
// model, rebuilt from its root whenever the window gives it a new identity.
Item {
    id: root

    required property MainViewModel mainView
    property Item sheetHost: null

    Loader {
        id: browser
        objectName: "recipesBrowser"
        anchors.fill: parent
        property string identity: root.mainView.recipesNavigation.viewID
        onIdentityChanged: { active = false; active = true }
        sourceComponent: RecipesView {
            objectName: "recipesView"
            viewModel: root.mainView.recipes
            sheetHost: root.sheetHost
        }
    }
}
