import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Account

// The account sheet's header: the avatar (a click asks for a new picture
// through `pickAvatar`), the account's name and subtitle, "Sign Out", and
// the avatar upload's error under them.
ColumnLayout {
    id: root

    required property AccountSettingsModel model
    signal pickAvatar()

    spacing: 10

    // Header: avatar, name and subtitle, Sign Out.
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        spacing: 20

        Item {
            id: avatarButton
            objectName: "avatarButton"
            readonly property bool uploading: root.model.profileService ? root.model.profileService.isUploadingAvatar : false
            readonly property bool hovering: avatarMouse.containsMouse
            width: 70; height: 70
            Accessible.role: Accessible.Button
            Accessible.name: "Change profile picture"
            Accessible.onPressAction: if (!avatarButton.uploading) root.pickAvatar()

            AvatarView {
                url: root.model.avatarURL
                fallbackName: root.model.accountName
                size: 70
                background: Theme.gray606060
                textFont: Theme.interRegular22
                textColor: Theme.white
            }
            Rectangle {
                objectName: "avatarHoverBadge"
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 0.6235, 0, 0.6)
                opacity: avatarButton.hovering && !avatarButton.uploading ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
                }
                ZaridIcon {
                    anchors.centerIn: parent
                    width: 24; height: 24
                    name: "zicon-upload"
                    color: Theme.black
                }
            }
            Rectangle {
                objectName: "avatarUploadOverlay"
                anchors.fill: parent
                radius: width / 2
                color: Theme.blackAlpha55
                visible: avatarButton.uploading
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20; height: 20
                    running: avatarButton.uploading
                    palette.dark: Theme.white
                }
            }
            MouseArea {
                id: avatarMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: !avatarButton.uploading
                cursorShape: Qt.PointingHandCursor
                onClicked: root.pickAvatar()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "accountName"
                Layout.fillWidth: true
                text: root.model.accountName
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.white
                elide: Text.ElideRight
            }
            Text {
                objectName: "accountSubtitle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.model.accountSubtitle
                textFormat: Text.PlainText
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                color: Theme.gray888888
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        ZaridButton {
            objectName: "signOutButton"
            title: "Sign Out"
            style: "secondary"
            size: "md"
            image: "zicon-logout"
            onClicked: root.model.signOut()
        }
    }

    Text {
        objectName: "avatarError"
        readonly property string message: root.model.profileService ? root.model.profileService.avatarError : ""
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        visible: message.length > 0
        text: message
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.error
        wrapMode: Text.Wrap
    }
}
