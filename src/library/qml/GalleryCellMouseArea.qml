import QtQuick
import Zarid.Library

// A gallery cell's clicks: a click selects (the keys held are taken from
// the click), a double click opens, a secondary click asks for the menu.
// Cells are neither drag sources nor drop targets.
MouseArea {
    id: root

    required property GalleryItemActions actions
    required property string path
    required property int actualIndex

    signal menuRequested(point scenePosition)

    // Two distinct flag bits, so + is |; written so because Qt 6.4's QML
    // compiler has no | and would leave this binding, made for every cell,
    // to the JavaScript engine.
    acceptedButtons: Qt.LeftButton + Qt.RightButton
    hoverEnabled: true
    onClicked: (mouse) => {
        if (mouse.button === Qt.LeftButton) root.actions.click(root.path, root.actualIndex, mouse.modifiers)
    }
    onDoubleClicked: (mouse) => {
        if (mouse.button === Qt.LeftButton) root.actions.doubleClick(root.path, root.actualIndex)
    }
    onPressed: (mouse) => {
        if (mouse.button !== Qt.RightButton) return
        root.menuRequested(root.mapToItem(null, mouse.x, mouse.y))
        root.actions.openMenu(root.path, root.actualIndex)
    }
}
