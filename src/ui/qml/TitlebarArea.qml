import QtQuick
import Zarid.Ui

// Put behind the application's top bar: dragging empty bar space moves the
// window, and a double click within the top 40 points of the window runs the
// desktop's title-bar double-click action. Controls on the bar keep their clicks.
MouseArea {
    id: root

    property real dragThreshold: 3
    property point pressPosition

    acceptedButtons: Qt.LeftButton
    onPressed: (mouse) => { pressPosition = Qt.point(mouse.x, mouse.y) }
    onPositionChanged: (mouse) => {
        if (!pressed) return
        if (Math.abs(mouse.x - pressPosition.x) + Math.abs(mouse.y - pressPosition.y) < dragThreshold) return
        UiKit.startWindowMove(root.Window.window)
    }
    onDoubleClicked: (mouse) => {
        const inWindow = root.mapToItem(null, mouse.x, mouse.y)
        if (inWindow.y >= 0 && inWindow.y <= 40) UiKit.titlebarDoubleClick(root.Window.window)
    }
}
