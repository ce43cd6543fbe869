import QtQuick
import Zarid.Ui

// A 60-point band that lets scrolling content fade into `surface`; lay it
// over the lower edge of the scrolling area. It takes no input.
Rectangle {
    id: root

    property color surface: Theme.background

    implicitHeight: 60
    height: 60
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(root.surface.r, root.surface.g, root.surface.b, 0) }
        GradientStop { position: 0.4; color: Qt.rgba(root.surface.r, root.surface.g, root.surface.b, 0.35) }
        GradientStop { position: 0.75; color: Qt.rgba(root.surface.r, root.surface.g, root.surface.b, 0.8) }
        GradientStop { position: 1.0; color: Qt.rgba(root.surface.r, root.surface.g, root.surface.b, 1) }
    }
}
