import QtQuick
import Zarid.Ui
import Zarid.Recipes
import Zarid.MainWindow

// What adding library photos to a recipe tells: the success toast at the
// bottom of the library (clicks pass through it), the refused photos, then
// the failure alert.
Item {
    id: root

    required property MainViewModel mainView
    // The photos added from the library: their toast, refusals and error.
    readonly property LibraryPhotosToRecipe photos: root.mainView.recipes.libraryPhotos

    // It moves in from below the layer's bottom edge as it fades in, and
    // leaves the same way with its last message.
    Item {
        id: toast
        objectName: "librarySuccessToast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        width: toastRow.implicitWidth + 40
        height: toastRow.implicitHeight + 20
        readonly property bool shown: root.mainView.viewMode === "library" && root.photos.successMessage.length > 0
        readonly property string current: root.photos.successMessage
        property string message: current
        onCurrentChanged: if (current.length > 0) message = current
        // How far below its place it stands: out of the layer while hidden.
        property real offset: shown ? 0 : height + 60
        visible: opacity > 0
        opacity: shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on offset { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        transform: Translate { y: toast.offset }
        Accessible.role: Accessible.StaticText
        Accessible.name: toast.message

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(Theme.gray232323.r, Theme.gray232323.g, Theme.gray232323.b, 0.85)
            border.color: Theme.gray484848
            border.width: 1
        }
        Row {
            id: toastRow
            anchors.centerIn: parent
            spacing: 7
            ZaridIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: "checkmark.circle.fill"
                color: Theme.accent
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                text: toast.message
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.white
            }
        }
    }

    // The refused photos, each with its file name and the reason.
    Loader {
        anchors.fill: parent
        active: root.photos.rejectionCount > 0
        sourceComponent: PhotoMismatchDialog {
            objectName: "libraryMismatchDialog"
            rejections: root.photos.rejections
            title: root.photos.rejectionsTitle
            onDismiss: root.photos.clearRejections()
        }
    }
    Loader {
        anchors.fill: parent
        active: root.photos.rejectionCount === 0 && root.photos.uploadError.length > 0
        sourceComponent: ZaridAlert {
            objectName: "libraryUploadErrorAlert"
            title: "Couldn't add to recipe"
            message: root.photos.uploadError
            buttons: [{ label: "OK", style: "primary", keyboardShortcut: "return",
                        action: () => root.photos.clearUploadError() }]
        }
    }
}
