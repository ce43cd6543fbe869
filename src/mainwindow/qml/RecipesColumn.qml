import QtQuick
import Zarid.Recipes
import Zarid.Account
import Zarid.MainWindow

// The recipes mode: the recipe browser over the window's recipes state,
// rebuilt from its root whenever the window gives it a new identity.
Item {
    id: root

    required property MainViewModel mainView
    property var store: null
    required property AccountViewModel account
    property Item sheetHost: null

    Loader {
        id: browser
        objectName: "recipesBrowser"
        anchors.fill: parent
        property string identity: root.mainView.recipeViewID
        onIdentityChanged: { active = false; active = true }
        sourceComponent: RecipesView {
            objectName: "recipesView"
            modeState: root.mainView.recipesMode
            store: root.store
            authService: root.account.authService
            profileService: root.account.profileService
            reachability: root.account.reachability
            library: root.mainView.library
            librarySources: root.mainView.librarySources
            sheetHost: root.sheetHost
        }
    }
}
