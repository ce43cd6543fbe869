import QtQuick
import Qt5Compat.GraphicalEffects
import Zarid.Ui

// The application's slider: a black hairline track, an optional accent fill
// from the origin (0 when the range spans it, else the left edge) to the
// thumb, and a round thumb. Dragging the thumb moves the value by the
// pointer's displacement since the press (a quarter of it with Alt or Shift
// held), snapped to whole steps counted from zero; a double click springs it
// back to `resetValue` (or the middle of the range).
Item {
    id: root

    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 0
    property bool showsFill: false
    // A number, or undefined for the middle of the range.
    property var resetValue: undefined
    property string accessibilityLabel: qsTr("Slider")
    // An action assistive technologies offer beside increase and decrease,
    // by this name ("Reset Exposure"); it runs `resetActionTriggered`. None
    // while empty. The slider's accessible interface (SliderAccessible)
    // reads it, with the label, `valueText` and the range.
    property string resetActionName
    signal resetActionTriggered()
    // true when an edit (drag or reset) begins, false when it ends.
    signal editingChanged(bool editing)

    readonly property real thumbSize: 14
    readonly property real thumbCenter: controller.thumbCenter
    property real pressX: 0

    implicitHeight: thumbSize
    implicitWidth: 120

    Accessible.role: Accessible.Slider
    Accessible.name: accessibilityLabel
    // "25%" a quarter of the way along.
    readonly property string valueText: controller.valueText
    Accessible.description: valueText
    Accessible.onIncreaseAction: root.increase()
    Accessible.onDecreaseAction: root.decrease()

    // One step up or down, within the range.
    function increase() { root.value = controller.incremented(root.value) }
    function decrease() { root.value = controller.decremented(root.value) }

    SliderController {
        id: controller
        lower: root.from
        upper: root.to
        step: root.step
        value: root.value
        width: root.width
        onEditingChanged: (editing) => root.editingChanged(editing)
    }

    NumberAnimation {
        id: resetAnimation
        target: root
        property: "value"
        duration: Theme.panelSpring.duration
        easing: Theme.panelSpring.easing
        onFinished: root.editingChanged(false)
    }

    function reset() {
        const target = controller.resetTarget(root.resetValue, root.value)
        if (target === undefined) return
        root.editingChanged(true)
        resetAnimation.stop()
        resetAnimation.to = target
        resetAnimation.start()
    }

    // Stops a running reset where it is: no further write, and no end of the
    // edit reported (an undo or another photo took its place).
    function cancelReset() {
        resetAnimation.stop()
    }

    function dragTo(x, modifiers) {
        const fine = (modifiers & (Qt.AltModifier | Qt.ShiftModifier)) !== 0
        const v = controller.dragMove(root.pressX, x, root.width, root.value, fine)
        if (v !== undefined) root.value = v
    }

    // Track.
    Rectangle {
        width: root.width
        height: 1
        radius: 0.5
        y: (root.height - height) / 2
        color: Theme.black
    }
    // Fill.
    Rectangle {
        objectName: "fill"
        visible: root.showsFill && controller.hasFill
        width: controller.fillWidth
        height: 1
        radius: 0.5
        x: controller.fillCenterX - width / 2
        y: (root.height - height) / 2
        color: Theme.accent
    }
    // Thumb with its drop shadow (black at 0.5, radius 4, 1 down).
    Item {
        id: thumb
        objectName: "thumb"
        width: root.thumbSize
        height: root.thumbSize
        x: root.thumbCenter - width / 2
        y: (root.height - height) / 2

        Loader {
            anchors.fill: parent
            active: Theme.effectsAvailable
            sourceComponent: DropShadow {
                source: thumbFace
                horizontalOffset: 0
                verticalOffset: 1
                radius: 4
                samples: 9
                color: Theme.sliderThumbShadow
            }
        }
        Rectangle {
            // Without effects a soft disc stands in for the shadow.
            visible: !Theme.effectsAvailable
            x: -1; y: 0
            width: parent.width + 2; height: parent.height + 2
            radius: width / 2
            color: Theme.sliderThumbShadow
            opacity: 0.5
        }
        Item {
            id: thumbFace
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.gray888888
            }
            Rectangle {
                x: -0.5; y: -0.5
                width: parent.width + 1; height: parent.height + 1
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: Theme.grayD5D5D5
            }
        }

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => {
                resetAnimation.stop()
                const p = mapToItem(root, mouse.x, mouse.y)
                root.pressX = p.x
                root.dragTo(p.x, mouse.modifiers)
            }
            onPositionChanged: (mouse) => {
                if (!pressed) return
                root.dragTo(mapToItem(root, mouse.x, mouse.y).x, mouse.modifiers)
            }
            onReleased: controller.release()
            onCanceled: controller.release()
            onDoubleClicked: root.reset()
        }
    }
}
