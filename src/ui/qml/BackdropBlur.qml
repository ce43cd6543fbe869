import QtQuick
import Qt5Compat.GraphicalEffects
import Zarid.Ui

// A blurred copy of the part of `sourceItem` that lies under this item,
// rounded by `cornerRadius`: the translucent material of cards. Needs a GPU
// scene graph (Theme.effectsAvailable); callers load it only then.
Item {
    id: root

    property Item sourceItem: null
    property real cornerRadius: 0
    property real blurRadius: 40

    ShaderEffectSource {
        id: capture
        anchors.fill: parent
        visible: false
        live: true
        sourceItem: root.sourceItem
        sourceRect: root.sourceItem ? root.mapToItem(root.sourceItem, 0, 0, root.width, root.height)
                                    : Qt.rect(0, 0, 0, 0)
    }
    FastBlur {
        id: blurred
        anchors.fill: parent
        visible: false
        source: capture
        radius: root.blurRadius
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.cornerRadius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: blurred
        maskSource: mask
    }
}
