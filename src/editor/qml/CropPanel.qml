import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The Crop panel of the inspector: aspect and its lock, the orientation of a
// fixed ratio, quarter turns and flips, the straighten angle (slider, Auto,
// double click on its label to level) and the guide grid. It keeps no state:
// every control shows the session's edit and every action goes through the
// session, which records the undo snapshots. The rotate buttons only
// announce the turn on `commands`, like the Rotate menu items.
Column {
    id: root

    required property EditorSession session
    // The Rotate commands; without them the rotate buttons do nothing.
    property EditorCommands commands: null
    readonly property real rowWidth: Math.max(0, width - 40)

    spacing: 10

    // Levels the angle with the panel's spring after a double click on
    // "Straighten"; the slider's own reset animates the slider instead.
    NumberAnimation {
        id: levelAnimation
        target: root.session
        property: "straightenDegrees"
        to: 0
        duration: Theme.panelSpring.duration
        easing: Theme.panelSpring.easing
        onFinished: root.session.finishStraightenReset()
    }
    Connections {
        target: root.session
        function onAnimationsStopped() {
            levelAnimation.stop()
            straightenSlider.cancelReset()
        }
    }

    component Divider: Rectangle {
        x: 20
        width: root.rowWidth
        height: 0.5
        color: Theme.gray2F2F2F
    }
    component OrientationButton: PlainIconButton {
        required property bool landscape
        isSelected: root.session.cropIsLandscape === landscape
        enabled: isSelected || root.session.canSwapOrientation
        color: isSelected ? Theme.accent : Theme.gray888888
        opacity: enabled ? 1 : 0.3
        symbolSize: 14
        onClicked: root.session.swapCropOrientation(landscape)
    }
    component PanelLabel: Text {
        textFormat: Text.PlainText
        font: Theme.interRegular12
        color: Theme.gray888888
    }

    // 1. Aspect.
    Item {
        objectName: "aspectRow"
        x: 20
        width: root.rowWidth
        height: 24
        PanelLabel {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Aspect")
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            PlainIconButton {
                objectName: "lockButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.session.aspectLocked ? "lock.fill" : "lock.open"
                symbolSize: 11
                color: root.session.aspectLocked ? Theme.accent : Theme.gray888888
                tooltip: qsTr("Lock aspect ratio (A)")
                accessibilityLabel: root.session.aspectLocked ? qsTr("Unlock aspect ratio") : qsTr("Lock aspect ratio")
                accessibilityHint: qsTr("Shortcut: A")
                onClicked: root.session.toggleAspectLock()
            }
            MenuPicker {
                objectName: "aspectMenu"
                anchors.verticalCenter: parent.verticalCenter
                width: 160
                entries: root.session.aspectMenuEntries
                currentKey: root.session.aspectKey
                onPicked: (key) => root.session.changeCropAspect(key)
            }
        }
    }

    // 2. Orientation of a fixed ratio with unequal sides.
    Row {
        objectName: "orientationRow"
        x: 20
        width: root.rowWidth
        spacing: 7
        visible: root.session.hasOrientationChoice

        OrientationButton {
            objectName: "portraitButton"
            landscape: false
            symbol: "rectangle.portrait"
            tooltip: qsTr("Portrait orientation")
            accessibilityLabel: qsTr("Portrait")
        }
        OrientationButton {
            objectName: "landscapeButton"
            landscape: true
            symbol: "rectangle"
            tooltip: qsTr("Landscape orientation")
            accessibilityLabel: qsTr("Landscape")
        }
    }

    // 3.
    Divider {}

    // 4. Rotate and flip.
    Item {
        objectName: "rotateRow"
        x: 20
        width: root.rowWidth
        height: 24 + 6
        Row {
            y: 3
            Repeater {
                model: [
                    { name: "rotateLeft", symbol: "rotate.left", tooltip: qsTr("Rotate 90° left"),
                      label: qsTr("Rotate 90 degrees left"), hint: "" },
                    { name: "rotateRight", symbol: "rotate.right", tooltip: qsTr("Rotate 90° right"),
                      label: qsTr("Rotate 90 degrees right"), hint: "" },
                    { name: "flipHorizontal", symbol: "arrow.left.and.right.righttriangle.left.righttriangle.right",
                      tooltip: qsTr("Flip horizontal (Shift+H)"), label: qsTr("Flip horizontal"),
                      hint: qsTr("Shortcut: Shift+H") },
                    { name: "flipVertical", symbol: "arrow.up.and.down.righttriangle.up.righttriangle.down",
                      tooltip: qsTr("Flip vertical (Shift+V)"), label: qsTr("Flip vertical"),
                      hint: qsTr("Shortcut: Shift+V") }
                ]
                delegate: PlainIconButton {
                    required property var modelData
                    objectName: modelData.name
                    width: root.rowWidth / 4
                    height: 24
                    symbol: modelData.symbol
                    tooltip: modelData.tooltip
                    accessibilityLabel: modelData.label
                    accessibilityHint: modelData.hint
                    onClicked: {
                        switch (modelData.name) {
                        case "rotateLeft": if (root.commands) root.commands.rotate90CCW(); break
                        case "rotateRight": if (root.commands) root.commands.rotate90CW(); break
                        case "flipHorizontal": root.session.toggleFlipH(); break
                        case "flipVertical": root.session.toggleFlipV(); break
                        }
                    }
                }
            }
        }
    }

    // 5.
    Divider {}

    // 6. Straighten.
    Column {
        objectName: "straightenBlock"
        x: 20
        width: root.rowWidth
        spacing: 3
        Item {
            width: parent.width
            height: 20
            PanelLabel {
                objectName: "straightenLabel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Straighten")
                MouseArea {
                    anchors.fill: parent
                    onDoubleClicked: {
                        if (!root.session.beginStraightenReset()) return
                        levelAnimation.stop()
                        levelAnimation.from = root.session.straightenDegrees
                        levelAnimation.start()
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                T.AbstractButton {
                    id: autoButton
                    objectName: "autoButton"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: autoText.implicitWidth + 4
                    implicitHeight: 18
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Auto")
                    background: Item {}
                    contentItem: Text {
                        id: autoText
                        text: qsTr("Auto")
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Theme.jetBrainsMono10
                        color: autoButton.pressed ? Theme.grayD5D5D5 : Theme.gray888888
                    }
                    onClicked: root.session.autoStraighten()
                }
                PanelLabel {
                    objectName: "straightenReadout"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.session.straightenReadout
                }
            }
        }
        SingleTrackSlider {
            id: straightenSlider
            objectName: "straightenSlider"
            width: parent.width
            from: -10
            to: 10
            step: 0.1
            showsFill: true
            accessibilityLabel: qsTr("Slider")
            Binding on value { value: root.session.straightenDegrees }
            onValueChanged: if (Math.abs(value - root.session.straightenDegrees) > 1e-9) root.session.straightenDegrees = value
            onEditingChanged: (editing) => {
                if (editing) levelAnimation.stop()
                root.session.straightenEditingChanged(editing)
            }
        }
    }

    // 7.
    Divider {}

    // 8. Grid.
    Item {
        objectName: "gridRow"
        x: 20
        width: root.rowWidth
        height: 24
        PanelLabel {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Grid")
        }
        MenuPicker {
            objectName: "gridMenu"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            menuWidth: 150
            entries: root.session.gridTypeNames.map((name) => ({ section: "", label: name, key: name }))
            currentKey: root.session.gridType
            onPicked: (key) => root.session.setGridType(key)
        }
    }
}
