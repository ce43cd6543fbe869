import QtQuick
import Qt5Compat.GraphicalEffects
import Zarid.Ui

// Clips its children to a rounded rectangle of `radius`. The rounded mask
// needs a GPU scene graph; the software renderer clips to the plain rectangle.
Item {
    id: root

    property real radius: 0
    default property alias content: inner.data

    clip: !inner.layer.enabled

    Item {
        id: inner
        anchors.fill: parent
        layer.enabled: Theme.effectsAvailable && root.radius > 0
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: inner.width
                height: inner.height
                radius: root.radius
            }
        }
    }
}
