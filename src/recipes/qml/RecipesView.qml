import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account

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

    property var modeState: null
    property var store: null
    property var authService: null
    property var profileService: null
    // NetworkReachability; null counts as reachable.
    property var reachability: null
    readonly property bool isReachable: reachability === null || reachability.isReachable
    // The photo library (PhotoLibrary) and its sources (LibrarySources) the
    // editor's photo picker shows; without them the picker has no folders.
    property var library: null
    property var librarySources: null
    // Where the editor sheet and its photo picker are laid: an item over the
    // whole window when the host has one (so they stand above its toolbar
    // and its sheet backdrop), else this view.
    property Item sheetHost: null
    readonly property RecipeBrowserState browser: browserState
    readonly property alias stack: stack
    readonly property RecipeEditorHost editorHost: editorHost

    color: Theme.gray191919

    RecipeBrowserState {
        id: browserState
        store: root.store
        profileSource: root.profileService
        modeState: root.modeState
    }
    Component.onCompleted: browserState.appeared()

    RecipeEditorHost {
        id: editorHost
        modeState: root.modeState
        store: root.store
        profileSource: root.profileService
        reachability: root.reachability
        library: root.library
        librarySources: root.librarySources
    }
    Component.onDestruction: browserState.disappeared()

    // Favourite ids move: the detail pages ask again.
    property int favouriteTick: 0
    Connections {
        target: root.store
        ignoreUnknownSignals: true
        function onFavouriteIDsChanged() { root.favouriteTick++ }
    }
    function isFavourite(recipeID) {
        root.favouriteTick
        return root.store !== null && root.store.isFavourite(recipeID)
    }

    // ---- The navigation stack, following the mode's path ----
    StackView {
        id: stack
        objectName: "recipesStack"
        anchors.fill: parent
        visible: !(root.modeState && root.modeState.showCompareView)
        initialItem: rootPage

        // The pages shown above the root, as {kind, id} to compare with the path.
        property var shown: []
        function keyOf(dest) {
            return dest.recipe.isValid ? "r:" + dest.recipe.id : "a:" + dest.authorID
        }
        function follow() {
            if (!root.modeState) return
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
                    stack.push(detailPage, { recipe: dest.recipe }, animate ? StackView.PushTransition : StackView.Immediate)
                else
                    stack.push(authorPage, { userID: dest.authorID }, animate ? StackView.PushTransition : StackView.Immediate)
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
                selectedTab: browserState.selectedTab
                searchText: browserState.searchText
                bwOnly: browserState.bwOnly
                selectedSort: browserState.selectedSort
                onTabChosen: (tab) => browserState.selectedTab = tab
                onSearchEdited: (text) => browserState.searchText = text
                onBwOnlyEdited: (on) => browserState.bwOnly = on
                onSortChosen: (sort) => browserState.selectedSort = sort
            }
            RecipeGrid {
                id: grid
                objectName: "recipeGridArea"
                x: sidebar.x + sidebar.width + 20
                y: 20
                width: parent.width - x - 20
                height: parent.height - 20
                model: browserState.recipes
                store: root.store
                compareStore: browserState.compareStore
                showAddCard: browserState.showAddCard
                isReachable: root.isReachable
                showsEmptyState: browserState.showsEmptyState
                emptyIcon: browserState.emptyStateIcon
                emptyTitle: browserState.emptyStateTitle
                emptySubtitle: browserState.emptyStateSubtitle
                surface: root.color
                onRecipeOpened: (id) => browserState.openRecipe(id)
                onFavouriteToggled: (id) => browserState.toggleFavourite(id)
                onCompareToggled: (id) => browserState.toggleCompare(id)
                onEditRequested: (id) => browserState.editRecipe(id)
                onDeleteRequested: (id) => browserState.askDelete(id)
                onAuthorTapped: (userID) => browserState.openAuthor(userID)
                onAddRequested: browserState.addRecipe()
            }

            // The tray, 20 above the foot, in and out from the bottom edge.
            CompareTray {
                id: tray
                objectName: "compareTray"
                readonly property bool wanted: !browserState.compareStore.isEmpty
                anchors.horizontalCenter: parent.horizontalCenter
                y: wanted ? parent.height - 20 - height : parent.height + 20
                opacity: wanted ? 1 : 0
                visible: opacity > 0
                Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                compareStore: browserState.compareStore
                store: root.store
                onCompare: browserState.openCompare()
                onWantedChanged: if (!wanted) hoveredRecipeID = ""
            }
        }
    }

    Component {
        id: detailPage
        RecipeDetailView {
            objectName: "recipeDetail"
            store: root.store
            profileSource: root.profileService
            compareStore: browserState.compareStore
            isFavourite: root.isFavourite(recipe.id)
            covered: deleteLoader.active || editorLoader.shown
            onToggleFavourite: root.store.toggleFavourite(recipe.id)
            onAuthorTapped: (userID) => root.modeState.pushAuthor(userID)
            onRecipeSelected: (recipe) => root.modeState.pushRecipe(recipe)
        }
    }

    Component {
        id: authorPage
        PublicProfileView {
            id: authorView
            objectName: "authorProfile"
            property string userID
            model: PublicProfileModel {
                userID: authorView.userID
                authService: root.authService
                profileService: root.profileService
                recipeStore: root.store
            }
            // The page's own copy: its recipes need not be in the store's lists.
            onRecipeSelected: (recipe) => browserState.openRecipeValue(recipe)
        }
    }

    // ---- The comparison table in place of the browser ----
    Loader {
        objectName: "compareViewLoader"
        anchors.fill: parent
        active: root.modeState !== null && root.modeState.showCompareView
        sourceComponent: CompareTable {
            objectName: "compareTable"
            compareStore: browserState.compareStore
            store: root.store
            profileSource: root.profileService
        }
    }

    // ---- Delete confirmation ----
    Loader {
        id: deleteLoader
        objectName: "deleteConfirmationLoader"
        anchors.fill: parent
        active: browserState.hasRecipeToDelete
        sourceComponent: RecipeDeleteConfirmation {
            objectName: "deleteConfirmation"
            recipeName: browserState.recipeToDelete.name
            message: browserState.deleteMessage
            blurSource: stack
            onConfirmed: browserState.confirmDelete()
            onCancelled: browserState.cancelDelete()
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
            if (editorHost.editor !== null)
                setSource(Qt.resolvedUrl("RecipeEditorSheet.qml"), { editor: editorHost.editor })
        }
        Component.onCompleted: follow()
        Connections {
            target: editorHost
            function onEditorChanged() { editorLoader.follow() }
        }
        onLoaded: {
            item.objectName = "recipeEditorSheet"
            item.coveredByPicker = Qt.binding(() => pickerLoader.shown)
            item.finished.connect(() => editorHost.finish())
            item.addPhotos.connect(() => editorHost.openPicker())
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
            if (editorHost.picker !== null)
                setSource(Qt.resolvedUrl("LibraryPhotoPickerSheet.qml"), { picker: editorHost.picker })
        }
        Connections {
            target: editorHost
            function onPickerChanged() { pickerLoader.follow() }
        }
        onLoaded: {
            item.objectName = "photoPickerSheet"
            item.finished.connect(() => editorHost.closePicker())
        }
    }
}
