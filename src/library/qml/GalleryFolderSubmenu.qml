pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The "Duplicate to…" and "Move to…" submenus of a gallery cell: (Here,)
// New Subfolder…, the current folder's subfolders, the folders one level
// up, and Other Folder….
LibraryMenu {
    id: root

    required property GalleryItemMenu menu
    property string followUp: "duplicate" // or "move"

    signal folderPicked(string path)

    function insertAfter(marker, offset, object) {
        for (let i = 0; i < root.count; ++i) {
            if (root.itemAt(i) === marker) {
                root.insertItem(i + 1 + offset, object)
                return
            }
        }
    }

    LibraryMenuItem {
        objectName: "here"
        text: qsTr("Here")
        symbol: "plus.square.on.square"
        shortcutText: "Ctrl+D"
        collapsed: root.followUp !== "duplicate"
        onChosen: root.menu.duplicateHere()
    }
    LibraryMenuItem {
        objectName: "newSubfolder"
        text: qsTr("New Subfolder…")
        symbol: "folder.badge.plus"
        onChosen: root.menu.newSubfolder(root.followUp)
    }
    LibraryMenuItem {
        id: inThisFolderHeader
        text: qsTr("In this folder")
        isHeader: true
        enabled: false
        collapsed: root.menu.inThisFolder.length === 0
    }
    Instantiator {
        model: root.menu.inThisFolder
        delegate: LibraryMenuItem {
            required property var modelData
            text: modelData.name
            symbol: "folder"
            onChosen: root.folderPicked(modelData.path)
        }
        onObjectAdded: (index, object) => root.insertAfter(inThisFolderHeader, index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
    LibraryMenuItem {
        id: sameLevelHeader
        text: qsTr("Same level")
        isHeader: true
        enabled: false
        collapsed: root.menu.sameLevel.length === 0
    }
    Instantiator {
        model: root.menu.sameLevel
        delegate: LibraryMenuItem {
            required property var modelData
            text: modelData.name
            symbol: "folder"
            onChosen: root.folderPicked(modelData.path)
        }
        onObjectAdded: (index, object) => root.insertAfter(sameLevelHeader, index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
    LibraryMenuItem {
        objectName: "otherFolder"
        text: qsTr("Other Folder…")
        symbol: "folder.badge.questionmark"
        onChosen: root.menu.otherFolder(root.followUp)
    }
}
