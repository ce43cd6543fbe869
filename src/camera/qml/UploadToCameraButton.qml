import QtQuick
import Zarid.Ui
import Zarid.Camera

// "Upload to Camera" for one recipe (in its JSON form). Enabled only when
// the connected camera can take the recipe; otherwise it shows a no-camera
// icon and, while the pointer rests on it, the reason in a bubble above it.
// It opens the upload dialog over the whole window. Recipes with Ricoh
// settings get no button.
Item {
    id: root

    property var recipe: ({})
    readonly property alias controller: controller
    property bool showingReason: false

    visible: controller.shown
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    UploadToCameraButtonController {
        id: controller
        recipe: root.recipe
    }

    ZaridButton {
        id: button
        objectName: "uploadToCameraButton"
        anchors.fill: parent
        title: "Upload to Camera"
        style: "secondary"
        size: "md"
        fullWidth: true
        image: controller.imageName
        accessibilityLabel: controller.accessibilityText
        isDisabled: !controller.available
        onClicked: controller.openDialog()
    }

    // Hovering the unavailable button asks for the reason.
    MouseArea {
        objectName: "reasonHoverArea"
        anchors.fill: button
        visible: !controller.available
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onContainsMouseChanged: root.showingReason = containsMouse && !controller.available
        onVisibleChanged: if (!visible) root.showingReason = false
    }

    Item {
        id: bubble
        objectName: "reasonBubble"
        readonly property bool wanted: root.showingReason && !controller.available
        width: reason.implicitWidth + 20
        height: reason.implicitHeight + 14
        x: (root.width - width) / 2
        y: -height - 7
        z: 1
        opacity: wanted ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 100; easing: Theme.easeOutCurve } }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.gray191919
            border.width: 1
            border.color: Theme.gray484848
        }
        Text {
            id: reason
            anchors.centerIn: parent
            text: controller.reasonText
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
    }

    Loader {
        objectName: "uploadDialogLoader"
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 1000
        active: controller.dialog !== null
        sourceComponent: UploadToCameraDialog {
            viewModel: controller.dialog
        }
    }
}
