import QtQuick
import Zarid.Ui
import Zarid.Recipes

// "SHOT ON" and the camera, lens and exposure lines of the shown photo in a
// small translucent box; visible while the pointer rests on the photo. No
// lines: nothing at all.
Item {
    id: root

    property var lines: []
    property string accessibilityLabel
    property bool shown: false

    visible: lines.length > 0
    width: box.width
    height: box.height
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibilityLabel

    Rectangle {
        id: box
        width: column.width + 14
        height: column.height + 6
        radius: 4
        color: "#66000000"
        border.width: 1
        border.color: Theme.whiteAlpha20
        Column {
            id: column
            x: 7; y: 3
            spacing: 3
            Text {
                text: qsTr("SHOT ON")
                font: Theme.jetBrainsMono9
                color: Theme.whiteAlpha50
                bottomPadding: 3
                Accessible.ignored: true
            }
            Repeater {
                model: root.lines
                Text {
                    required property int index
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    font: Theme.jetBrainsMono10
                    color: index === 0 ? Qt.rgba(1, 1, 1, 0.8) : Theme.whiteAlpha50
                    Accessible.ignored: true
                }
            }
        }
    }
}
