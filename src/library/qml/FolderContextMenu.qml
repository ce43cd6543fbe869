import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The context menu of a sidebar folder. Every entry only asks the navigator.
LibraryMenu {
    id: root

    required property NavigatorViewModel navigator
    required property string path
    property bool isSource: false
    property bool canSplit: false
    property bool canDownload: false

    LibraryMenuItem {
        objectName: "folderNewSubfolder"
        text: qsTr("New Subfolder")
        symbol: "folder.badge.plus"
        shortcutText: "Ctrl+Shift+N"
        onChosen: root.navigator.newSubfolder(root.path)
    }
    LibraryMenuItem {
        objectName: "folderRename"
        text: qsTr("Rename")
        symbol: "pencil"
        available: !root.isSource
        helpText: root.isSource ? qsTr("Root folders can't be renamed in zarid — use your file manager.") : ""
        onChosen: root.navigator.rename(root.path)
    }
    LibraryMenuItem {
        objectName: "folderReveal"
        text: qsTr("Show in File Manager")
        symbol: "folder"
        onChosen: root.navigator.showInFileManager(root.path)
    }
    LibraryMenuItem {
        objectName: "folderDownload"
        text: qsTr("Download from iCloud")
        symbol: "icloud.and.arrow.down"
        enabled: root.canDownload
        onChosen: root.navigator.downloadFromCloud(root.path)
    }
    LibraryMenuItem {
        objectName: "folderSplit"
        text: qsTr("Split into Subfolders by Date…")
        symbol: "calendar"
        enabled: root.canSplit
        onChosen: root.navigator.splitByDate(root.path)
    }
    LibraryMenuItem {
        objectName: "folderTrash"
        text: qsTr("Move to Trash")
        symbol: "trash"
        shortcutText: "Ctrl+Delete"
        destructive: true
        onChosen: root.navigator.moveToTrash(root.path)
    }
    LibraryMenuItem {
        objectName: "folderRemove"
        text: qsTr("Remove from Library")
        symbol: "minus.circle"
        destructive: true
        collapsed: !root.isSource
        onChosen: root.navigator.removeFromLibrary(root.path)
    }
}
