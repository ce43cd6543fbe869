import QtQuick
import QtQuick.Controls
import Zarid.Ui

// The window's menu bar, present in every state of the window (loading,
// sign-in and signed in): File (Open Folder…, the two rotations, Quit) and
// Help (zarid Help, Check for Updates…, About). The commands are always
// enabled except Check for Updates…, which follows `canCheckForUpdates`;
// their shortcuts act wherever the window has the focus. The owner performs
// each command.
MenuBar {
    id: root

    property bool canCheckForUpdates: false

    signal openFolder()
    signal rotateClockwise()
    signal rotateCounterClockwise()
    signal quit()
    signal openHelp()
    signal checkForUpdates()
    signal about()

    palette.window: Theme.gray232323
    palette.windowText: Theme.grayEEEEEE
    palette.button: Theme.gray191919
    palette.buttonText: Theme.grayEEEEEE
    palette.base: Theme.gray232323
    palette.text: Theme.grayEEEEEE
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.black
    palette.light: Theme.gray2F2F2F
    palette.mid: Theme.gray484848
    palette.dark: Theme.gray606060
    palette.midlight: Theme.gray353535

    // A menu item with its shortcut at the right.
    component ShortcutMenuItem: MenuItem {
        id: menuItem
        contentItem: Item {
            implicitWidth: label.implicitWidth + (keys.text.length > 0 ? keys.implicitWidth + 32 : 0)
            implicitHeight: label.implicitHeight
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.text
                font: menuItem.font
                color: menuItem.highlighted ? menuItem.palette.highlightedText : menuItem.palette.windowText
                opacity: menuItem.enabled ? 1 : 0.4
            }
            Text {
                id: keys
                objectName: "shortcutText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.action && menuItem.action.shortcut ? String(menuItem.action.shortcut) : ""
                font: menuItem.font
                color: menuItem.highlighted ? menuItem.palette.highlightedText : Theme.gray888888
                opacity: menuItem.enabled ? 1 : 0.4
            }
        }
    }

    Menu {
        objectName: "fileMenu"
        title: qsTr("File")
        delegate: ShortcutMenuItem {}
        Action {
            objectName: "openFolderAction"
            text: qsTr("Open Folder…")
            shortcut: "Ctrl+O"
            onTriggered: root.openFolder()
        }
        Action {
            objectName: "rotateCWAction"
            text: qsTr("Rotate 90° CW")
            shortcut: "Ctrl+R"
            onTriggered: root.rotateClockwise()
        }
        Action {
            objectName: "rotateCCWAction"
            text: qsTr("Rotate 90° CCW")
            shortcut: "Ctrl+Shift+R"
            onTriggered: root.rotateCounterClockwise()
        }
        MenuSeparator {}
        Action {
            objectName: "quitAction"
            text: qsTr("Quit")
            shortcut: "Ctrl+Q"
            onTriggered: root.quit()
        }
    }
    Menu {
        objectName: "helpMenu"
        title: qsTr("Help")
        delegate: ShortcutMenuItem {}
        Action {
            objectName: "helpAction"
            text: qsTr("zarid Help")
            shortcut: "Ctrl+/"
            onTriggered: root.openHelp()
        }
        Action {
            objectName: "checkForUpdatesAction"
            text: qsTr("Check for Updates…")
            enabled: root.canCheckForUpdates
            onTriggered: root.checkForUpdates()
        }
        Action {
            objectName: "aboutAction"
            text: qsTr("About")
            onTriggered: root.about()
        }
    }
}
