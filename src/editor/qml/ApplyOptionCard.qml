import QtQuick
import Zarid.Ui

// One choice of an apply dialog: a radio mark, a title row (given as
// `titleContent`, any items laid out in a row) over a subtitle, padded 10 in
// a rounded card of radius 12 that takes clicks anywhere on it, its empty
// right end included. Chosen: amber fill and border, filled mark.
Item {
    id: root

    property bool selected: false
    property string subtitle
    // Whether the subtitle wraps onto more lines instead of staying on one.
    property bool wrapSubtitle: false
    property string accessibleName
    default property alias titleContent: titleRow.data
    signal chosen()

    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 20

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.selected: selected
    Accessible.onPressAction: root.chosen()

    Rectangle {
        objectName: "optionFill"
        anchors.fill: parent
        radius: 12
        color: root.selected ? Theme.selectionFill : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing: Theme.easeInOutCurve } }
    }
    // The border, centred on the outline.
    Rectangle {
        objectName: "optionBorder"
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 12.5
        color: "transparent"
        border.width: 1
        border.color: root.selected ? Theme.selectionBorder : Theme.gray2F2F2F
        Behavior on border.color { ColorAnimation { duration: 120; easing: Theme.easeInOutCurve } }
    }

    Row {
        id: row
        x: 10
        y: 10
        width: root.width - 20
        spacing: 10

        // Radio mark, 2 lower than the text's top.
        Item {
            width: 16
            height: 18
            Rectangle {
                objectName: "radioRing"
                y: 2
                width: 16; height: 16; radius: 8
                color: "transparent"
                border.width: 1
                border.color: root.selected ? Theme.accent : Theme.gray2F2F2F
                Behavior on border.color { ColorAnimation { duration: 120; easing: Theme.easeInOutCurve } }
                Rectangle {
                    objectName: "radioDot"
                    anchors.centerIn: parent
                    width: 8; height: 8; radius: 4
                    color: Theme.accent
                    opacity: root.selected ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 120; easing: Theme.easeInOutCurve } }
                }
            }
        }

        Column {
            spacing: 2
            width: row.width - 26
            Row {
                id: titleRow
                spacing: 6
            }
            Text {
                objectName: "optionSubtitle"
                width: root.wrapSubtitle ? parent.width : implicitWidth
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: root.wrapSubtitle ? Text.WordWrap : Text.NoWrap
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                color: Theme.gray888888
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.chosen()
    }
}
