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

    // Made by the account view model at the sheet's opening.
    required property AccountSettingsModel model
    // Behind the sheet, for the delete confirmation's translucent material.
    property Item blurSource: null

    accessibilityLabel: "Account"
    // The window blurs and dims itself behind its sheets.
    dimsBackdrop: false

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
        if (root.model.profileService && root.model.profileService.isUploadingAvatar) return
        avatarChooser.open()
    }
    function cancelAvatarCrop() { root.pickedImage = "" }
    function confirmAvatarCrop(picture) {
        root.pickedImage = ""
        root.model.confirmAvatarCrop(picture)
    }

    FileDialog {
        id: avatarChooser
        title: "Choose Profile Picture"
        fileMode: FileDialog.OpenFile
        nameFilters: root.model.avatarNameFilters
        currentFolder: root.model.avatarStartFolder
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
        enabled: root.visible && !root.model.showDeleteAccount && !root.isCovered
        onActivated: root.dismiss()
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

                    AccountSheetHeader {
                        Layout.fillWidth: true
                        model: root.model
                        onPickAvatar: root.pickAvatarImage()
                    }
                    // The profile form, 18 below the header.
                    AccountProfileCard {
                        model: root.model
                        keysBlocked: root.isCovered
                    }
                    AccountSheetCards {
                        Layout.fillWidth: true
                        model: root.model
                        onAddCamera: root.showCameraPicker = true
                    }
                }
            }
        }

        // The confirmation over the card; it fades in and out.
        RoundedClip {
            anchors.fill: parent
            radius: 14
            visible: root.model.showDeleteAccount || deleteDialog.opacity > 0
            DeleteAccountDialog {
                id: deleteDialog
                objectName: "deleteAccountDialog"
                enabled: root.model.showDeleteAccount
                opacity: root.model.showDeleteAccount ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                isDeleting: root.model.isDeletingAccount
                errorMessage: root.model.deleteAccountError
                blurSource: root.blurSource
                onCancel: root.model.cancelDeleteAccount()
                onConfirm: root.model.confirmDeleteAccount()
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
