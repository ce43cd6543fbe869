import QtQuick
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The Heal panel: the brush (size and opacity, written as they move and
// recorded in no undo step), the stroke count with Undo Last and Clear All
// (one undo step each), and one line of help. The canvas makes the strokes.
Column {
    id: root

    required property EditorSession session

    width: parent ? parent.width : 280
    spacing: 10

    readonly property bool hasSpots: session.healStrokeCount > 0

    component BrushSlider: Column {
        id: block
        property string title
        property string valueText
        property real value
        property real from
        property real to
        property real step
        property real resetValue
        signal written(real value)
        width: root.width
        spacing: 3
        Item {
            x: 20
            width: block.width - 40
            height: 16
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: block.title
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            Text {
                objectName: "valueText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: block.valueText
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono12
                color: Theme.gray888888
            }
        }
        SingleTrackSlider {
            id: brushSlider
            objectName: "slider"
            x: 20
            width: block.width - 40
            from: block.from
            to: block.to
            step: block.step
            showsFill: true
            resetValue: block.resetValue
            accessibilityLabel: block.title
            Binding on value { value: block.value }
            onValueChanged: if (Math.abs(value - block.value) > 1e-9) block.written(value)
        }
        Connections {
            target: root.session
            function onAnimationsStopped() { brushSlider.cancelReset() }
        }
    }

    component StrokeButton: T.AbstractButton {
        id: button
        property string symbol
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        focusPolicy: Qt.TabFocus
        opacity: enabled ? 1 : 0.3
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Item {}
        contentItem: Row {
            spacing: 4
            ZaridIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: button.symbol
                color: Theme.gray888888
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
            }
        }
    }

    BrushSlider {
        objectName: "brushSize"
        title: qsTr("Brush Size")
        valueText: InspectorRows.healBrushSizeText(root.session.healBrushRadius)
        value: root.session.healBrushRadius
        from: 5
        to: 150
        step: 1
        resetValue: 15
        onWritten: (v) => root.session.healBrushRadius = v
    }
    BrushSlider {
        objectName: "opacity"
        title: qsTr("Opacity")
        valueText: InspectorRows.healOpacityText(root.session.healOpacity)
        value: root.session.healOpacity
        from: 0
        to: 1
        step: 0.01
        resetValue: 1
        onWritten: (v) => root.session.healOpacity = v
    }

    Item {
        x: 20
        width: root.width - 40
        height: 20
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            StrokeButton {
                objectName: "undoLastButton"
                symbol: "arrow.uturn.backward"
                text: qsTr("Undo Last")
                enabled: root.hasSpots
                onClicked: root.session.undoLastHealStroke()
            }
            StrokeButton {
                objectName: "clearAllButton"
                symbol: "trash"
                text: qsTr("Clear All")
                enabled: root.hasSpots
                onClicked: root.session.clearHealSpots()
            }
        }
        Text {
            objectName: "strokeCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: InspectorRows.healStrokeCountText(root.session.healStrokeCount)
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.gray888888
        }
    }

    Text {
        objectName: "healHelp"
        x: 20
        width: root.width - 40
        wrapMode: Text.Wrap
        text: qsTr("Click or drag to heal. Alt- or Ctrl-click sets a clone source. Lower opacity keeps some of the original blemish for natural skin.")
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.gray888888
        opacity: 0.7
    }
}
