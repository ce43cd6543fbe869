import QtQuick
import Zarid.Ui
import Zarid.Account

// The signed-in user's round picture as a button (38 points) that opens the
// account sheet. Initials stand in while there is no picture; an accent ring
// fades in while the pointer is over it.
Item {
    id: root

    // The account's name and picture.
    required property AccountSettingsModel model
    readonly property bool hovered: mouse.containsMouse
    signal clicked()

    implicitWidth: 38
    implicitHeight: 38
    width: 38
    height: 38

    Accessible.role: Accessible.Button
    Accessible.name: "Profile settings"
    Accessible.onPressAction: root.clicked()

    AvatarView {
        anchors.fill: parent
        size: 38
        url: root.model.avatarURL
        fallbackName: root.model.accountName
        background: Theme.gray606060
        textColor: Theme.white
        accessibilityLabel: ""
    }
    Rectangle {
        objectName: "hoverRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        antialiasing: true
        border.width: 1
        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
        opacity: root.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
