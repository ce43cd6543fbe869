import QtQuick
import Zarid.Ui
import Zarid.Editor
import Zarid.Templates

// The editor's photo area: what it shows (the selected template card while
// the templates preview is on, a placeholder while nothing is selected,
// "Loading…" while the selected photo decodes, why it could not be opened
// when its decode failed, otherwise the photo canvas with its tools, framed
// by the border preview) and the heal search indicator.
Item {
    id: root

    property EditorSession session
    // A photo is selected in the library.
    property bool hasSelection: false
    property real panelTrailingInset: 0
    // Covered at the leading edge (the template card keeps clear of it).
    property real panelLeadingInset: 0
    // The frame and the template cards; none shows without it.
    property TemplateState templateState: null
    property bool showBorderPreview: false
    property bool showTemplatesPreview: false

    readonly property bool hasImage: session !== null && session.document !== null && session.document.hasImage
    readonly property bool loadFailed: session !== null && session.document !== null && session.document.loadFailed
    // "template", "placeholder", "loading", "failed" or "photo".
    readonly property string content: hasImage ? (showTemplatesPreview && templateState !== null ? "template" : "photo")
                                               : (!hasSelection ? "placeholder" : (loadFailed ? "failed" : "loading"))
    // The frame drawn around the photo: the border preview's, unless the
    // original is shown.
    readonly property bool framed: showBorderPreview && templateState !== null && session !== null && !session.showOriginal

    EditorCanvasItem {
        id: canvas
        objectName: "canvas"
        anchors.fill: parent
        visible: root.content === "photo"
        enabled: visible
        session: root.session
        panelTrailingInset: root.panelTrailingInset
        frameWidthPercent: root.framed ? root.templateState.borderWidthPercent : 5
        frameBottomFactor: root.framed ? root.templateState.borderBottomFactor : 0
        frameColor: root.framed ? root.templateState.borderHex : "FFFFFF"
    }

    // The crop rectangle as a screen reader names it (the canvas draws it).
    Item {
        objectName: "cropArea"
        x: canvas.cropRect.x
        y: canvas.cropRect.y
        width: canvas.cropRect.width
        height: canvas.cropRect.height
        visible: canvas.visible && canvas.showCropChrome
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Crop area")
    }

    // The selected template card, at the top, clear of the panels and 20
    // points above the bottom.
    Loader {
        objectName: "templatePreview"
        x: root.panelLeadingInset
        width: Math.max(0, root.width - root.panelLeadingInset - root.panelTrailingInset)
        height: Math.max(0, root.height - 20)
        active: root.content === "template"
        sourceComponent: Item {
            TemplateCardItem {
                id: card
                objectName: "templateCard"
                readonly property real ratio: aspectRatio > 0 ? aspectRatio : 0.8
                width: Math.min(parent.width, parent.height * ratio)
                height: width / ratio
                anchors.horizontalCenter: parent.horizontalCenter
                templateState: root.templateState
                Accessible.role: Accessible.Graphic
                Accessible.name: root.templateState ? root.templateState.previewLabel : ""
            }
        }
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
        objectName: "failed"
        anchors.centerIn: parent
        spacing: 12
        visible: root.content === "failed"

        ZaridIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            name: "photo"
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Couldn't read the image file"
            font.family: Theme.interRegular12.family
            font.pixelSize: Theme.interRegular12.pixelSize
            color: Theme.gray484848
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "It may be corrupted or in an unsupported format."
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
