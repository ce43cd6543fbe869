import QtQuick

// A single-colour icon of the icon table ("zicon-" asset or symbol name),
// tinted `color`, fitted into its box with the aspect ratio kept.
Item {
    id: root

    property string name
    property color color: "white"

    implicitWidth: 16
    implicitHeight: 16
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: false
        sourceSize: Qt.size(Math.max(1, Math.ceil(root.width * 2)), Math.max(1, Math.ceil(root.height * 2)))
        source: root.name.length > 0 ? "image://zicon/" + root.name + "?" + root.color.toString().substring(1) : ""
    }
}
