import QtQuick
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The toolbar's apply bar, always 201 × 38: the Apply or Stop pill, then two
// status lines (the pending count, or the applying indicator over "3/10").
// A press goes to the model, which reports it to the main window.
Item {
    id: root

    required property ApplyBarViewModel viewModel

    width: 201
    height: 38
    implicitWidth: 201
    implicitHeight: 38

    Rectangle {
        objectName: "barFill"
        anchors.fill: parent
        radius: 14
        color: Theme.gray232323
    }
    Rectangle {
        objectName: "barBorder"
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 14.5
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    Row {
        x: 3
        height: parent.height
        spacing: 10

        T.AbstractButton {
            id: button
            objectName: "applyBarButton"
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.viewModel.buttonEnabled
            focusPolicy: Qt.TabFocus
            padding: 0
            implicitWidth: pill.implicitWidth
            implicitHeight: 32
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.buttonAccessibilityLabel
            onClicked: root.viewModel.press()

            contentItem: Item {
                id: pill
                objectName: "applyBarPill"
                implicitWidth: pillRow.implicitWidth + 40
                implicitHeight: 32
                opacity: root.viewModel.buttonOpacity

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Theme.selectionFill
                }
                Rectangle {
                    x: -0.5; y: -0.5
                    width: parent.width + 1; height: parent.height + 1
                    radius: 12.5
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.selectionBorder
                }
                Row {
                    id: pillRow
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    Item {
                        width: 24; height: 24
                        ZaridIcon {
                            objectName: "applyBarIcon"
                            anchors.centerIn: parent
                            width: 18; height: 18
                            name: root.viewModel.buttonIcon
                            color: Theme.accent
                        }
                    }
                    Text {
                        objectName: "applyBarTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.buttonTitle
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: Theme.accent
                    }
                }
            }
            background: Item {}
        }

        // Two lines of the mono face, 2 points apart.
        Column {
            objectName: "applyBarStatus"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            ApplyingIndicator {
                objectName: "applyingIndicator"
                visible: root.viewModel.isApplying
                viewModel: root.viewModel
            }
            Text {
                objectName: "statusTitle"
                visible: !root.viewModel.isApplying
                text: root.viewModel.statusTitle
                textFormat: Text.PlainText
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                color: Theme.gray888888
            }
            Row {
                spacing: 4
                Text {
                    objectName: "statusDetail"
                    text: root.viewModel.statusDetail
                    textFormat: Text.PlainText
                    font.family: Theme.jetBrainsMono10.family
                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                    color: Theme.gray888888
                }
                Text {
                    objectName: "statusCount"
                    visible: text.length > 0
                    text: root.viewModel.countText
                    textFormat: Text.PlainText
                    font.family: Theme.jetBrainsMono10.family
                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                    color: Theme.gray888888
                }
            }
        }
    }
}
