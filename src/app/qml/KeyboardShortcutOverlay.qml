import QtQuick
import Zarid.Ui
import Zarid.Shell

// The reference card of the keyboard shortcuts over the window on a dimmed
// backdrop, while `isPresented`. A click on the backdrop calls `onDismiss`
// (the owner clears `isPresented`); a click on the card does nothing. With
// `isPresented` false nothing is left to catch clicks.
Item {
    id: root

    property bool isPresented: false
    signal dismiss()

    anchors.fill: parent
    visible: opacity > 0
    opacity: isPresented ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

    Loader {
        anchors.fill: parent
        active: root.visible
        sourceComponent: ModalOverlay {
            dismissible: true
            accessibilityLabel: "Close keyboard shortcuts"
            onDismiss: root.dismiss()

            Rectangle {
                objectName: "shortcutCard"
                width: Math.min(560, cardColumn.implicitWidth + 40)
                height: cardColumn.implicitHeight + 40
                radius: 12
                color: Qt.rgba(0x23 / 255, 0x23 / 255, 0x23 / 255, 0.85)
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Keyboard Shortcuts Reference")

                // The card's filled background takes its clicks.
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

                Column {
                    id: cardColumn
                    x: 20
                    y: 20
                    width: Math.min(520, columns.implicitWidth)
                    spacing: 20

                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Keyboard Shortcuts")
                        font: Theme.interRegular22
                        color: Theme.gray888888
                        Accessible.role: Accessible.Heading
                    }
                    Row {
                        id: columns
                        spacing: 20
                        Repeater {
                            model: HelpContent.overlayColumns
                            delegate: Column {
                                required property var modelData
                                spacing: 10
                                Repeater {
                                    model: parent.modelData
                                    delegate: Column {
                                        required property var modelData
                                        spacing: 10
                                        Text {
                                            text: parent.modelData.title
                                            textFormat: Text.PlainText
                                            font: Theme.jetBrainsMono10
                                            color: Theme.grayEEEEEE
                                        }
                                        Column {
                                            spacing: 3
                                            Repeater {
                                                model: parent.parent.modelData.rows
                                                delegate: Row {
                                                    required property var modelData
                                                    spacing: 7
                                                    Rectangle {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        width: keyText.implicitWidth + 14
                                                        height: keyText.implicitHeight + 6
                                                        radius: 2
                                                        color: Qt.rgba(1, 1, 1, 0.1)
                                                        Text {
                                                            id: keyText
                                                            anchors.centerIn: parent
                                                            text: parent.parent.modelData.key
                                                            textFormat: Text.PlainText
                                                            font: Theme.jetBrainsMono10
                                                            color: Theme.gray888888
                                                        }
                                                    }
                                                    Text {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        text: parent.modelData.description
                                                        textFormat: Text.PlainText
                                                        font: Theme.jetBrainsMono10
                                                        color: Theme.gray888888
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Press ? or Esc to close")
                        font: Theme.jetBrainsMono10
                        color: Theme.gray888888
                    }
                }
            }
        }
    }
}
