pragma ComponentBehavior: Bound

import QtQuick
import Zarid.Ui

// A segmented control over a value the caller owns: a dark rounded track with
// one equal-width segment per option and a raised pill behind the selected
// one, which slides to a newly chosen segment (0.2 s, ease-in-out).
//
// `options` are plain values, `labels` their texts (an option without a label
// shows its own text form). A click emits `activated(option)`; when the
// caller's handler does not bring `selection` to that option (no handler, or
// no binding to follow), the picker sets `selection` itself. So
//     selection: model.granularity
//     onActivated: (option) => model.granularity = option
// keeps the binding, and a bare picker still works on its own.
Item {
    id: root

    property var options: []
    property var labels: []
    property var selection
    readonly property int selectedIndex: logic.selectedIndex
    readonly property real segmentWidth: logic.count > 0 ? (width - 6) / logic.count : 0
    signal activated(var option)

    function choose(index: int) {
        const option = logic.optionAt(index)
        root.activated(option)
        if (logic.selectedIndex !== index) root.selection = option
    }

    implicitWidth: 6 + logic.count * 72
    implicitHeight: 30

    SegmentedPickerLogic {
        id: logic
        options: root.options
        labels: root.labels
        selection: root.selection
    }

    // Track: #191919 fill, radius 12, with a 1-point #2F2F2F stroke centred
    // on its outline.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.gray191919
    }
    Rectangle {
        x: -0.5
        y: -0.5
        width: root.width + 1
        height: root.height + 1
        radius: 12.5
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    // The selection pill: one rectangle that slides between the segments.
    Rectangle {
        id: pill
        objectName: "pill"
        visible: logic.selectedIndex >= 0
        x: 3 + Math.max(0, logic.selectedIndex) * root.segmentWidth
        y: 3
        width: root.segmentWidth
        height: 24
        radius: 9
        color: Theme.gray232323
        Behavior on x { NumberAnimation { duration: 200; easing: Theme.easeInOutCurve } }
        Behavior on width { NumberAnimation { duration: 200; easing: Theme.easeInOutCurve } }

        // Shadow: black at 0.1, one point down (drawn without blur).
        Rectangle {
            z: -1
            y: 1
            width: pill.width
            height: pill.height
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.1)
        }
    }

    Row {
        x: 3
        y: 3
        Repeater {
            model: logic.segmentLabels
            delegate: Item {
                id: segment
                required property int index
                required property string modelData
                readonly property bool selected: logic.selectedIndex === index

                objectName: "segment" + index
                width: root.segmentWidth
                height: 24

                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: root.choose(index)

                Text {
                    anchors.fill: parent
                    leftPadding: 4
                    rightPadding: 4
                    text: segment.modelData
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.gray888888
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.choose(segment.index)
                }
            }
        }
    }
}
