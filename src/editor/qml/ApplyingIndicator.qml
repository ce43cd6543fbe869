import QtQuick
import Zarid.Ui
import Zarid.Editor

// "APPLYING" and three dots that pulse one after the other (1.4 s period,
// 0.2 s apart), redrawn on every frame while shown; with `reduceMotion` the
// still text "APPLYING...". `time` is seconds since 2001-01-01 UTC; the
// model gives each dot's opacity.
Item {
    id: root

    required property ApplyBarViewModel viewModel
    readonly property bool reduceMotion: viewModel.reduceMotion
    property real time: 0
    property bool animating: !reduceMotion && visible

    implicitWidth: reduceMotion ? still.implicitWidth : moving.implicitWidth
    implicitHeight: reduceMotion ? still.implicitHeight : moving.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Applying")

    FrameAnimation {
        running: root.animating
        onTriggered: root.time = Date.now() / 1000 - 978307200
    }

    Text {
        id: still
        objectName: "applyingStill"
        visible: root.reduceMotion
        text: "APPLYING..."
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        color: Theme.gray888888
        Accessible.ignored: true
    }

    Row {
        id: moving
        objectName: "applyingMoving"
        visible: !root.reduceMotion
        spacing: 0
        Text {
            text: "APPLYING"
            textFormat: Text.PlainText
            font.family: Theme.jetBrainsMono10.family
            font.pixelSize: Theme.jetBrainsMono10.pixelSize
            color: Theme.gray888888
            Accessible.ignored: true
        }
        Repeater {
            model: 3
            Text {
                required property int index
                objectName: "applyingDot" + index
                text: "."
                textFormat: Text.PlainText
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                color: Theme.gray888888
                opacity: root.viewModel.dotOpacity(root.time, index)
                Accessible.ignored: true
            }
        }
    }
}
