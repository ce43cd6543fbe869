import QtQuick
import Zarid.Ui

// Lays a dialog card over the window: a black backdrop at 0.5 (unless
// `dimsBackdrop` is off), the click-catching scrim and the card, centred. It fills its parent (put it over
// the window's content). Shown with `transitionDuration` > 0, backdrop and
// scrim fade in while the card grows from 0.96 and fades in; `close()` plays
// it backwards and then emits `closed()`. With duration 0 it appears and
// goes at once.
Item {
    id: root

    // The card, centred.
    default property alias card: cardHolder.data
    property bool dismissible: false
    // Off for the main window's sheets: the window dims itself behind them.
    property bool dimsBackdrop: true
    property string accessibilityLabel
    property int transitionDuration: 0
    property var transitionEasing: Theme.easeOutCurve
    property real progress: transitionDuration > 0 ? 0 : 1
    signal dismiss()
    signal closed()

    function close() {
        if (transitionDuration > 0) {
            showAnimation.stop()
            hideAnimation.start()
        } else {
            progress = 0
            closed()
        }
    }

    anchors.fill: parent
    z: 1000

    Component.onCompleted: if (transitionDuration > 0) showAnimation.start()

    NumberAnimation {
        id: showAnimation
        target: root; property: "progress"; to: 1
        duration: root.transitionDuration; easing: root.transitionEasing
    }
    NumberAnimation {
        id: hideAnimation
        target: root; property: "progress"; to: 0
        duration: root.transitionDuration; easing: root.transitionEasing
        onFinished: root.closed()
    }

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: Theme.blackAlpha50
        visible: root.dimsBackdrop
        opacity: root.progress
    }

    ModalScrim {
        anchors.fill: parent
        opacity: root.progress
        dismissible: root.dismissible
        accessibilityLabel: root.accessibilityLabel
        onDismiss: root.dismiss()
    }

    Item {
        id: cardHolder
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
        opacity: root.progress
        scale: 0.96 + 0.04 * root.progress
        transformOrigin: Item.Center
    }
}
