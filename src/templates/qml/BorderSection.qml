pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import Zarid.Ui
import Zarid.Templates

// The inspector's Border panel: three style tiles, the width slider and the
// frame colours (eight swatches and a custom colour), over the frame of a
// TemplateState. With style "none" the width and colour blocks are dimmed to
// 30 % and take no clicks.
Column {
    id: root

    required property TemplateState templateState
    readonly property bool isNone: templateState.borderIsNone
    readonly property var tiles: [
        { label: "None", style: "none", name: "No frame" },
        { label: "Solid", style: "solidEven", name: "Solid frame" },
        { label: "Polaroid", style: "polaroid", name: "Polaroid frame" }
    ]

    spacing: 10
    width: 280
    readonly property real rowWidth: width - 40

    // 1. Style tiles.
    Row {
        x: 20
        spacing: 7
        Repeater {
            model: root.tiles
            delegate: Item {
                id: tile
                required property var modelData
                readonly property bool isSelected: root.templateState.borderStyle === modelData.style
                objectName: "tile-" + modelData.style
                width: (root.rowWidth - 14) / 3
                height: width + 3 + caption.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.selected: isSelected
                Accessible.onPressAction: root.templateState.setBorderStyle(tile.modelData.style)

                Item {
                    id: miniature
                    objectName: "miniature"
                    width: tile.width
                    height: tile.width
                    RoundedClip {
                        anchors.fill: parent
                        radius: 2
                        BorderFrameView {
                            width: miniature.width
                            height: miniature.height
                            borderStyle: tile.modelData.style
                            borderColor: root.templateState.borderColor
                            widthPercent: root.templateState.borderWidthPercent
                            Rectangle { anchors.fill: parent; color: Theme.gray191919 }
                        }
                    }
                    Rectangle {
                        objectName: "selectionRing"
                        visible: tile.isSelected
                        x: -2; y: -2
                        width: parent.width + 4; height: parent.height + 4
                        radius: 4
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accent
                    }
                }
                Text {
                    id: caption
                    y: miniature.height + 3
                    width: tile.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tile.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.jetBrainsMono10
                    color: tile.isSelected ? Theme.accent : Theme.gray888888
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.templateState.setBorderStyle(tile.modelData.style)
                }
            }
        }
    }

    Rectangle { x: 20; width: root.rowWidth; height: 0.5; color: Theme.gray2F2F2F }

    // 3. Width.
    Column {
        id: widthBlock
        objectName: "widthBlock"
        x: 20
        width: root.rowWidth
        spacing: 3
        enabled: !root.isNone
        opacity: root.isNone ? 0.3 : 1
        Item {
            width: parent.width
            height: Math.max(widthLabel.implicitHeight, widthValue.implicitHeight)
            Text {
                id: widthLabel
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Width")
                font: Theme.interRegular12
                color: Theme.gray888888
            }
            Text {
                id: widthValue
                objectName: "widthValue"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.templateState.borderWidthText
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono12
                color: Theme.gray888888
            }
        }
        SingleTrackSlider {
            objectName: "widthSlider"
            width: parent.width
            from: 1
            to: 15
            step: 0.5
            showsFill: false
            resetValue: 5
            accessibilityLabel: qsTr("Slider")
            value: root.templateState.borderWidthPercent
            onValueChanged: if (value !== root.templateState.borderWidthPercent) root.templateState.setBorderWidth(value)
        }
    }

    Rectangle { x: 20; width: root.rowWidth; height: 0.5; color: Theme.gray2F2F2F }

    // 5. Colour.
    Column {
        id: colorBlock
        objectName: "colorBlock"
        x: 20
        width: root.rowWidth
        spacing: 3
        enabled: !root.isNone
        opacity: root.isNone ? 0.3 : 1
        Text {
            text: qsTr("Color")
            font: Theme.interRegular12
            color: Theme.gray888888
        }
        Item {
            width: parent.width
            height: 24
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Repeater {
                    model: root.templateState.borderSwatches
                    delegate: Item {
                        id: swatch
                        required property var modelData
                        readonly property bool isSelected: root.templateState.borderHex === modelData.hex
                        objectName: "swatch-" + modelData.hex
                        width: 22
                        height: 22
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Accessible.selected: isSelected
                        Accessible.onPressAction: root.templateState.setBorderHex(swatch.modelData.hex)
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "#" + swatch.modelData.hex
                            border.width: 1
                            border.color: Qt.rgba(0x2F / 255, 0x2F / 255, 0x2F / 255, 0.25)
                        }
                        Rectangle {
                            objectName: "swatchRing"
                            x: -1; y: -1
                            width: 24; height: 24
                            radius: 12
                            color: "transparent"
                            border.width: 2
                            border.color: Theme.accent
                            opacity: swatch.isSelected ? 1 : 0
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.templateState.setBorderHex(swatch.modelData.hex)
                        }
                    }
                }
            }
            // The custom colour: a rainbow ring, filled with the colour when
            // it is none of the swatches; a click opens the colour dialog.
            Item {
                id: custom
                objectName: "customColor"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Custom color")
                Accessible.onPressAction: colorDialog.open()
                Rectangle {
                    objectName: "customFill"
                    anchors.fill: parent
                    radius: 12
                    color: root.templateState.borderIsCustomColor ? root.templateState.borderColor : "transparent"
                }
                Canvas {
                    objectName: "rainbowRing"
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const g = ctx.createConicalGradient(width / 2, height / 2, 0)
                        const stops = ["#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#007AFF", "#AF52DE", "#FF3B30"]
                        for (let i = 0; i < stops.length; ++i) g.addColorStop(i / (stops.length - 1), stops[i])
                        ctx.lineWidth = 3
                        ctx.strokeStyle = g
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, 2 * Math.PI)
                        ctx.stroke()
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: colorDialog.open()
                }
            }
        }
    }

    Text {
        x: 20
        width: root.rowWidth
        wrapMode: Text.WordWrap
        text: qsTr("Choose a frame style, fine-tune its width, and pick a color.")
        font: Theme.jetBrainsMono10
        color: Theme.gray888888
        opacity: 0.7
    }

    ColorDialog {
        id: colorDialog
        objectName: "colorDialog"
        selectedColor: root.templateState.borderColor
        onAccepted: root.templateState.setCustomBorderColor(selectedColor)
    }
}
