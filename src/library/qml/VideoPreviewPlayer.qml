import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Zarid.Ui
import Zarid.Library

// A video in the preview panel, fitted, with a floating bar: play/pause,
// position, scrubber and duration. It starts paused; one player per video,
// released with this view. The position is sampled every 100 ms; a scrub
// seeks once, on release.
Item {
    id: root

    required property url source
    // Sound goes through an audio output unless switched off (no sound server).
    property bool audioEnabled: true
    readonly property alias player: player
    readonly property alias scrub: scrub
    readonly property bool isPlaying: player.playbackState === MediaPlayer.PlayingState

    function togglePlayback() {
        if (player.playbackState === MediaPlayer.PlayingState) player.pause()
        else player.play()
    }

    MediaPlayer {
        id: player
        source: root.source
        videoOutput: output
        onDurationChanged: (ms) => { scrub.duration = ms / 1000 }
    }
    // Created only with sound: without a sound server Qt warns as it is made.
    Component {
        id: audioComponent
        AudioOutput {}
    }
    Component.onCompleted: if (root.audioEnabled) player.audioOutput = audioComponent.createObject(player)
    VideoScrubController {
        id: scrub
        onSeekRequested: (seconds) => player.position = Math.round(seconds * 1000)
    }
    Timer {
        interval: 100
        running: true
        repeat: true
        onTriggered: scrub.tick(player.position / 1000)
    }

    VideoOutput {
        id: output
        objectName: "videoOutput"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    Rectangle {
        id: bar
        objectName: "videoControls"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.max(0, parent.width - 40)
        height: controls.implicitHeight + 14
        radius: height / 2
        color: Theme.gray232323Alpha55
        Row {
            id: controls
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 10
            AbstractButton {
                objectName: "playPauseButton"
                width: 22; height: 22
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: root.isPlaying ? qsTr("Pause") : qsTr("Play")
                contentItem: Item {
                    ZaridIcon {
                        anchors.centerIn: parent
                        width: 12; height: 12
                        name: root.isPlaying ? "pause.fill" : "play.fill"
                        color: "white"
                    }
                }
                background: Item {}
                onClicked: root.togglePlayback()
            }
            Text {
                id: posText
                objectName: "positionText"
                anchors.verticalCenter: parent.verticalCenter
                text: LibraryTexts.formatTime(scrub.currentTime)
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: "white"
            }
            Slider {
                id: slider
                objectName: "scrubber"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(40, controls.width - 22 - posText.width - durText.width - 30)
                from: 0
                to: scrub.sliderMaximum
                value: scrub.currentTime
                onMoved: scrub.currentTime = value
                onPressedChanged: scrub.editingChanged(pressed)
                Accessible.name: qsTr("Position")
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 2
                    radius: 1
                    color: Theme.whiteAlpha30
                    Rectangle { width: slider.visualPosition * parent.width; height: parent.height; radius: 1; color: "white" }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 10; height: 10; radius: 5
                    color: "white"
                }
            }
            Text {
                id: durText
                objectName: "durationText"
                anchors.verticalCenter: parent.verticalCenter
                text: LibraryTexts.formatTime(scrub.duration)
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: "white"
            }
        }
    }
}
