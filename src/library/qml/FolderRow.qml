import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// One folder of the sidebar tree: disclosure chevron, folder icon, name,
// a spinner while its subfolders are listed, and its media count; or, while
// it is renamed, the rename field in place of the name.
Item {
    id: root

    required property NavigatorViewModel navigator
    required property string path
    required property string name
    required property int depth
    required property bool hasChildren
    required property bool isExpanded
    required property bool isLoading
    required property int mediaCount
    required property bool isSource
    required property bool isSelected
    required property bool isRenaming
    required property bool canSplit
    required property bool canDownload
    required property bool listed

    signal menuRequested(point scenePosition)

    height: 32
    Component.onCompleted: if (!listed) navigator.rowShown(path)

    Rectangle {
        objectName: "selectionBackground"
        x: 3
        width: parent.width - 6
        height: parent.height
        radius: 12
        visible: root.isSelected
        color: Theme.selectionFill
        border.width: 1
        border.color: Theme.selectionBorder
    }

    Row {
        x: 3 + 10 + root.depth * 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        Item {
            width: 7; height: 16
            anchors.verticalCenter: parent.verticalCenter
            ZaridIcon {
                anchors.centerIn: parent
                width: 8; height: 8
                visible: root.hasChildren
                name: root.isExpanded ? "chevron.down" : "chevron.right"
                color: Theme.gray888888
            }
        }
        ZaridIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            name: (root.isSelected && !root.isRenaming) || root.isExpanded ? "zicon-folder-open" : "zicon-folder"
            color: Theme.accent
        }
        Text {
            objectName: "folderName"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.isRenaming
            // Up to the photo count (and the loading spinner) on the trailing side.
            width: Math.max(0, Math.min(implicitWidth, root.width - (3 + 10 + root.depth * 20) - 7 - 16 - 2 * 7
                                        - (folderCount.visible ? folderCount.implicitWidth + 7 : 0) - 13
                                        - (root.isLoading ? 16 + 7 : 0)))
            text: root.name
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: root.isSelected ? Theme.accent : Theme.gray888888
            elide: Text.ElideRight
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: root.isRenaming
            sourceComponent: RenameFolderField {
                parentPath: root.path.substring(0, root.path.lastIndexOf("/")) || "/"
                originalName: root.name
                onCommitted: (name) => root.navigator.commitRename(root.path, name)
                onCancelled: root.navigator.cancelRename()
            }
        }
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16
            visible: root.isLoading
            running: visible
            scale: 0.6
            Accessible.name: qsTr("Loading")
        }
    }
    Text {
        id: folderCount
        objectName: "folderCount"
        anchors.right: parent.right
        anchors.rightMargin: 13
        anchors.verticalCenter: parent.verticalCenter
        visible: root.mediaCount >= 1 && !root.isRenaming
        text: root.mediaCount
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: root.isSelected ? "#ffffff" : Theme.whiteAlpha50
    }

    MouseArea {
        objectName: "folderRow:" + root.name
        anchors.fill: parent
        enabled: !root.isRenaming
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        Accessible.role: Accessible.Button
        Accessible.name: root.name
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton) root.navigator.rowClicked(root.path)
        }
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) root.menuRequested(mapToItem(null, mouse.x, mouse.y))
        }
    }
}
