import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The camera generation a recipe needs: the sensor icon and the sentence in
// grey monospace capitals, on one line.
Item {
    id: root

    property string label

    implicitWidth: 23 + text.implicitWidth
    implicitHeight: 16

    ZaridIcon {
        width: 16
        height: 16
        name: "zicon-sensor"
        color: Theme.accent
    }
    Text {
        id: text
        x: 23
        width: Math.max(0, root.width - 23)
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.gray888888
        elide: Text.ElideRight
    }
}
