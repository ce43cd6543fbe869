import QtQuick
import Zarid.Ui
import Zarid.Recipes

// A recipe's photo at `photoIndex` (the first by default) from its photo
// list, which follows the recipe and the store's photoListVersion; the
// placeholder while there is none. With `fades`, a new cover of the same
// recipe cross-fades in; another recipe (a reused cell) shows at once.
RecipePhotoView {
    id: root

    property RecipeStore store: null
    property var recipe
    property int photoIndex: 0
    property bool contain: false
    readonly property string recipeID: recipe ? recipe.id : ""

    url: loader.url
    showsPlaceholder: true
    onRecipeIDChanged: cut()

    // A slot that lost its recipe keeps the loader's last one until it goes.
    Binding { target: loader; property: "recipe"; value: root.recipe; when: !!root.recipe }
    RecipeCoverLoader {
        id: loader
        store: root.store
        pixelWidth: root.pixelSize.width
        pixelHeight: root.pixelSize.height
        photoIndex: root.photoIndex
    }
}
