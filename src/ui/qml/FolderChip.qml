import QtQuick
import QtQuick.Layouts
import Zarid.Ui

// A folder name inside a sentence: the name, verbatim, in monospace 10 in the
// caller's `foreground`, padded 5 × 2 in a hairline #2F2F2F outline of
// radius 2. It always takes its full width, so the name never wraps or
// gets cut, even where the surrounding row has less room.
Item {
    id: root

    property string label
    property color foreground: Theme.gray888888

    implicitWidth: text.implicitWidth + 10
    implicitHeight: text.implicitHeight + 4
    width: implicitWidth
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.fillWidth: false

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        objectName: "folderChipText"
        x: 5
        y: 2
        text: root.label
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        color: root.foreground
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
    }
    // The stroke is centred on the padded text's edge: half of it lies outside.
    Rectangle {
        objectName: "folderChipOutline"
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 2.5
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }
}
