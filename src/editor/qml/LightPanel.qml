import QtQuick
import Zarid.Ui
import Zarid.Editor

// The Light panel: the six tone sliders, the tone curve over the photo's
// luminance histogram (with its reset while the curve is not the
// identity), then the "Color" header and the four colour sliders. Every
// gesture's start records one undo snapshot on the session.
Column {
    id: root

    required property EditorSession session
    property HistogramData histogram: null

    spacing: 20

    component LightRow: InspectorSliderRow {
        id: lightRow
        required property var modelData
        objectName: "row_" + modelData.name
        width: root.width
        title: modelData.name
        from: modelData.from
        to: modelData.to
        step: modelData.step
        editableLabel: true
        value: root.session.lightValues[modelData.name]
        onBeforeEdit: root.session.recordUndoSnapshot()
        onWritten: (v) => root.session.setLightValue(modelData.name, v)
        Connections {
            target: root.session
            function onAnimationsStopped() { lightRow.cancelReset() }
        }
    }

    Connections {
        target: root.session
        function onAnimationsStopped() { curveEditor.cancelReset() }
    }

    Column {
        width: root.width
        spacing: 18
        Repeater {
            model: InspectorRows.toneRows
            delegate: LightRow {}
        }
    }

    // Tone Curve.
    Column {
        width: root.width
        spacing: 7
        Item {
            x: 20
            width: root.width - 40
            height: 16
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Tone Curve")
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            PlainIconButton {
                objectName: "curveResetButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.session.curveModified
                symbol: "arrow.counterclockwise"
                symbolSize: 10
                onClicked: root.session.resetToneCurve()
            }
        }
        CurvesEditor {
            id: curveEditor
            objectName: "curveEditor"
            x: 20
            width: root.width - 40
            height: width
            points: root.session.manualCurve
            histogram: root.histogram ? root.histogram.bins : []
            onPointsEdited: (points) => root.session.setManualCurve(points)
            onEditingChanged: (editing) => { if (editing) root.session.recordUndoSnapshot() }
        }
    }

    // Color.
    Column {
        width: root.width
        spacing: 18
        Text {
            x: 20
            width: root.width - 40
            text: qsTr("Color")
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: Theme.white
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: InspectorRows.colorRows
            delegate: LightRow {}
        }
    }
}
