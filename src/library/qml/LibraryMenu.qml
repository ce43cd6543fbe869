import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// The library's context menus: a dark panel of LibraryMenuItems. A
// submenu's `symbol` is drawn on its row in the menu that holds it.
Menu {
    id: root

    property string symbol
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
    delegate: LibraryMenuItem {
        symbol: (subMenu as LibraryMenu)?.symbol ?? ""
    }
}
