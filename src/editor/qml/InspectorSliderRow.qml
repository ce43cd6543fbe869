import QtQuick
import Zarid.Ui
import Zarid.Editor

// One slider row of the Light and Effects panels: the name (a double-click
// springs the value back to `resetValue`), the value read-out under a
// 40-point line, and the slider, announced as "Slider" with the action
// "Reset " and the name, which resets as the double-click does. The row
// keeps no value: it shows `value` and reports each write through
// `written`, each gesture's start through `beforeEdit` (the owner records
// the undo snapshot there). A drag, a typed value, an arrow step and a
// reset are one `beforeEdit` each.
Column {
    id: row

    property string title
    property real value: 0
    property real from: 0
    property real to: 100
    property real step: 1
    property real resetValue: 0
    // Light: the click-to-edit label; Effects: plain whole numbers.
    property bool editableLabel: false
    property alias titleItem: titleText
    property Component titleAccessory: null
    signal beforeEdit()
    signal written(real value)

    width: parent ? parent.width : 240
    spacing: 3

    function resetByName() {
        if (row.value === row.resetValue) return
        row.beforeEdit()
        glide.stop()
        glide.from = row.value
        glide.to = row.resetValue
        glide.start()
    }

    // Stops a running spring (the title's or the slider's) where it is,
    // writing nothing more: the owner's undo or another photo took its place.
    function cancelReset() {
        glide.stop()
        slider.cancelReset()
    }

    property real glideValue: 0
    onGlideValueChanged: if (glide.running) row.written(glideValue)
    NumberAnimation {
        id: glide
        target: row
        property: "glideValue"
        duration: Theme.panelSpring.duration
        easing: Theme.panelSpring.easing
        onFinished: row.written(row.resetValue)
    }

    Item {
        x: 20
        width: row.width - 40
        height: Math.max(titleText.implicitHeight, 16)
        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: titleText
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
                MouseArea {
                    anchors.fill: parent
                    onDoubleClicked: row.resetByName()
                }
            }
            // An item after the title (the Effects rows' chevron).
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: row.titleAccessory
            }
        }
        ValueUnderline {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            lineWidth: 40
            alignment: Qt.AlignRight
            Loader {
                sourceComponent: row.editableLabel ? editable : plain
            }
        }
    }

    Component {
        id: editable
        EditableValueLabel {
            objectName: "valueLabel"
            value: row.value
            from: row.from
            to: row.to
            step: row.step
            accessibilityLabel: row.title
            onBeforeEdit: row.beforeEdit()
            onEdited: (v) => row.written(v)
        }
    }
    Component {
        id: plain
        Text {
            objectName: "valueLabel"
            width: 40
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            // Whole numbers, halves away from zero.
            text: InspectorRows.effectValueText(row.value)
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
    }

    SingleTrackSlider {
        id: slider
        objectName: "slider"
        x: 20
        width: row.width - 40
        from: row.from
        to: row.to
        step: row.step
        showsFill: true
        resetValue: row.resetValue
        resetActionName: qsTr("Reset %1").arg(row.title)
        onResetActionTriggered: row.resetByName()
        Binding on value { value: row.value }
        onValueChanged: if (Math.abs(value - row.value) > 1e-9) row.written(value)
        onEditingChanged: (editing) => {
            if (editing) {
                glide.stop()
                row.beforeEdit()
            }
        }
    }
}
