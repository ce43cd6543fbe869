pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The context menu of a gallery cell, over one opening's facts (titles with
// counts, folders, recipe rows), computed before it opens.
LibraryMenu {
    id: root

    required property GalleryItemMenu menu

    LibraryMenuItem {
        objectName: "copy"
        text: root.menu.copyTitle
        symbol: "doc.on.doc"
        shortcutText: "Ctrl+C"
        onChosen: root.menu.copy()
    }
    LibraryMenuItem {
        objectName: "paste"
        text: qsTr("Paste")
        symbol: "doc.on.clipboard"
        shortcutText: "Ctrl+V"
        collapsed: !root.menu.showPaste
        onChosen: root.menu.paste()
    }
    LibraryMenuItem {
        objectName: "moveHere"
        text: qsTr("Move Items Here")
        symbol: "tray.and.arrow.down"
        shortcutText: "Ctrl+Alt+V"
        collapsed: !root.menu.showPaste
        onChosen: root.menu.moveHere()
    }
    GalleryFolderSubmenu {
        objectName: "duplicateMenu"
        title: root.menu.duplicateTitle
        symbol: "plus.square.on.square"
        menu: root.menu
        followUp: "duplicate"
        onFolderPicked: (path) => root.menu.duplicateTo(path)
    }
    GalleryFolderSubmenu {
        objectName: "moveMenu"
        title: root.menu.moveTitle
        symbol: "tray.and.arrow.up"
        menu: root.menu
        followUp: "move"
        onFolderPicked: (path) => root.menu.moveTo(path)
    }
    LibraryMenu {
        id: recipeMenu
        objectName: "recipeMenu"
        title: root.menu.addTitle
        symbol: "plus.rectangle.on.rectangle"
        LibraryMenuItem {
            id: recipeNotice
            objectName: "recipeNotice"
            text: root.menu.recipeNotice
            symbol: text === qsTr("No recipes yet") ? "tray" : "exclamationmark.triangle"
            available: false
            collapsed: root.menu.recipeNotice.length === 0
        }
        Instantiator {
            model: root.menu.recipeRows
            delegate: LibraryMenuItem {
                required property var modelData
                text: modelData.title
                badge: modelData.matched ? " MATCH " : ""
                symbol: modelData.symbol
                available: modelData.enabled
                helpText: modelData.help
                onChosen: root.menu.addToRecipe(modelData.id)
            }
            onObjectAdded: (index, object) => recipeMenu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => recipeMenu.removeItem(object)
        }
    }
    LibraryMenuItem {
        objectName: "reveal"
        text: qsTr("Show in File Manager")
        symbol: "folder"
        onChosen: root.menu.reveal()
    }
    LibraryMenuItem {
        objectName: "download"
        text: root.menu.downloadTitle
        symbol: "icloud.and.arrow.down"
        collapsed: !root.menu.showDownload
        onChosen: root.menu.download()
    }
    LibraryMenuItem {
        objectName: "rename"
        text: qsTr("Rename")
        symbol: "pencil"
        collapsed: !root.menu.showRename
        onChosen: root.menu.rename()
    }
    LibraryMenuItem {
        objectName: "copyEdits"
        text: qsTr("Copy Edits")
        symbol: "wand.and.stars"
        shortcutText: "Ctrl+Shift+C"
        onChosen: root.menu.copyEdits()
    }
    LibraryMenuItem {
        objectName: "pasteEdits"
        text: root.menu.pasteEditsTitle
        symbol: "wand.and.stars.inverse"
        shortcutText: "Ctrl+Shift+V"
        collapsed: !root.menu.showPasteEdits
        onChosen: root.menu.pasteEdits()
    }
    LibraryMenuItem {
        objectName: "trash"
        text: root.menu.trashTitle
        symbol: "trash"
        destructive: true
        onChosen: root.menu.trash()
    }
}
