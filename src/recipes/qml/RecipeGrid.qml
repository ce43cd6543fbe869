import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// A grid of recipe cards, the recipe browser's and a public profile's: as
// many columns as fit (220 to 320 wide, 10 apart), 10 between rows, 20 below
// the last; the "New Recipe" tile after the last card when asked (the
// browser's My Recipes); the empty state when there is nothing to show. The
// list comes filtered and sorted, as a model (RecipeListModel, fed by a
// RecipeGridFeed) that reports inserts, removals and moves, so the scroll
// position stays where it was. Delegates are reused and flat: thousands of
// recipes scroll. Without a compare store the cards offer no compare toggle.
Item {
    id: root

    // A list model with the roles of RecipeBrowserState's visible list.
    property RecipeListModel model: null
    property bool showAddCard: false
    property bool isReachable: true
    // The empty state: shown when nothing is to be shown, with its icon
    // ("camera" or "tray"), title and subtitle (empty for none).
    property bool showsEmptyState: false
    property string emptyIcon: "tray"
    property string emptyTitle
    property string emptySubtitle
    property color surface: Theme.gray191919
    property CompareStore compareStore: null
    property RecipeCovers covers: null
    // Edit and delete on the user's own recipes; an author that opens their profile.
    property bool offersOwnActions: true
    property bool offersAuthor: true

    readonly property int count: grid.count
    readonly property bool isEmpty: showsEmptyState

    signal recipeOpened(string recipeID)
    signal favouriteToggled(string recipeID)
    signal compareToggled(string recipeID)
    signal editRequested(string recipeID)
    signal deleteRequested(string recipeID)
    signal authorTapped(string userID)
    signal addRequested()

    readonly property int columns: Math.max(1, Math.floor((width + 10) / (220 + 10)))
    readonly property real columnWidth: Math.min(320, (width - 10 * (columns - 1)) / columns)

    GridView {
        id: grid
        objectName: "recipeGrid"
        visible: !root.isEmpty
        width: root.columns * (root.columnWidth + 10)
        height: root.height
        // Centred when the columns reached their widest.
        x: Math.max(0, (root.width + 10 - width) / 2)
        cellWidth: root.columnWidth + 10
        cellHeight: root.columnWidth * 1.5 + 10
        model: root.model
        reuseItems: true
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: OverlayScrollBar { parent: grid.parent; x: root.width - width; height: root.height }

        delegate: RecipeCard {
            id: card
            required property int index
            required property string authorAvatarURL
            required property string brandChip
            required property bool isOwn
            required property string visibilityPill

            objectName: "recipeCard_" + recipeID
            width: root.columnWidth
            height: root.columnWidth * 1.5
            // Cards the grid keeps without showing them stay visible to Qt,
            // so a screen reader would hear their buttons: one whose recipe a
            // search or filter removed (index -1 until taken back) is hidden;
            // pooled ones while a screen reader listens.
            property bool pooled: false
            visible: index >= 0 && !(pooled && AccessibilityState.active)
            GridView.onPooled: card.pooled = true
            GridView.onReused: card.pooled = false
            // recipeID, name, author, authorUserID, favoriteCount,
            // isFavourite and isInCompare come from the roles of the same names.
            cameraBrand: brandChip
            pillText: visibilityPill
            avatarURL: authorAvatarURL
            covers: root.covers
            offersCompare: root.compareStore !== null
            offersEdit: isOwn && root.offersOwnActions
            offersDelete: isOwn && root.offersOwnActions
            offersAuthor: root.offersAuthor
            isReachable: root.isReachable
            surface: root.surface

            onOpened: root.recipeOpened(recipeID)
            onToggleFavourite: root.favouriteToggled(recipeID)
            onToggleCompare: root.compareToggled(recipeID)
            onEditRequested: root.editRequested(recipeID)
            onDeleteRequested: root.deleteRequested(recipeID)
            onAuthorTapped: (userID) => root.authorTapped(userID)
        }

        // The "New Recipe" tile takes the cell after the last card: in the
        // last row when it has room, else in a row of its own.
        footer: Item {
            readonly property int freeColumn: grid.count % root.columns
            width: grid.width
            height: (root.showAddCard && freeColumn === 0 ? grid.cellHeight : 0) + 10
            NewRecipeTile {
                objectName: "newRecipeTile"
                visible: root.showAddCard
                x: parent.freeColumn * grid.cellWidth
                y: parent.freeColumn === 0 ? 0 : -grid.cellHeight
                width: root.columnWidth
                height: root.columnWidth * 1.5
                isReachable: root.isReachable
                onClicked: root.addRequested()
            }
        }
    }

    // Nothing to show: why, by workspace.
    Column {
        objectName: "emptyState"
        visible: root.isEmpty
        anchors.centerIn: parent
        width: Math.min(root.width, 400)
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: root.emptySubtitle.length > 0 ? root.emptyTitle + ". " + root.emptySubtitle : root.emptyTitle
        ZaridIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32
            name: root.emptyIcon
            color: Theme.gray484848
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.emptyTitle
            font: Theme.interRegular12
            color: Theme.gray484848
        }
        Text {
            objectName: "emptySubtitle"
            width: parent.width
            visible: root.emptySubtitle.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.emptySubtitle
            font: Theme.interRegular12
            color: Theme.gray606060
        }
    }
}
