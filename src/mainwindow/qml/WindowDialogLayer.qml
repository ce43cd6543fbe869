import QtQuick
import Zarid.Editor
import Zarid.Library
import Zarid.MainWindow

// The window's dialog layer: the dialog of the row that is due (apply,
// export-folder collision, delete folder, interrupted split, new subfolder,
// split by date, download), or the layer's alert.
Item {
    id: root

    required property WindowDialogs dialogs
    required property FolderRequests folders
    // What the dialogs blur behind them.
    property Item blurSource: null

    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "applyEdits" && root.dialogs.applyDialog !== null
        sourceComponent: ApplyEditsDialog {
            objectName: "applyEditsDialog"
            viewModel: root.dialogs.applyDialog
            blurSource: root.blurSource
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "folderCollision" && root.dialogs.collisionDialog !== null
        sourceComponent: EditedFolderCollisionDialog {
            objectName: "collisionDialog"
            viewModel: root.dialogs.collisionDialog
            blurSource: root.blurSource
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "deleteFolder"
        sourceComponent: DeleteFolderConfirmDialog {
            objectName: "deleteFolderDialog"
            folderName: root.folders.folderPendingDeleteName()
            photoCount: root.folders.folderPendingDeletePhotoCount()
            onCancel: root.folders.cancelFolderDelete()
            onConfirm: root.folders.confirmFolderDelete()
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "splitRecovery" && root.dialogs.recoveryDialog !== null
        sourceComponent: SplitRecoveryDialog {
            objectName: "windowSplitRecoveryDialog"
            viewModel: root.dialogs.recoveryDialog
            blurSource: root.blurSource
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "newSubfolder"
                || root.dialogs.host.dialogRow === "subfolderForPhotos"
        sourceComponent: NewSubfolderDialog {
            objectName: "newSubfolderDialog"
            parentPath: root.folders.newSubfolderParent
            onCancel: root.folders.cancelNewSubfolder()
            onCreate: (name) => root.folders.createNewSubfolder(name)
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "splitByDate" && root.dialogs.splitDialog !== null
        sourceComponent: SplitByDateDialog {
            objectName: "splitByDateDialog"
            viewModel: root.dialogs.splitDialog
            blurSource: root.blurSource
        }
    }
    Loader {
        anchors.fill: parent
        active: root.dialogs.host.dialogRow === "download" && root.dialogs.downloadDialog !== null
        sourceComponent: DownloadFromiCloudDialog {
            objectName: "downloadDialog"
            viewModel: root.dialogs.downloadDialog
            blurSource: root.blurSource
        }
    }
    // The layer's alerts (the apply error, its result, the interrupted apply).
    WindowAlertLayer {
        objectName: "dialogAlertLayer"
        anchors.fill: parent
        host: root.dialogs.host
        blurSource: root.blurSource
        showsConfirmation: false
    }
}
