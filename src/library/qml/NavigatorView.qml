pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The library's folder sidebar: the source folders as an expandable tree
// with their counts, an add button, and the sidebar's keys (Ctrl+Shift+N,
// Return to rename, Ctrl+Delete to trash) while it has the focus.
FocusScope {
    id: root

    required property NavigatorViewModel navigator
    readonly property alias list: list

    activeFocusOnTab: true
    Keys.onPressed: (event) => { event.accepted = root.navigator.handleKey(event.key, event.modifiers) }

    Connections {
        target: root.navigator
        function onFocusRequested() { root.forceActiveFocus() }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.gray191919
    }

    Column {
        objectName: "navigatorEmpty"
        anchors.centerIn: parent
        spacing: 3
        visible: !root.navigator.hasSources
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No folder sources")
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Press + or Ctrl+O to add a folder")
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.gray606060
        }
    }

    SurfaceContainer {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.bottomMargin: 20
        radius: 14
        visible: root.navigator.hasSources

        ListView {
            id: list
            objectName: "folderList"
            anchors.fill: parent
            anchors.bottomMargin: 40
            topMargin: 3
            bottomMargin: 3
            clip: true
            model: root.navigator.tree
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}
            delegate: FolderRow {
                width: list.width
                navigator: root.navigator
                onMenuRequested: (p) => {
                    const local = root.mapFromItem(null, p.x, p.y)
                    folderMenu.createObject(root, { path: path, isSource: isSource, canSplit: canSplit,
                                                    canDownload: canDownload }).popup(local.x, local.y)
                }
            }
        }
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 40
            AbstractButton {
                objectName: "addSourceButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 24; height: 24
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Add folder source")
                contentItem: Item {
                    ZaridIcon { anchors.centerIn: parent; width: 12; height: 12; name: "zicon-plus"; color: Theme.gray484848 }
                }
                background: Item {}
                onClicked: root.navigator.addSource()
            }
        }
    }

    Component {
        id: folderMenu
        FolderContextMenu {
            navigator: root.navigator
            onClosed: destroy()
        }
    }
}
