import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account

// The signed-in user's account sheet, laid over the window: the header with
// the avatar and "Sign Out", the profile form (display name, username with its
// live check, bio, links) and its Save, the help desk links, the statistics
// consent, and the bottom row with "Delete Account" and the legal links.
// The state and the operations are `model`'s; the close icon and Escape emit
// `dismiss()`, and the host then removes the sheet.
ModalOverlay {
    id: root

    required property var authService
    required property var profileService
    readonly property AccountSettingsModel model: settings
    // Behind the sheet, for the delete confirmation's translucent material.
    property Item blurSource: null

    accessibilityLabel: "Account"
    // The window blurs and dims itself behind its sheets.
    dimsBackdrop: false

    AccountSettingsModel {
        id: settings
        authService: root.authService
        profileService: root.profileService
    }

    // Set by "Add Camera": the host presents the camera picker while it is
    // true and clears it when the picker closes.
    property bool showCameraPicker: false
    // The crop or the picker is up: the sheet's own keys rest.
    readonly property bool isCovered: isCropping || showCameraPicker

    // The picked avatar file while its crop is up (empty otherwise); each
    // pick is a new crop, even of the same file.
    property url pickedImage
    readonly property bool isCropping: pickedImage.toString().length > 0

    // The file chooser for a new avatar; OK presents the crop.
    function pickAvatarImage() {
        if (root.profileService && root.profileService.isUploadingAvatar) return
        avatarChooser.open()
    }
    function cancelAvatarCrop() { root.pickedImage = "" }
    function confirmAvatarCrop(picture) {
        root.pickedImage = ""
        settings.confirmAvatarCrop(picture)
    }

    FileDialog {
        id: avatarChooser
        title: "Choose Profile Picture"
        fileMode: FileDialog.OpenFile
        nameFilters: settings.avatarNameFilters
        currentFolder: settings.avatarStartFolder
        onAccepted: {
            root.pickedImage = ""
            root.pickedImage = selectedFile
        }
    }

    // Ends text editing: focus moves to an item that takes no keys.
    function clearFocus() { focusSink.forceActiveFocus() }

    // Escape closes the sheet, unless the confirmation is up (it has its own).
    Shortcut {
        sequences: ["Escape"]
        enabled: root.visible && !settings.showDeleteAccount && !root.isCovered
        onActivated: root.dismiss()
    }

    // A framed text field of the sheet: accent outline while focused.
    component InsetFrame: Rectangle {
        property bool isFocused: false
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: isFocused ? Theme.accent : Theme.gray2F2F2F
        Behavior on border.color {
            ColorAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
        }
    }

    // A text field without chrome of its own, inside a frame.
    component PlainField: TextField {
        font: Theme.interRegular12
        color: Theme.gray888888
        placeholderTextColor: Theme.gray484848
        selectByMouse: true
        leftPadding: 0; rightPadding: 0; topPadding: 0; bottomPadding: 0
        background: null
        Accessible.name: placeholderText
    }

    component InsetTextField: PlainField {
        id: insetField
        leftPadding: 20; rightPadding: 20; topPadding: 7; bottomPadding: 7
        background: InsetFrame { isFocused: insetField.activeFocus }
    }

    // The label column of a form row.
    component FormLabel: SectionHeader {
        property bool topAligned: false
        Layout.preferredWidth: 95
        Layout.alignment: topAligned ? Qt.AlignTop | Qt.AlignLeft : Qt.AlignVCenter | Qt.AlignLeft
        topPadding: topAligned ? 7 : 0
    }

    // A 24 × 24 icon button of the links editor.
    component LinkIconButton: Item {
        id: iconButton
        property string icon
        property string label
        signal activated()
        implicitWidth: 24
        implicitHeight: 24
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: iconButton.activated()
        ZaridIcon { anchors.fill: parent; name: iconButton.icon; color: Theme.gray484848 }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: iconButton.activated()
        }
    }

    // A text in the plain button style.
    component TextButton: Text {
        id: textButton
        property string label
        signal activated()
        font: Theme.interRegular12
        color: Theme.gray888888
        textFormat: Text.PlainText
        Accessible.role: Accessible.Button
        Accessible.name: label.length > 0 ? label : text
        Accessible.onPressAction: textButton.activated()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: textButton.activated()
        }
    }

    // A card of the sheet: the content column padded 20 inside a surface.
    component Card: SurfaceContainer {
        default property alias cardContent: cardColumn.data
        property alias spacing: cardColumn.spacing
        radius: 14
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 40
        ColumnLayout {
            id: cardColumn
            x: 20; y: 20
            width: parent.width - 40
            spacing: 10
        }
    }

    Item {
        id: sheetFrame
        objectName: "accountCard"
        width: 640
        height: 680

        // Under the camera picker the card is blurred (radius 8, where the
        // scene graph runs effects) beneath a rounded scrim; both come and
        // go together in 0.14 s.
        property real coverBlur: root.showCameraPicker ? 8 : 0
        Behavior on coverBlur { NumberAnimation { duration: 140; easing: Theme.easeOutCurve } }
        layer.enabled: Theme.effectsAvailable && coverBlur > 0
        layer.effect: FastBlur { radius: sheetFrame.coverBlur }

        Item { id: focusSink; objectName: "focusSink" }

        ZaridModal {
            id: modal
            objectName: "accountModal"
            anchors.fill: parent
            title: "Account"
            size: Qt.size(640, 680)
            closeAction: function() { root.dismiss() }
            embedsScrollView: true
            contentHorizontalPadding: 10
            bodyContent: sheetBody
        }

        Component {
            id: sheetBody
            Item {
                implicitHeight: stack.implicitHeight

                // A click that no control takes ends text editing.
                MouseArea {
                    objectName: "sheetBackground"
                    anchors.fill: parent
                    onClicked: root.clearFocus()
                }

                ColumnLayout {
                    id: stack
                    width: parent.width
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
                            readonly property bool uploading: root.profileService ? root.profileService.isUploadingAvatar : false
                            readonly property bool hovering: avatarMouse.containsMouse
                            width: 70; height: 70
                            Accessible.role: Accessible.Button
                            Accessible.name: "Change profile picture"
                            Accessible.onPressAction: if (!avatarButton.uploading) root.pickAvatarImage()

                            AvatarView {
                                url: settings.avatarURL
                                fallbackName: settings.accountName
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
                                onClicked: root.pickAvatarImage()
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                objectName: "accountName"
                                Layout.fillWidth: true
                                text: settings.accountName
                                textFormat: Text.PlainText
                                font: Theme.interRegular12
                                color: Theme.white
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "accountSubtitle"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: settings.accountSubtitle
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
                            onClicked: settings.signOut()
                        }
                    }

                    Text {
                        objectName: "avatarError"
                        readonly property string message: root.profileService ? root.profileService.avatarError : ""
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

                    // The profile form, 18 below the header.
                    Card {
                        objectName: "profileCard"
                        Layout.topMargin: 8

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            FormLabel { text: "Display name" }
                            InsetTextField {
                                objectName: "displayNameField"
                                Layout.fillWidth: true
                                placeholderText: "Add your name"
                                Accessible.name: "Display name"
                                text: settings.displayName
                                onTextEdited: settings.displayName = text
                            }
                        }

                        // Username: the field with its status and address preview, the help line.
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            FormLabel { text: "Username"; topAligned: true }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                InsetFrame {
                                    Layout.fillWidth: true
                                    implicitHeight: usernameRow.implicitHeight + 14
                                    isFocused: usernameField.activeFocus
                                    RowLayout {
                                        id: usernameRow
                                        anchors.fill: parent
                                        anchors.leftMargin: 20; anchors.rightMargin: 20
                                        anchors.topMargin: 7; anchors.bottomMargin: 7
                                        spacing: 7
                                        PlainField {
                                            id: usernameField
                                            objectName: "usernameField"
                                            Layout.fillWidth: true
                                            placeholderText: "username"
                                            Accessible.name: "Username"
                                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase | Qt.ImhNoPredictiveText
                                            text: settings.username
                                            // Dropped characters leave the caret where the typing was.
                                            onTextEdited: {
                                                const typed = text.length
                                                const caret = cursorPosition
                                                settings.username = text
                                                cursorPosition = Math.max(0, Math.min(text.length, caret - (typed - text.length)))
                                            }
                                        }
                                        Item {
                                            objectName: "usernameStatus"
                                            readonly property int availability: settings.usernameAvailability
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
                                            text: settings.usernamePreview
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
                                    text: settings.usernameHelp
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
                            FormLabel { text: "Bio"; topAligned: true }
                            InsetFrame {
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
                                        text: settings.bio
                                        onTextChanged: if (text !== settings.bio) settings.bio = text
                                        // Return starts a new line here rather than saving.
                                        Keys.onShortcutOverride: (event) => {
                                            event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                        }
                                    }
                                }
                            }
                        }

                        // Links: one framed field per link, remove and add buttons.
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            FormLabel { text: "Links"; topAligned: true }
                            ColumnLayout {
                                id: linksColumn
                                function focusRow(index) {
                                    const row = linkRows.itemAt(index)
                                    if (row) row.focusField()
                                }
                                Layout.fillWidth: true
                                spacing: 7
                                Repeater {
                                    id: linkRows
                                    model: settings.linkRowCount
                                    delegate: InsetFrame {
                                        id: linkRow
                                        required property int index
                                        readonly property bool isBacked: index < settings.links.length
                                        readonly property bool isLast: index === settings.linkRowCount - 1
                                        function focusField() { linkField.forceActiveFocus() }
                                        objectName: "linkRow" + index
                                        Layout.fillWidth: true
                                        implicitHeight: Math.max(linkField.implicitHeight, 24) + 6
                                        isFocused: linkField.activeFocus
                                        RowLayout {
                                            anchors.fill: parent
                                            anchors.leftMargin: 20; anchors.rightMargin: 20
                                            anchors.topMargin: 3; anchors.bottomMargin: 3
                                            spacing: 7
                                            PlainField {
                                                id: linkField
                                                objectName: "linkField" + linkRow.index
                                                Layout.fillWidth: true
                                                placeholderText: "https://your-site.com"
                                                Accessible.name: "Link " + (linkRow.index + 1)
                                                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                                text: settings.links, settings.linkText(linkRow.index)
                                                onTextEdited: settings.setLinkText(linkRow.index, text)
                                            }
                                            LinkIconButton {
                                                objectName: "removeLink" + linkRow.index
                                                visible: linkRow.isBacked
                                                icon: "zicon-less"
                                                label: "Remove link " + (linkRow.index + 1)
                                                onActivated: settings.removeLink(linkRow.index)
                                            }
                                            LinkIconButton {
                                                objectName: linkRow.isLast ? "addLink" : ""
                                                visible: linkRow.isLast && settings.canAddLink
                                                icon: "zicon-more"
                                                label: "Add another link"
                                                // The rows are made again for the new count: focus
                                                // the new last one once they are.
                                                onActivated: Qt.callLater(linksColumn.focusRow, settings.addLink())
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        Text {
                            objectName: "saveError"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: settings.saveError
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
                                isDisabled: !settings.canSave
                                // Not while the confirmation or the crop is up: Return never saves behind them.
                                keyboardShortcut: settings.showDeleteAccount || root.isCovered ? "" : "return"
                                onClicked: settings.save()
                            }
                        }
                    }

                    Card {
                        objectName: "camerasCard"
                        spacing: 18
                        SectionHeader { text: "Recipes Workspaces" }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                Layout.maximumWidth: 370
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                text: "Add your cameras to browse only recipes matching your gear \u2014 switch workspaces on the go."
                                textFormat: Text.PlainText
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                wrapMode: Text.Wrap
                            }
                            Item { Layout.fillWidth: true }
                            ZaridButton {
                                objectName: "addCameraButton"
                                Layout.alignment: Qt.AlignTop
                                title: "Add Camera"
                                style: "primary"
                                size: "md"
                                image: "zicon-add-camera"
                                onClicked: root.showCameraPicker = true
                            }
                        }
                        // The pills' pictures stand 33 above them: the padding
                        // above the flow leaves room for them.
                        FlowLayout {
                            objectName: "cameraPills"
                            Layout.fillWidth: true
                            Layout.topMargin: 33
                            Layout.preferredHeight: implicitHeight
                            visible: settings.profileCameras.length > 0
                            spacing: 10
                            Repeater {
                                model: settings.profileCameras
                                delegate: CameraDisplayPill {
                                    required property var modelData
                                    objectName: "cameraPill_" + modelData.id
                                    modelID: modelData.id
                                    bodyColor: modelData.bodyColor
                                    removable: true
                                    onRemove: settings.removeCameraBody(modelData.id)
                                }
                            }
                        }
                    }

                    Card {
                        objectName: "helpDeskCard"
                        SectionHeader { text: "Help Desk" }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Item { Layout.fillWidth: true }
                            ZaridButton {
                                objectName: "sendFeedbackButton"
                                title: "Send Feedback ↗"
                                style: "secondary"
                                size: "md"
                                image: "zicon-feedback"
                                onClicked: settings.openExternalLink(UiKit.feedbackBoardURL)
                            }
                            ZaridButton {
                                objectName: "reportProblemButton"
                                title: "Report a Problem ↗"
                                style: "secondary"
                                size: "md"
                                image: "zicon-report"
                                onClicked: settings.openExternalLink(UiKit.problemReportBoardURL)
                            }
                        }
                    }

                    Card {
                        objectName: "analyticsCard"
                        spacing: 18
                        SectionHeader { text: "Analytics & Privacy" }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 20
                            Text {
                                Layout.preferredWidth: 270
                                Layout.maximumWidth: 270
                                text: "Help us improve the app and user experience by sharing anonymous usage statistics."
                                textFormat: Text.PlainText
                                font: Theme.interRegular12
                                color: Theme.gray888888
                                wrapMode: Text.Wrap
                            }
                            Item { Layout.fillWidth: true }
                            Row {
                                spacing: 7
                                ZaridToggle {
                                    id: consentToggle
                                    objectName: "analyticsToggle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    enabled: settings.canToggleAnalytics
                                    isOn: settings.analyticsOptIn
                                    Accessible.name: "Share anonymous usage statistics"
                                    // The switch shows the stored consent: a click asks for
                                    // the change and the switch follows once it is written.
                                    onClicked: {
                                        const wanted = !settings.analyticsOptIn
                                        consentToggle.isOn = Qt.binding(() => settings.analyticsOptIn)
                                        settings.setAnalyticsOptIn(wanted)
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Agreed to share"
                                    textFormat: Text.PlainText
                                    font: Theme.interRegular12
                                    color: Theme.gray888888
                                }
                            }
                        }
                        Text {
                            objectName: "analyticsError"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: settings.analyticsError
                            textFormat: Text.PlainText
                            font: Theme.jetBrainsMono10
                            color: Theme.error
                            wrapMode: Text.Wrap
                        }
                    }

                    // Delete Account and the legal links, 32 below the cards.
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 22
                        Layout.leftMargin: 20
                        Layout.rightMargin: 20
                        spacing: 20
                        TextButton {
                            objectName: "deleteAccountButton"
                            text: "Delete Account"
                            label: "Delete account"
                            onActivated: settings.showDeleteAccount = true
                        }
                        Item { Layout.fillWidth: true }
                        TextButton {
                            objectName: "termsLink"
                            text: "Terms & Conditions ↗"
                            label: "Open Terms and Conditions"
                            Accessible.role: Accessible.Link
                            onActivated: settings.openExternalLink(UiKit.termsURL)
                        }
                        TextButton {
                            objectName: "privacyLink"
                            text: "Privacy Policy ↗"
                            label: "Open Privacy Policy"
                            Accessible.role: Accessible.Link
                            onActivated: settings.openExternalLink(UiKit.privacyURL)
                        }
                    }
                }
            }
        }

        // The confirmation over the card; it fades in and out.
        RoundedClip {
            anchors.fill: parent
            radius: 14
            visible: settings.showDeleteAccount || deleteDialog.opacity > 0
            DeleteAccountDialog {
                id: deleteDialog
                objectName: "deleteAccountDialog"
                enabled: settings.showDeleteAccount
                opacity: settings.showDeleteAccount ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                isDeleting: settings.isDeletingAccount
                errorMessage: settings.deleteAccountError
                blurSource: root.blurSource
                onCancel: settings.cancelDeleteAccount()
                onConfirm: settings.confirmDeleteAccount()
            }
        }
    }

    ScrimBackground {
        objectName: "pickerCoverScrim"
        anchors.fill: sheetFrame
        presented: root.showCameraPicker
        cornerRadius: 14
        fadeDuration: 140
    }

    // The crop of a picked avatar, over the window (not inside the card).
    Loader {
        objectName: "avatarCropLoader"
        parent: root
        anchors.fill: parent
        active: root.isCropping
        sourceComponent: AvatarCropView {
            objectName: "avatarCropView"
            sourceURL: root.pickedImage
            onCancel: root.cancelAvatarCrop()
            onConfirm: (picture) => root.confirmAvatarCrop(picture)
        }
    }
}
