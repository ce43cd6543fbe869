import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The recipes mode: the sidebar beside the grid of recipe cards, with the
// compare tray floating over them while the basket holds recipes; above
// that root page a stack that follows the mode's navigation path (a
// recipe's detail, an author's profile); in place of all of it the
// comparison table while the mode's compare flag is set; over everything
// the confirmation before an own recipe is deleted, and the recipe editor
// sheet (with the library photo picker above it) while the mode holds an
// editor session. The browser's state (tab, search, filter, sorts, basket)
// lives as long as this view.
Rectangle {
    id: root

    // The mode's view model, with the store and the services the screens use.
    required property RecipesViewModel viewModel
    readonly property RecipesModeState modeState: viewModel.modeState
    readonly property bool isReachable: viewModel.isReachable
    // Where the editor sheet and its photo picker are laid: an item over the
    // whole window when the host has one (so they stand above its toolbar
    // and its sheet backdrop), else this view.
    property Item sheetHost: null
    // This view's browser and editor host, made by the view model and owned by this view.
    readonly property RecipeBrowserState browser: viewModel.makeBrowser(root)
    readonly property alias stack: stack
    readonly property RecipeEditorHost editorHost: viewModel.makeEditorHost(root)

    color: Theme.gray191919

    Component.onCompleted: root.browser.appeared()
    Component.onDestruction: root.browser.disappeared()

    // ---- The navigation stack, following the mode's path ----
    StackView {
        id: stack
        objectName: "recipesStack"
        anchors.fill: parent
        visible: !root.modeState.showCompareView
        initialItem: rootPage

        // The pages shown above the root, as {kind, id} to compare with the path.
        property var shown: []
        function keyOf(dest) {
            return dest.recipe.isValid ? "r:" + dest.recipe.id : "a:" + dest.authorID
        }
        function follow() {
            const path = root.modeState.navPath
            let common = 0
            while (common < shown.length && common < path.length && shown[common] === keyOf(path[common])) ++common
            const animate = Math.abs(path.length - shown.length) === 1
            if (stack.depth > common + 1)
                stack.pop(stack.get(common), animate ? StackView.PopTransition : StackView.Immediate)
            const next = shown.slice(0, common)
            for (let i = common; i < path.length; ++i) {
                const dest = path[i]
                next.push(keyOf(dest))
                if (dest.recipe.isValid)
                    stack.push(detailPage, { pathIndex: i }, animate ? StackView.PushTransition : StackView.Immediate)
                else
                    stack.push(authorPage, { pathIndex: i }, animate ? StackView.PushTransition : StackView.Immediate)
            }
            shown = next
        }
        Component.onCompleted: follow()
        Connections {
            target: root.modeState
            function onNavPathChanged() { stack.follow() }
        }
    }

    Component {
        id: rootPage
        Item {
            objectName: "browserRootPage"

            RecipeSidebar {
                id: sidebar
                objectName: "recipeSidebar"
                x: 20; y: 20
                width: 184
                height: parent.height - 40
                selectedTab: root.browser.selectedTab
                searchText: root.browser.searchText
                bwOnly: root.browser.bwOnly
                selectedSort: root.browser.selectedSort
                onTabChosen: (tab) => root.browser.selectedTab = tab
                onSearchEdited: (text) => root.browser.searchText = text
                onBwOnlyEdited: (on) => root.browser.bwOnly = on
                onSortChosen: (sort) => root.browser.selectedSort = sort
            }
            RecipeGrid {
                id: grid
                objectName: "recipeGridArea"
                x: sidebar.x + sidebar.width + 20
                y: 20
                width: parent.width - x - 20
                height: parent.height - 20
                model: root.browser.recipes
                covers: root.viewModel.covers
                compareStore: root.browser.compareStore
                showAddCard: root.browser.showAddCard
                isReachable: root.isReachable
                showsEmptyState: root.browser.showsEmptyState
                emptyIcon: root.browser.emptyStateIcon
                emptyTitle: root.browser.emptyStateTitle
                emptySubtitle: root.browser.emptyStateSubtitle
                surface: root.color
                onRecipeOpened: (id) => root.browser.openRecipe(id)
                onFavouriteToggled: (id) => root.browser.toggleFavourite(id)
                onCompareToggled: (id) => root.browser.toggleCompare(id)
                onEditRequested: (id) => root.browser.editRecipe(id)
                onDeleteRequested: (id) => root.browser.askDelete(id)
                onAuthorTapped: (userID) => root.browser.openAuthor(userID)
                onAddRequested: root.browser.addRecipe()
            }

            // The tray, 20 above the foot, in and out from the bottom edge.
            CompareTray {
                id: tray
                objectName: "compareTray"
                readonly property bool wanted: !root.browser.compareStore.isEmpty
                anchors.horizontalCenter: parent.horizontalCenter
                y: wanted ? parent.height - 20 - height : parent.height + 20
                opacity: wanted ? 1 : 0
                visible: opacity > 0
                Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                compareStore: root.browser.compareStore
                covers: root.viewModel.covers
                onCompare: root.browser.openCompare()
                onWantedChanged: if (!wanted) hoveredRecipeID = ""
            }
        }
    }

    Component {
        id: detailPage
        RecipeDetailView {
            id: page
            // Where in the mode's path the page's recipe is.
            required property int pathIndex
            objectName: "recipeDetail"
            model: root.viewModel.makeDetailAt(pathIndex, root.browser.compareStore, page)
            covered: deleteLoader.active || editorLoader.shown
            onAuthorTapped: (userID) => root.modeState.pushAuthor(userID)
            onRecipeSelected: (recipe) => root.modeState.pushRecipe(recipe)
        }
    }

    Component {
        id: authorPage
        PublicProfileView {
            id: authorView
            // Where in the mode's path the page's author is.
            required property int pathIndex
            objectName: "authorProfile"
            model: root.viewModel.makeAuthorAt(pathIndex, authorView)
            // The page's own copy: its recipes need not be in the store's lists.
            onRecipeSelected: (recipe) => root.browser.openRecipeValue(recipe)
        }
    }

    // ---- The comparison table in place of the browser ----
    Loader {
        objectName: "compareViewLoader"
        anchors.fill: parent
        active: root.modeState.showCompareView
        sourceComponent: CompareTable {
            id: table
            objectName: "compareTable"
            model: root.viewModel.makeCompare(root.browser.compareStore, table)
            covers: root.viewModel.covers
        }
    }

    // ---- Delete confirmation ----
    Loader {
        id: deleteLoader
        objectName: "deleteConfirmationLoader"
        anchors.fill: parent
        active: root.browser.hasRecipeToDelete
        sourceComponent: RecipeDeleteConfirmation {
            objectName: "deleteConfirmation"
            recipeName: root.browser.recipeToDelete.name
            message: root.browser.deleteMessage
            blurSource: stack
            onConfirmed: root.browser.confirmDelete()
            onCancelled: root.browser.cancelDelete()
        }
    }

    // ---- The recipe editor and its photo picker ----
    // One sheet per editor session: a new session id makes a new sheet for
    // its own model, which is handed over once at creation (the old sheet
    // never sees the next model). The picker stands above the sheet and
    // takes Return and Escape while it shows.
    Loader {
        id: editorLoader
        objectName: "editorSheetLoader"
        parent: root.sheetHost !== null ? root.sheetHost : root
        anchors.fill: parent
        readonly property bool shown: item !== null
        function follow() {
            source = ""
            if (root.editorHost.editor !== null)
                setSource(Qt.resolvedUrl("RecipeEditorSheet.qml"), { editor: root.editorHost.editor })
        }
        Component.onCompleted: follow()
        Connections {
            target: root.editorHost
            function onEditorChanged() { editorLoader.follow() }
        }
        onLoaded: {
            item.objectName = "recipeEditorSheet"
            item.coveredByPicker = Qt.binding(() => pickerLoader.shown)
            item.finished.connect(() => root.editorHost.finish())
            item.addPhotos.connect(() => root.editorHost.openPicker())
        }
    }
    Loader {
        id: pickerLoader
        objectName: "photoPickerLoader"
        parent: root.sheetHost !== null ? root.sheetHost : root
        anchors.fill: parent
        // Above the sheet, whichever of the two reached the host first.
        z: 1
        readonly property bool shown: item !== null
        function follow() {
            source = ""
            if (root.editorHost.picker !== null)
                setSource(Qt.resolvedUrl("LibraryPhotoPickerSheet.qml"), { picker: root.editorHost.picker })
        }
        Connections {
            target: root.editorHost
            function onPickerChanged() { pickerLoader.follow() }
        }
        onLoaded: {
            item.objectName = "photoPickerSheet"
            item.finished.connect(() => root.editorHost.closePicker())
        }
    }
}
