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
                // A window shorter than the card scrolls it.
                height: Math.min(cardColumn.implicitHeight + 40, root.height - 40)
                radius: 12
                color: Qt.rgba(0x23 / 255, 0x23 / 255, 0x23 / 255, 0.85)
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Keyboard Shortcuts Reference")

                // The card's filled background takes its clicks.
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

                Flickable {
                    objectName: "shortcutScroll"
                    anchors.fill: parent
                    clip: contentHeight > height
                    contentHeight: cardColumn.implicitHeight + 40
                    boundsBehavior: Flickable.StopAtBounds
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
                            Accessible.name: text
                        }
                        // Two columns of groups; a description too long for its
                        // column wraps rather than widening the card.
                        Row {
                            id: columns
                            objectName: "shortcutColumns"
                            spacing: 20
                            Repeater {
                                model: HelpContent.overlayColumns
                                delegate: Column {
                                    id: column
                                    required property var modelData
                                    width: 250
                                    spacing: 10
                                    Repeater {
                                        model: column.modelData
                                        delegate: Column {
                                            id: group
                                            required property var modelData
                                            width: column.width
                                            spacing: 10
                                            Text {
                                                text: group.modelData.title
                                                textFormat: Text.PlainText
                                                font: Theme.jetBrainsMono10
                                                color: Theme.grayEEEEEE
                                            }
                                            Column {
                                                width: group.width
                                                spacing: 3
                                                Repeater {
                                                    model: group.modelData.rows
                                                    delegate: Row {
                                                        id: shortcutRow
                                                        required property var modelData
                                                        width: group.width
                                                        spacing: 7
                                                        Rectangle {
                                                            id: keyCap
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            width: keyText.implicitWidth + 14
                                                            height: keyText.implicitHeight + 6
                                                            radius: 2
                                                            color: Qt.rgba(1, 1, 1, 0.1)
                                                            Text {
                                                                id: keyText
                                                                anchors.centerIn: parent
                                                                text: shortcutRow.modelData.key
                                                                textFormat: Text.PlainText
                                                                font: Theme.jetBrainsMono10
                                                                color: Theme.gray888888
                                                            }
                                                        }
                                                        Text {
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            width: shortcutRow.width - keyCap.width - shortcutRow.spacing
                                                            text: shortcutRow.modelData.description
                                                            textFormat: Text.PlainText
                                                            wrapMode: Text.Wrap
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
}
