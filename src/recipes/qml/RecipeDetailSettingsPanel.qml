import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account
import Zarid.Camera

// The detail's settings column: name and favourite, the author (a link to
// the profile when offered), the settings in three titled sections, the
// description and the camera generation it needs; pinned at the foot the
// upload to camera, compare and share buttons.
SurfaceContainer {
    id: root

    property var recipe
    property bool isFavourite: false
    property var profileSource: null
    property var compareStore: null
    property bool offersAuthor: true
    readonly property RecipeSettingsPanelModel model: panel
    // The upload dialog opened from this column covers the page.
    readonly property bool uploadDialogOpen: upload.controller.dialog !== null

    signal toggleFavourite()
    signal authorTapped(string userID)

    radius: 14

    RecipeSettingsPanelModel {
        id: panel
        recipe: root.recipe
        profileSource: root.profileSource
        compareStore: root.compareStore
    }

    Flickable {
        id: scroller
        objectName: "settingsScroll"
        width: root.width
        height: root.height - bottomBar.height
        contentWidth: width
        contentHeight: content.height + 18 + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        Column {
            id: content
            x: 19
            y: 18
            width: scroller.width - 38
            spacing: 30

            // ---- Header ----
            Column {
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    height: Math.max(nameText.height, 18)
                    TextEdit {
                        id: nameText
                        objectName: "detailName"
                        width: Math.min(implicitWidth, parent.width - 28)
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.recipe ? root.recipe.name : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: Theme.interRegular12
                        color: Theme.white
                        selectionColor: Theme.selectionBorder
                    }
                    Item {
                        id: heart
                        objectName: "detailFavourite"
                        x: nameText.width + 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18
                        Accessible.role: Accessible.Button
                        Accessible.name: root.isFavourite ? qsTr("Remove from favourites") : qsTr("Add to favourites")
                        Accessible.onPressAction: root.toggleFavourite()
                        ZaridIcon {
                            anchors.fill: parent
                            name: root.isFavourite ? "heart.fill" : "heart"
                            color: root.isFavourite ? Theme.accent : Theme.gray888888
                        }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -3
                            onClicked: root.toggleFavourite()
                        }
                    }
                }
                Item {
                    id: authorLine
                    objectName: "detailAuthor"
                    readonly property bool isLink: root.offersAuthor && root.recipe && root.recipe.hasAuthorUserID
                    width: parent.width
                    height: 18
                    Accessible.role: isLink ? Accessible.Link : Accessible.StaticText
                    Accessible.name: isLink ? panel.authorLinkLabel : ""
                    AvatarView {
                        size: 18
                        url: panel.authorAvatarURL
                        fallbackName: root.recipe ? root.recipe.author : ""
                        background: Theme.gray606060
                        textFont: Theme.jetBrainsMono7
                        textColor: Theme.white
                        accessibilityLabel: panel.avatarAccessibilityLabel
                    }
                    Text {
                        x: 28
                        width: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.recipe ? root.recipe.author : ""
                        textFormat: Text.PlainText
                        font.family: Theme.jetBrainsMono10.family
                        font.pixelSize: Theme.jetBrainsMono10.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.gray888888
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        anchors.fill: parent
                        visible: authorLine.isLink
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.authorTapped(root.recipe.authorUserID)
                    }
                }
            }

            // ---- Sections ----
            Repeater {
                model: panel.sections
                delegate: Column {
                    required property var modelData
                    width: content.width
                    spacing: 10
                    Text {
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.family: Theme.jetBrainsMono10.family
                        font.pixelSize: Theme.jetBrainsMono10.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.whiteAlpha50
                    }
                    Repeater {
                        model: modelData.rows
                        delegate: RecipeSettingRow {
                            required property var modelData
                            icon: modelData.icon
                            label: modelData.label
                            value: modelData.value
                            isSystemImage: modelData.isSystemImage
                            isMuted: modelData.isMuted
                        }
                    }
                }
            }

            // ---- Description ----
            Column {
                visible: panel.hasDescription
                width: parent.width
                spacing: 10
                Text {
                    text: qsTr("RECIPE DESCRIPTION")
                    font: Theme.jetBrainsMono10
                    color: Theme.whiteAlpha50
                }
                TextEdit {
                    objectName: "detailDescription"
                    width: parent.width
                    text: panel.description
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Theme.interRegular12
                    color: Theme.gray888888
                    selectionColor: Theme.selectionBorder
                }
            }

            RecipeCompatibilityRow {
                objectName: "compatibility"
                width: parent.width
                label: panel.compatibilityText
            }
        }
    }

    // The scrolling content fades into the bar.
    ScrollEdgeFade {
        width: root.width
        anchors.bottom: bottomBar.top
        surface: Theme.gray232323
    }

    // ---- Bottom bar ----
    Column {
        id: bottomBar
        width: root.width
        anchors.bottom: parent.bottom

        Rectangle {
            width: parent.width
            height: upload.visible ? upload.height + 3 : 0
            color: Theme.gray232323
            UploadToCameraButton {
                id: upload
                objectName: "uploadToCamera"
                x: 3
                width: parent.width - 6
                recipe: RecipeJson.toMap(root.recipe)
            }
        }
        Rectangle {
            width: parent.width
            height: 32 + 6
            color: Theme.gray232323
            Row {
                x: 3; y: 3
                width: parent.width - 6
                spacing: 3
                readonly property real buttonWidth: panel.hasShareURL ? (width - 3) / 2 : width

                Rectangle {
                    id: compareButton
                    objectName: "detailCompare"
                    width: parent.buttonWidth
                    height: 32
                    radius: 12
                    color: panel.isInCompare ? Theme.selectionBorder : Theme.selectionFill
                    border.width: 1
                    border.color: panel.isInCompare ? Theme.accent : Theme.selectionBorder
                    Accessible.role: Accessible.Button
                    Accessible.name: panel.isInCompare ? qsTr("Remove from compare") : qsTr("Add to compare")
                    Accessible.description: panel.isInCompare ? qsTr("In compare") : qsTr("Not in compare")
                    Accessible.selected: panel.isInCompare
                    Accessible.onPressAction: panel.toggleCompare()
                    Row {
                        anchors.centerIn: parent
                        spacing: 7
                        ZaridIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12; height: 12
                            name: panel.isInCompare ? "zicon-compared" : "zicon-compare-arrows"
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: panel.isInCompare ? qsTr("In Compare") : qsTr("Compare")
                            font: Theme.interRegular12
                            color: Theme.accent
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: panel.toggleCompare()
                    }
                }
                Rectangle {
                    id: shareButton
                    objectName: "detailShare"
                    visible: panel.hasShareURL
                    width: parent.buttonWidth
                    height: 32
                    radius: 12
                    color: Theme.gray2F2F2F
                    border.width: 1
                    border.color: Theme.gray606060
                    Accessible.role: Accessible.Button
                    Accessible.name: root.recipe ? qsTr("Share %1").arg(root.recipe.name) : ""
                    Accessible.onPressAction: sharePopover.open()
                    Row {
                        anchors.centerIn: parent
                        spacing: 7
                        ZaridIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12; height: 12
                            name: "zicon-share"
                            color: Theme.white
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Share")
                            font: Theme.interRegular12
                            color: Theme.white
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sharePopover.open()
                    }
                    SharePopover {
                        id: sharePopover
                        anchorItem: shareButton
                        onCopyLink: RecipeShareActions.copyLink(panel.shareURL)
                        onOpenInBrowser: RecipeShareActions.openInBrowser(panel.shareURL)
                        onEmail: RecipeShareActions.email(root.recipe.name, panel.shareURL)
                    }
                }
            }
        }
    }
}
