import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The workspace control of the top bar: a chevron, the picture of the body
// the scope stands for (or the camera symbol) and a two-line label; a click
// opens the workspace popover beneath it. Its state comes made, with the
// signed-in profile, from the recipes view model; the owner keeps the scope:
//     CameraSelectorPill {
//         id: pill
//         selector: recipes.makeCameraSelector(pill)
//         scope: window.scope
//         onScopeWritten: (s) => window.scope = s
//         onAddCameras: window.openCameraSettings()
//     }
// For a user without cameras the pill falls back to all brands when it comes
// on screen and when that answer changes.
Item {
    id: root

    // The rows, marks, label and picture, and what the clicks write.
    required property CameraSelectorModel selector
    property browsingScope scope
    property bool showPopover: false
    signal scopeWritten(browsingScope scope)
    signal addCameras()

    implicitWidth: 20 + 16 + 40 + 7 + label.implicitWidth + 27
    implicitHeight: 38

    Accessible.role: Accessible.Button
    Accessible.name: "Camera profile"
    Accessible.onPressAction: root.showPopover = !root.showPopover

    onShowPopoverChanged: showPopover ? popover.open() : popover.close()
    Component.onCompleted: root.selector.appeared()
    onVisibleChanged: if (visible) root.selector.appeared()

    Binding { target: root.selector; property: "scope"; value: root.scope }
    Connections {
        target: root.selector
        // The owner stores the value; a pill whose owner does not keeps it itself.
        function onScopeWritten(s) {
            root.scopeWritten(s)
            if (root.scope != s) root.scope = s
        }
    }

    PressableSurface {
        anchors.fill: parent
        pressed: area.pressed
        hovered: area.containsMouse
        radius: 14
        fill: Theme.gray232323
        pressedFill: Theme.gray2F2F2F
        border: Theme.gray2F2F2F
        hoveredBorder: Theme.gray484848
    }

    Row {
        x: 20
        height: parent.height
        spacing: 7

        Row {
            anchors.verticalCenter: parent.verticalCenter
            Item {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                DropdownChevron {
                    objectName: "chevron"
                    anchors.centerIn: parent
                    direction: root.showPopover ? "up" : "down"
                }
            }
            Item {
                objectName: "pictureFrame"
                width: 40
                height: 24
                CameraBodyView {
                    objectName: "body"
                    visible: root.selector.pictureSlug.length > 0
                    anchors.centerIn: parent
                    width: 35
                    height: 24
                    bodySlug: root.selector.pictureSlug
                    color: root.selector.pictureColor
                    size: "sm"
                    contentMode: "fill"
                    fallbackTint: Theme.accent
                    accessibilityLabel: root.selector.spokenName
                }
                ZaridIcon {
                    objectName: "symbol"
                    visible: root.selector.pictureSlug.length === 0
                    anchors.centerIn: parent
                    width: 28
                    height: 20
                    name: "camera.fill"
                    color: Theme.accent
                }
            }
        }

        Text {
            id: label
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.selector.pillText
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
            lineHeight: 1
            horizontalAlignment: root.selector.pillTextTrailing ? Text.AlignRight : Text.AlignLeft
            Accessible.ignored: true
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.showPopover = !root.showPopover
    }

    CompatPopover {
        id: popover
        objectName: "popover"
        anchorItem: root
        arrowEdge: "top"
        // A press on the pill is the pill's toggle, not a dismissal.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.showPopover = false

        CameraSelectorPopover {
            objectName: "workspacePopover"
            model: root.selector
            onAddCameras: {
                root.showPopover = false
                root.addCameras()
            }
        }
    }
}
