import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// The library's context menus: a dark panel of LibraryMenuItems.
Menu {
    id: root
    padding: 4
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        implicitWidth: 220
        color: Theme.gray232323
        radius: 6
        border.width: 1
        border.color: Theme.gray2F2F2F
    }
    delegate: LibraryMenuItem {}
}
