import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// One recipe of the grid as a 2:3 portrait card: the cover filling it, a
// dark fade at the foot under the name, author and favourite count, and at
// the top the brand chip, the options menu (own recipes) and the compare
// toggle that hovering reveals. The card keeps only its hover; every action
// goes to the owner. Kept to a few flat items: the grid scrolls thousands.
Item {
    id: root

    // Roles of the grid's model, by the same names.
    required property var recipe
    required property string recipeID
    required property string name
    required property string author
    required property string authorUserID
    required property int favoriteCount
    required property bool isFavourite
    required property bool isInCompare
    property string cameraBrand
    // "PUBLIC", "PRIVATE" or empty.
    property string pillText
    property url avatarURL
    // Where the cover's loader comes from.
    property RecipeCovers covers: null
    // Which optional actions the owner offers.
    property bool offersCompare: true
    property bool offersEdit: false
    property bool offersDelete: false
    property bool offersAuthor: false
    property bool isReachable: true
    // The page colour behind the card, for its rounded corners.
    property color surface: Theme.gray191919
    readonly property bool isHovered: hover.containsMouse

    signal opened()
    signal toggleFavourite()
    signal toggleCompare()
    signal editRequested()
    signal deleteRequested()
    signal authorTapped(string userID)

    readonly property bool hasMenu: offersEdit || offersDelete

    implicitWidth: 220
    implicitHeight: width * 1.5

    function openMenu(x, y) {
        if (!hasMenu) return
        const menu = menuComponent.createObject(root, { x: x, y: y })
        menu.open()
    }

    // Hover and the click that opens the recipe; the controls lie above it.
    MouseArea {
        id: hover
        objectName: "cardArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) root.openMenu(mouse.x, mouse.y)
            else root.opened()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        scale: root.isHovered ? 1.015 : 1.0
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        RecipeCoverImage {
            objectName: "cover"
            anchors.fill: parent
            covers: root.covers
            recipe: root.recipe
            pixelSize: Qt.size(640, 960)
            accessibilityLabel: qsTr("Recipe photo")
            // A new cover cross-fades in over 0.2 s.
            fades: true
        }
        // The fade under the text: clear at 70 % of the height, #191919 at the foot, at 0.5.
        Rectangle {
            y: parent.height * 0.7
            width: parent.width
            height: parent.height * 0.3
            opacity: 0.5
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.gray191919 }
            }
        }
        // Hover brightens the card.
        Rectangle {
            anchors.fill: parent
            visible: opacity > 0
            color: "white"
            opacity: root.isHovered ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
        CornerMask { cornerRadius: 12; surface: root.surface }

        // ---- Top row: brand chip, options menu, compare toggle ----
        RecipeCardBadge {
            id: brandChip
            x: 20; y: 20
            text: root.cameraBrand
        }
        Item {
            id: menuButton
            objectName: "optionsMenuButton"
            visible: root.hasMenu
            x: brandChip.x + brandChip.width + 7
            y: brandChip.y + (brandChip.height - 16) / 2
            width: 16; height: 16
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: qsTr("Recipe options for %1").arg(root.name)
            ZaridIcon { anchors.fill: parent; name: "ellipsis"; color: "white" }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: root.openMenu(menuButton.x, menuButton.y + menuButton.height + 4)
            }
        }
        Item {
            id: compareToggle
            objectName: "compareToggle"
            visible: root.offersCompare
            readonly property bool shown: root.isHovered || root.isInCompare
            x: root.width - 20 - 16
            y: brandChip.y + (brandChip.height - 16) / 2
            width: 16; height: 16
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.8
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            Accessible.role: Accessible.Button
            Accessible.name: root.isInCompare ? qsTr("Remove %1 from compare").arg(root.name)
                                              : qsTr("Add %1 to compare").arg(root.name)
            Accessible.onPressAction: root.toggleCompare()
            ZaridIcon {
                anchors.fill: parent
                name: root.isInCompare ? "zicon-compared" : "zicon-compare-arrows"
                color: root.isInCompare ? Theme.accent : Theme.whiteAlpha50
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: root.toggleCompare()
            }
        }

        // ---- Bottom block: name (and pill), author, favourites ----
        Text {
            id: nameText
            objectName: "cardName"
            x: 20
            y: authorRow.y - 10 - height
            width: Math.min(implicitWidth, root.width - 40 - (pill.visible ? pill.width + 7 : 0))
            text: root.name
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RecipeCardBadge {
            id: pill
            objectName: "visibilityPill"
            visible: root.pillText.length > 0
            x: nameText.x + nameText.width + 7
            y: nameText.y + (nameText.height - height) / 2
            text: root.pillText
        }
        Item {
            id: authorRow
            x: 20
            y: root.height - 20 - height
            width: root.width - 40 - favButton.width - 7
            height: 18
            AvatarView {
                id: avatar
                size: 18
                url: root.avatarURL
                fallbackName: root.author
                background: Theme.whiteAlpha30
                textFont: Theme.jetBrainsMono10
                textColor: Theme.whiteAlpha80
            }
            Text {
                x: 25
                width: Math.max(0, authorRow.width - 25)
                anchors.verticalCenter: parent.verticalCenter
                text: root.author
                textFormat: Text.PlainText
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                color: Theme.whiteAlpha50
                elide: Text.ElideRight
            }
            MouseArea {
                objectName: "authorButton"
                anchors.fill: parent
                visible: root.offersAuthor && root.authorUserID.length > 0
                cursorShape: Qt.PointingHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("View %1's profile").arg(root.author)
                onClicked: root.authorTapped(root.authorUserID)
            }
        }
        Item {
            id: favButton
            objectName: "favouriteButton"
            x: root.width - 20 - width
            y: authorRow.y + (authorRow.height - height) / 2
            width: 16 + 7 + countText.implicitWidth
            height: 16
            Accessible.role: Accessible.Button
            Accessible.name: root.isFavourite ? qsTr("Remove %1 from favourites").arg(root.name)
                                              : qsTr("Add %1 to favourites").arg(root.name)
            Accessible.description: qsTr("%1 favourites").arg(root.favoriteCount)
            Accessible.onPressAction: root.toggleFavourite()
            ZaridIcon {
                width: 16; height: 16
                name: "zicon-fav"
                color: root.isFavourite ? Theme.accent : Theme.whiteAlpha50
            }
            Text {
                id: countText
                objectName: "favouriteCount"
                x: 23
                anchors.verticalCenter: parent.verticalCenter
                text: root.favoriteCount
                font: Theme.jetBrainsMono10
                color: Theme.whiteAlpha50
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: root.toggleFavourite()
            }
        }
    }

    Component {
        id: menuComponent
        Menu {
            id: menu
            objectName: "cardMenu"
            onClosed: destroy()
            MenuItem {
                objectName: "editItem"
                visible: root.offersEdit
                height: visible ? implicitHeight : 0
                text: qsTr("Edit Recipe\u2026")
                icon.source: "image://zicon/pencil?ffffff"
                enabled: root.isReachable
                onTriggered: root.editRequested()
            }
            MenuItem {
                objectName: "deleteItem"
                visible: root.offersDelete
                height: visible ? implicitHeight : 0
                text: qsTr("Delete Recipe")
                icon.source: "image://zicon/trash?ffffff"
                enabled: root.isReachable
                onTriggered: root.deleteRequested()
            }
        }
    }
}
