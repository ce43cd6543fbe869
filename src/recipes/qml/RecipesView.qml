import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Account

// The recipes mode: the sidebar beside the grid of recipe cards, with the
// compare tray floating over them while the basket holds recipes; above
// that root page a stack that follows the mode's navigation path (a
// recipe's detail, an author's profile); in place of all of it the
// comparison table while the mode's compare flag is set; over everything
// the confirmation before an own recipe is deleted. The browser's state
// (tab, search, filter, sorts, basket) lives as long as this view.
Rectangle {
    id: root

    property var modeState: null
    property var store: null
    property var authService: null
    property var profileService: null
    // NetworkReachability; null counts as reachable.
    property var reachability: null
    readonly property bool isReachable: reachability === null || reachability.isReachable
    readonly property RecipeBrowserState browser: state
    readonly property alias stack: stack

    color: Theme.gray191919

    RecipeBrowserState {
        id: state
        store: root.store
        profileSource: root.profileService
        modeState: root.modeState
    }
    Component.onCompleted: state.appeared()
    Component.onDestruction: state.disappeared()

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
            return dest.kind === RecipesNavDestValue.Recipe ? "r:" + dest.recipe.id : "a:" + dest.authorID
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
                if (dest.kind === RecipesNavDestValue.Recipe)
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
                selectedTab: state.selectedTab
                searchText: state.searchText
                bwOnly: state.bwOnly
                selectedSort: state.selectedSort
                onTabChosen: (tab) => state.selectedTab = tab
                onSearchEdited: (text) => state.searchText = text
                onBwOnlyEdited: (on) => state.bwOnly = on
                onSortChosen: (sort) => state.selectedSort = sort
            }
            RecipeGrid {
                id: grid
                objectName: "recipeGridArea"
                x: sidebar.x + sidebar.width + 20
                y: 20
                width: parent.width - x - 20
                height: parent.height - 20
                model: state.recipes
                store: root.store
                compareStore: state.compareStore
                showAddCard: state.showAddCard
                isReachable: root.isReachable
                showsEmptyState: state.showsEmptyState
                emptyIcon: state.emptyStateIcon
                emptyTitle: state.emptyStateTitle
                emptySubtitle: state.emptyStateSubtitle
                surface: root.color
                onRecipeOpened: (id) => state.openRecipe(id)
                onFavouriteToggled: (id) => state.toggleFavourite(id)
                onCompareToggled: (id) => state.toggleCompare(id)
                onEditRequested: (id) => state.editRecipe(id)
                onDeleteRequested: (id) => state.askDelete(id)
                onAuthorTapped: (userID) => state.openAuthor(userID)
                onAddRequested: state.addRecipe()
            }

            // The tray, 20 above the foot, in and out from the bottom edge.
            CompareTray {
                id: tray
                objectName: "compareTray"
                readonly property bool wanted: !state.compareStore.isEmpty
                anchors.horizontalCenter: parent.horizontalCenter
                y: wanted ? parent.height - 20 - height : parent.height + 20
                opacity: wanted ? 1 : 0
                visible: opacity > 0
                Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                compareStore: state.compareStore
                store: root.store
                onCompare: state.openCompare()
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
            compareStore: state.compareStore
            isFavourite: root.isFavourite(recipe.id)
            covered: deleteLoader.active
            onToggleFavourite: root.store.toggleFavourite(recipe.id)
            onAuthorTapped: (userID) => root.modeState.pushAuthor(userID)
            onRecipeSelected: (recipe) => root.modeState.pushRecipe(recipe)
        }
    }

    Component {
        id: authorPage
        PublicProfileView {
            objectName: "authorProfile"
            authService: root.authService
            profileService: root.profileService
            recipeStore: root.store
            onRecipeSelected: (recipeID) => state.openRecipe(recipeID)
        }
    }

    // ---- The comparison table in place of the browser ----
    Loader {
        objectName: "compareViewLoader"
        anchors.fill: parent
        active: root.modeState !== null && root.modeState.showCompareView
        sourceComponent: CompareTable {
            objectName: "compareTable"
            compareStore: state.compareStore
            store: root.store
            profileSource: root.profileService
        }
    }

    // ---- Delete confirmation ----
    Loader {
        id: deleteLoader
        objectName: "deleteConfirmationLoader"
        anchors.fill: parent
        active: state.hasRecipeToDelete
        sourceComponent: RecipeDeleteConfirmation {
            objectName: "deleteConfirmation"
            recipeName: state.recipeToDelete.name
            message: state.deleteMessage
            blurSource: stack
            onConfirmed: state.confirmDelete()
            onCancelled: state.cancelDelete()
        }
    }
}
