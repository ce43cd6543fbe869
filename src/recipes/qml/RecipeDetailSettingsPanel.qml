import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes
import Zarid.Camera

// The detail's settings column: name and favourite, the author (a link to
// the profile when offered), the settings in three titled sections, the
// description and the camera generation it needs; pinned at the foot the
// upload to camera, compare and share buttons.
SurfaceContainer {
    id: root

    // The column's state, made in C++ with the detail page's model.
    required property RecipeSettingsPanelModel model
    readonly property var recipe: model.recipe
    property bool isFavourite: false
    property bool offersAuthor: true
    // The upload dialog opened from this column covers the page.
    readonly property bool uploadDialogOpen: upload.controller.dialog !== null

    signal toggleFavourite()
    signal authorTapped(string userID)

    radius: 14

    Flickable {
        id: scroller
        objectName: "settingsScroll"
        width: root.width
        height: root.height - bottomBar.height
        contentWidth: width
        // Padded by the fade's height too: at the end the last line stands
        // clear above the fade, which only content passing under it meets.
        contentHeight: content.height + 18 + 28 + fade.height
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
                        text: root.model.recipe ? root.model.recipe.name : ""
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
                    readonly property bool isLink: root.offersAuthor && root.model.recipe && root.model.recipe.hasAuthorUserID
                    width: parent.width
                    height: 18
                    Accessible.role: isLink ? Accessible.Link : Accessible.StaticText
                    Accessible.name: isLink ? root.model.authorLinkLabel : ""
                    AvatarView {
                        size: 18
                        url: root.model.authorAvatarURL
                        fallbackName: root.model.recipe ? root.model.recipe.author : ""
                        background: Theme.gray606060
                        textFont: Theme.jetBrainsMono7
                        textColor: Theme.white
                        accessibilityLabel: root.model.avatarAccessibilityLabel
                    }
                    Text {
                        x: 28
                        width: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.recipe ? root.model.recipe.author : ""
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
                        onClicked: root.authorTapped(root.model.recipe.authorUserID)
                    }
                }
            }

            // ---- Sections ----
            Repeater {
                model: root.model.sections
                delegate: RecipeDetailSection {
                    width: content.width
                }
            }

            // ---- Description ----
            Column {
                visible: root.model.hasDescription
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
                    text: root.model.description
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
                label: root.model.compatibilityText
            }
        }
    }

    // The scrolling content fades into the bar.
    ScrollEdgeFade {
        id: fade
        objectName: "settingsFade"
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
                recipe: RecipeJson.toMap(root.model.recipe)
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
                readonly property real buttonWidth: root.model.hasShareURL ? (width - 3) / 2 : width

                Rectangle {
                    id: compareButton
                    objectName: "detailCompare"
                    width: parent.buttonWidth
                    height: 32
                    radius: 12
                    color: root.model.isInCompare ? Theme.selectionBorder : Theme.selectionFill
                    border.width: 1
                    border.color: root.model.isInCompare ? Theme.accent : Theme.selectionBorder
                    Accessible.role: Accessible.Button
                    Accessible.name: root.model.isInCompare ? qsTr("Remove from compare") : qsTr("Add to compare")
                    Accessible.description: root.model.isInCompare ? qsTr("In compare") : qsTr("Not in compare")
                    Accessible.selected: root.model.isInCompare
                    Accessible.onPressAction: root.model.toggleCompare()
                    Row {
                        anchors.centerIn: parent
                        spacing: 7
                        ZaridIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12; height: 12
                            name: root.model.isInCompare ? "zicon-compared" : "zicon-compare-arrows"
                            color: Theme.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.isInCompare ? qsTr("In Compare") : qsTr("Compare")
                            font: Theme.interRegular12
                            color: Theme.accent
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.model.toggleCompare()
                    }
                }
                Rectangle {
                    id: shareButton
                    objectName: "detailShare"
                    visible: root.model.hasShareURL
                    width: parent.buttonWidth
                    height: 32
                    radius: 12
                    color: Theme.gray2F2F2F
                    border.width: 1
                    border.color: Theme.gray606060
                    Accessible.role: Accessible.Button
                    Accessible.name: root.model.recipe ? qsTr("Share %1").arg(root.model.recipe.name) : ""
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
                        onCopyLink: RecipeShareActions.copyLink(root.model.shareURL)
                        onOpenInBrowser: RecipeShareActions.openInBrowser(root.model.shareURL)
                        onEmail: RecipeShareActions.email(root.model.recipe.name, root.model.shareURL)
                    }
                }
            }
        }
    }
}
