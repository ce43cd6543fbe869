import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Account

// The account sheet's profile form: display name, username with its live
// check and address preview, bio, links, the save error and Save (Return,
// unless `keysBlocked` or the delete confirmation is up).
AccountSheetCard {
    id: root

    required property AccountSettingsModel model
    // Something lies over the card (the crop or the camera picker).
    property bool keysBlocked: false

    component InsetTextField: AccountPlainField {
        id: insetField
        leftPadding: 20; rightPadding: 20; topPadding: 7; bottomPadding: 7
        background: AccountInsetFrame { isFocused: insetField.activeFocus }
    }

    objectName: "profileCard"
    Layout.topMargin: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AccountFormLabel { text: "Display name" }
        InsetTextField {
            objectName: "displayNameField"
            Layout.fillWidth: true
            placeholderText: "Add your name"
            Accessible.name: "Display name"
            text: root.model.displayName
            onTextEdited: root.model.displayName = text
        }
    }

    // Username: the field with its status and address preview, the help line.
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AccountFormLabel { text: "Username"; topAligned: true }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            AccountInsetFrame {
                Layout.fillWidth: true
                implicitHeight: usernameRow.implicitHeight + 14
                isFocused: usernameField.activeFocus
                RowLayout {
                    id: usernameRow
                    anchors.fill: parent
                    anchors.leftMargin: 20; anchors.rightMargin: 20
                    anchors.topMargin: 7; anchors.bottomMargin: 7
                    spacing: 7
                    AccountPlainField {
                        id: usernameField
                        objectName: "usernameField"
                        Layout.fillWidth: true
                        placeholderText: "username"
                        Accessible.name: "Username"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase | Qt.ImhNoPredictiveText
                        text: root.model.username
                        // Dropped characters leave the caret where the typing was.
                        onTextEdited: {
                            const typed = text.length
                            const caret = cursorPosition
                            root.model.username = text
                            cursorPosition = Math.max(0, Math.min(text.length, caret - (typed - text.length)))
                        }
                    }
                    Item {
                        objectName: "usernameStatus"
                        readonly property int availability: root.model.usernameAvailability
                        readonly property bool shown: availability !== AccountSettingsModel.Idle
                        implicitWidth: shown ? 14 : 0
                        implicitHeight: 14
                        visible: shown
                        Accessible.role: Accessible.Graphic
                        Accessible.name: availability === AccountSettingsModel.Checking ? "Checking username availability"
                                       : availability === AccountSettingsModel.Invalid ? "Username not allowed"
                                       : availability === AccountSettingsModel.Available ? "Username available"
                                       : availability === AccountSettingsModel.Taken ? "Username already taken" : ""
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 14; height: 14
                            visible: running
                            running: parent.availability === AccountSettingsModel.Checking
                            palette.dark: Theme.gray888888
                        }
                        ZaridIcon {
                            anchors.fill: parent
                            visible: parent.availability !== AccountSettingsModel.Checking
                            name: parent.availability === AccountSettingsModel.Available ? "checkmark.circle.fill"
                                : parent.availability === AccountSettingsModel.Invalid
                                  || parent.availability === AccountSettingsModel.Taken ? "xmark.circle.fill" : ""
                            color: parent.availability === AccountSettingsModel.Available ? Theme.gray888888 : Theme.error
                        }
                    }
                    Text {
                        objectName: "usernamePreview"
                        text: root.model.usernamePreview
                        textFormat: Text.PlainText
                        font.family: Theme.jetBrainsMono10.family
                        font.pixelSize: Theme.jetBrainsMono10.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.gray888888
                        maximumLineCount: 1
                    }
                }
            }
            Text {
                objectName: "usernameHelp"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.model.usernameHelp
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }
    }

    // Bio: grows from 3 to 5 lines, then scrolls.
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        AccountFormLabel { text: "Bio"; topAligned: true }
        AccountInsetFrame {
            id: bioFrame
            readonly property real lineHeight: Math.ceil(bioMetrics.height)
            Layout.fillWidth: true
            implicitHeight: Math.max(64, Math.min(Math.max(bioField.implicitHeight, 3 * lineHeight + 14),
                                                  5 * lineHeight + 14))
            isFocused: bioField.activeFocus
            FontMetrics { id: bioMetrics; font: Theme.interRegular12 }
            Flickable {
                id: bioScroller
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: bioField.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                TextArea.flickable: TextArea {
                    id: bioField
                    objectName: "bioField"
                    placeholderText: "Add a short bio"
                    placeholderTextColor: Theme.gray484848
                    Accessible.name: "Bio"
                    font: Theme.interRegular12
                    color: Theme.gray888888
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    leftPadding: 20; rightPadding: 20; topPadding: 7; bottomPadding: 7
                    background: null
                    text: root.model.bio
                    onTextChanged: if (text !== root.model.bio) root.model.bio = text
                    // Return starts a new line here rather than saving.
                    Keys.onShortcutOverride: (event) => {
                        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    }
                }
            }
        }
    }

    // Links: one framed field per link, remove and add buttons.
    AccountLinksEditor {
        Layout.fillWidth: true
        model: root.model
    }

    Text {
        objectName: "saveError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.model.saveError
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.error
        wrapMode: Text.Wrap
    }

    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        ZaridButton {
            objectName: "saveButton"
            title: "Save"
            style: "primary"
            size: "md"
            image: "zicon-save"
            isDisabled: !root.model.canSave
            // Not while the confirmation or the crop is up: Return never saves behind them.
            keyboardShortcut: root.model.showDeleteAccount || root.keysBlocked ? "" : "return"
            onClicked: root.model.save()
        }
    }
}
