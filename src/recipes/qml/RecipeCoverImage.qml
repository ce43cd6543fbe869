import QtQuick
import Zarid.Ui
import Zarid.Recipes

// A recipe's photo at `photoIndex` (the first by default) from its photo
// list, which follows the recipe and the store's photoListVersion; the
// placeholder while there is none. With `fades`, a new cover of the same
// recipe cross-fades in; another recipe (a reused cell) shows at once.
RecipePhotoView {
    id: root

    // Where the view's loader comes from (the screen's view model hands it
    // down); the placeholder only without one.
    property RecipeCovers covers: null
    property var recipe
    property int photoIndex: 0
    property bool contain: false
    readonly property string recipeID: recipe ? recipe.id : ""
    // This view's own loader.
    readonly property RecipeCoverLoader loader: covers ? covers.makeLoader(root) : null

    url: loader ? loader.url : ""
    showsPlaceholder: true
    onRecipeIDChanged: cut()

    // A slot that lost its recipe keeps the loader's last one until it goes.
    Binding { target: root.loader; property: "recipe"; value: root.recipe; when: !!root.recipe && !!root.loader }
    Binding { target: root.loader; property: "pixelWidth"; value: root.pixelSize.width; when: !!root.loader }
    Binding { target: root.loader; property: "pixelHeight"; value: root.pixelSize.height; when: !!root.loader }
    Binding { target: root.loader; property: "photoIndex"; value: root.photoIndex; when: !!root.loader }
}
