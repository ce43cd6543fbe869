import QtQuick

// The chip menus of one form: at most one of them is open. A menu that
// opens closes the one open before it; `openMenu` is null while none is.
QtObject {
    id: root

    property Item openMenu: null
    readonly property bool hasOpenMenu: openMenu !== null

    function opened(menu) {
        if (root.openMenu !== null && root.openMenu !== menu) root.openMenu.isOpen = false
        root.openMenu = menu
    }
    function closed(menu) {
        if (root.openMenu === menu) root.openMenu = null
    }
}
