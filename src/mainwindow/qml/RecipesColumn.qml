import QtQuick
import Zarid.MainWindow

// The recipes mode: the recipe browser, rebuilt from its root whenever the
// window gives it a new identity. Empty while the browser is not built in.
Item {
    id: root

    required property MainViewModel mainView

    Loader {
        id: browser
        objectName: "recipesBrowser"
        anchors.fill: parent
        property string identity: root.mainView.recipeViewID
        onIdentityChanged: { active = false; active = true }
        source: root.mainView.recipesViewURL
    }
}
