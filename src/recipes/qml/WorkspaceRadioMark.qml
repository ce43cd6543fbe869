import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The radio mark of the workspace popover's rows: a 22 ring, accent when
// selected (#484848 otherwise), with a 14 accent dot inside when selected.
Item {
    id: root

    property bool selected: false

    width: 22
    height: 22
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: "transparent"
        border.width: 1
        border.color: root.selected ? Theme.accent : Theme.gray484848
    }
    Rectangle {
        objectName: "dot"
        visible: root.selected
        anchors.centerIn: parent
        width: 14
        height: 14
        radius: 7
        color: Theme.accent
    }
}
