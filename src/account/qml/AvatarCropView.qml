import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Zarid.Ui
import Zarid.Account

// Frames a picked picture inside a 360-point circle before it becomes the
// profile picture: drag to move it, pinch (or Ctrl+wheel) to zoom between 1
// and 4, double-click to reset. "Use Photo" (Return) hands the square under
// the circle to `confirm`; "Cancel" (Escape) emits `cancel`. The presenter
// removes the view in both cases. The state is `model`'s.
ModalOverlay {
    id: root

    property url sourceURL
    readonly property AvatarCropModel model: crop
    signal cancel()
    signal confirm(var picture)

    accessibilityLabel: "Choose Profile Picture"

    AvatarCropModel {
        id: crop
        sourceURL: root.sourceURL
        onCropped: (picture) => root.confirm(picture)
    }

    Rectangle {
        objectName: "avatarCropCard"
        width: 480
        height: 560
        radius: 14
        color: Theme.gray191919
        border.width: 1
        border.color: Theme.gray2F2F2F
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: "Choose Profile Picture"

        // Clicks on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Item {
            id: header
            width: parent.width
            height: title.implicitHeight + 40
            Text {
                id: title
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Choose Profile Picture"
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.gray2F2F2F }
        }

        Item {
            id: middle
            anchors.top: header.bottom
            anchors.bottom: footer.top
            width: parent.width

            // The picture under the circle.
            Rectangle {
                id: viewport
                objectName: "cropViewport"
                anchors.fill: parent
                visible: crop.status === AvatarCropModel.Ready
                color: Theme.black
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Crop avatar"
                Accessible.description: "Drag to reposition, pinch to zoom, double-tap to reset"

                property bool resetting: false

                AvatarCropImage {
                    id: picture
                    objectName: "cropImage"
                    model: crop
                    width: crop.displayedSize.width
                    height: crop.displayedSize.height
                    x: (viewport.width - width) / 2 + crop.offset.x
                    y: (viewport.height - height) / 2 + crop.offset.y
                    Accessible.ignored: true
                    Behavior on width { enabled: viewport.resetting; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    Behavior on height { enabled: viewport.resetting; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    Behavior on x { enabled: viewport.resetting; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    Behavior on y { enabled: viewport.resetting; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                }
                // Dims everything outside the circle.
                Shape {
                    anchors.fill: parent
                    antialiasing: true
                    ShapePath {
                        id: cutout
                        fillColor: Theme.blackAlpha55
                        fillRule: ShapePath.OddEvenFill
                        strokeWidth: -1
                        readonly property real r: 180
                        readonly property real cx: viewport.width / 2
                        readonly property real cy: viewport.height / 2
                        PathSvg {
                            path: "M 0 0 H " + viewport.width + " V " + viewport.height + " H 0 Z "
                                  + "M " + (cutout.cx - cutout.r) + " " + cutout.cy
                                  + " A " + cutout.r + " " + cutout.r + " 0 1 0 " + (cutout.cx + cutout.r) + " " + cutout.cy
                                  + " A " + cutout.r + " " + cutout.r + " 0 1 0 " + (cutout.cx - cutout.r) + " " + cutout.cy + " Z"
                        }
                    }
                }
                Rectangle {
                    objectName: "cropCircle"
                    anchors.centerIn: parent
                    width: 360; height: 360
                    radius: 180
                    color: "transparent"
                    antialiasing: true
                    border.width: 1
                    border.color: Theme.whiteAlpha90
                }

                Timer {
                    id: resetEnd
                    interval: 200
                    onTriggered: viewport.resetting = false
                }
                function reset() {
                    viewport.resetting = true
                    crop.resetCrop()
                    resetEnd.restart()
                }

                // Drag (10 points before it starts), double-click, Ctrl+wheel.
                MouseArea {
                    objectName: "cropGestures"
                    anchors.fill: parent
                    property point start
                    property bool dragging: false
                    onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); dragging = false }
                    onPositionChanged: (mouse) => {
                        const dx = mouse.x - start.x
                        const dy = mouse.y - start.y
                        if (!dragging && Math.hypot(dx, dy) >= 10) dragging = true
                        if (dragging) crop.dragChanged(Qt.point(dx, dy))
                    }
                    onReleased: if (dragging) { dragging = false; crop.dragEnded() }
                    onCanceled: if (dragging) { dragging = false; crop.dragEnded() }
                    onDoubleClicked: viewport.reset()
                    onWheel: (wheel) => {
                        if (!(wheel.modifiers & Qt.ControlModifier)) { wheel.accepted = false; return }
                        crop.magnifyChanged(Math.pow(1.002, wheel.angleDelta.y))
                        crop.magnifyEnded()
                    }
                }
                // A touchpad pinch.
                PinchHandler {
                    target: null
                    onActiveScaleChanged: if (active) crop.magnifyChanged(activeScale)
                    onActiveChanged: if (!active) crop.magnifyEnded()
                }
            }

            Column {
                objectName: "cropError"
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 10
                visible: crop.status === AvatarCropModel.Failed
                ZaridIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 22; height: 22
                    name: "exclamationmark.triangle"
                    color: Theme.error
                }
                Text {
                    objectName: "cropErrorText"
                    width: parent.width
                    text: crop.loadError
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: Theme.gray888888
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            BusyIndicator {
                objectName: "cropSpinner"
                anchors.centerIn: parent
                width: 24; height: 24
                running: crop.status === AvatarCropModel.Loading
                visible: running
                palette.dark: Theme.accent
            }
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: buttons.implicitHeight + 40
            Rectangle { width: parent.width; height: 1; color: Theme.gray2F2F2F }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                ZaridButton {
                    objectName: "cropCancel"
                    title: "Cancel"
                    style: "secondary"
                    size: "md"
                    keyboardShortcut: "escape"
                    onClicked: root.cancel()
                }
                ZaridButton {
                    objectName: "cropUsePhoto"
                    title: "Use Photo"
                    style: "primary"
                    size: "md"
                    isDisabled: crop.status !== AvatarCropModel.Ready
                    keyboardShortcut: "return"
                    onClicked: crop.confirmCrop()
                }
            }
        }
    }
}
