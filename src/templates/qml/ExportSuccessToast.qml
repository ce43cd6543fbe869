import QtQuick
import Zarid.Ui

// Confirms a finished export: a check mark, "Saved <name>" (cut in the
// middle when long) and a "Show in Library" link. It asks to be dismissed
// `dismissInterval` after it shows or after the pointer last left it, never
// while the pointer rests on it; the host removes it.
Item {
    id: root

    property url url
    property string fileName
    property int dismissInterval: 5000
    readonly property bool isHovered: hover.hovered
    // Set once "Show in Library" was pressed: the toast then asks nothing more.
    property bool handedOver: false
    signal showInLibrary()
    signal autoDismiss()

    implicitWidth: Math.min(row.implicitWidth, maximumWidth) + 40
    implicitHeight: row.implicitHeight + 20
    property real maximumWidth: 420
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Saved ") + fileName

    HoverHandler { id: hover }
    onIsHoveredChanged: if (isHovered || handedOver) timer.stop(); else timer.restart()
    Component.onCompleted: timer.start()

    Timer {
        id: timer
        objectName: "dismissTimer"
        interval: root.dismissInterval
        onTriggered: if (!root.isHovered && !root.handedOver) root.autoDismiss()
    }

    SurfaceContainer {
        anchors.fill: parent
        radius: 14
    }
    Row {
        id: row
        x: 20
        y: 10
        spacing: 10
        ZaridIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            name: "checkmark.circle.fill"
            color: Theme.accent
        }
        Text {
            id: saved
            objectName: "savedText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.maximumWidth - 24 - link.implicitWidth - 20)
            text: qsTr("Saved ") + root.fileName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font: Theme.interRegular12
            color: Theme.gray888888
        }
        Text {
            id: link
            objectName: "showInLibrary"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Show in Library")
            font: Theme.jetBrainsMono10
            color: Theme.accent
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Show ") + root.fileName + qsTr(" in Library")
            Accessible.onPressAction: { root.handedOver = true; timer.stop(); root.showInLibrary() }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: { root.handedOver = true; timer.stop(); root.showInLibrary() }
            }
        }
    }
}
