import QtQuick
import Zarid.Ui

// A round user picture over a filled circle; the initials show while there
// is no address, while the picture loads and when it cannot be shown.
Item {
    id: root

    // The picture's address (another user's text: only http/https is fetched).
    property url url
    property string fallbackName
    property real size: 38
    property color background: Theme.gray2F2F2F
    property font textFont: Theme.interRegular12
    property color textColor: Theme.white
    // Absent (undefined) means "Avatar for <name>"; an empty text stays empty.
    property var accessibilityLabel: undefined

    readonly property bool showsPicture: picture.hasPicture

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Accessible.role: Accessible.Graphic
    Accessible.name: root.accessibilityLabel !== undefined && root.accessibilityLabel !== null
                     ? String(root.accessibilityLabel)
                     : AvatarText.defaultAccessibilityLabel(root.fallbackName)

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.background
        antialiasing: true
    }

    Text {
        objectName: "initials"
        anchors.fill: parent
        visible: !picture.hasPicture
        text: AvatarText.initials(root.fallbackName)
        textFormat: Text.PlainText
        font: root.textFont
        color: root.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    RemotePicture {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        circular: true
        url: root.url
        Accessible.ignored: true
    }
}
