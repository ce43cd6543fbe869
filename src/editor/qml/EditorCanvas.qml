import QtQuick
import Zarid.Ui
import Zarid.Editor

// The editor's photo area: what it shows (a placeholder while nothing is
// selected, "Loading…" while the selected photo decodes, otherwise the photo
// canvas with its tools) and the heal search indicator.
Item {
    id: root

    property EditorSession session
    // A photo is selected in the library.
    property bool hasSelection: false
    property real panelTrailingInset: 0

    readonly property bool hasImage: session !== null && session.document !== null && session.document.hasImage
    // "placeholder", "loading" or "photo".
    readonly property string content: hasImage ? "photo" : (hasSelection ? "loading" : "placeholder")

    EditorCanvasItem {
        id: canvas
        objectName: "canvas"
        anchors.fill: parent
        visible: root.content === "photo"
        enabled: visible
        session: root.session
        panelTrailingInset: root.panelTrailingInset
    }

    ActivityIndicator {
        objectName: "healSearchIndicator"
        width: 16
        height: 16
        x: root.width * 0.5 - width / 2
        y: root.height - 30 - height / 2
        visible: canvas.visible && canvas.showHealLayer && root.session !== null && root.session.isHealSearching
    }

    Column {
        objectName: "placeholder"
        anchors.centerIn: parent
        spacing: 12
        visible: root.content === "placeholder"

        ZaridIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            name: "photo"
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No image selected"
            font.family: Theme.interRegular12.family
            font.pixelSize: Theme.interRegular12.pixelSize
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select an image in the Library or filmstrip below"
            font.family: Theme.interRegular12.family
            font.pixelSize: Theme.interRegular12.pixelSize
            color: Theme.gray606060
        }
    }

    Column {
        objectName: "loading"
        anchors.centerIn: parent
        spacing: 8
        visible: root.content === "loading"

        ActivityIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 20
            height: 20
            color: Theme.gray606060
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading…"
            font.family: Theme.interRegular12.family
            font.pixelSize: Theme.interRegular12.pixelSize
            color: Theme.gray606060
        }
    }
}
