import QtQuick
import Zarid.Ui

// The slowly moving amber glow behind the sign-in screen: a drifting 3 × 3
// mesh whose colours move round the corners every `statePeriod` seconds,
// under a dark veil of opacity `mute`. With `reduceMotion` it is a still picture.
Rectangle {
    id: root

    property bool reduceMotion: false
    property real mute: 0.4
    property real driftAmplitude: 0.08
    property real driftPeriod: 12
    property real statePeriod: 5
    readonly property double start: Date.now()

    color: Theme.background

    AuthGlowItem {
        id: glow
        anchors.fill: parent
        driftAmplitude: root.driftAmplitude
        driftPeriod: root.driftPeriod
        statePeriod: root.statePeriod
        time: 0
    }
    Timer {
        interval: 33
        repeat: true
        running: !root.reduceMotion && root.visible
        onTriggered: glow.time = (Date.now() - root.start) / 1000
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.gray191919
        opacity: root.mute
    }
}
