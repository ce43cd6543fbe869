pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zarid.Ui

// A pop-up menu picker with a hidden label: the button shows the current
// entry and a chevron; a click opens the list, grouped under section headings,
// with a check mark at the current entry. Choosing an entry emits `picked`;
// the owner writes the value (the picker keeps no selection of its own). An
// entry is {section, label, key}; a current key that no entry has checks none.
T.AbstractButton {
    id: root

    property var entries: []
    property string currentKey
    property color tint: Theme.gray888888
    // The list is at least this wide (and never narrower than the button).
    property real menuWidth: 180
    readonly property alias menuOpen: popup.visible
    signal picked(string key)

    readonly property int currentIndex: {
        for (let i = 0; i < entries.length; ++i)
            if (entries[i].key === currentKey) return i
        return -1
    }
    readonly property string currentLabel: currentIndex >= 0 ? entries[currentIndex].label : ""

    implicitWidth: 120
    implicitHeight: 22
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.ComboBox
    Accessible.name: currentLabel

    onClicked: popup.visible ? popup.close() : popup.open()

    background: Rectangle {
        radius: 5
        color: root.hovered || popup.visible ? Theme.whiteAlpha06 : "transparent"
        border.width: 0.5
        border.color: Theme.gray2F2F2F
    }
    contentItem: Item {
        Text {
            objectName: "currentLabel"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: root.currentLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.interRegular12
            color: root.tint
        }
        ZaridIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 5
            name: "zicon-dropdown"
            color: root.tint
        }
    }

    Popup {
        id: popup
        objectName: "menu"
        y: root.height + 2
        width: Math.max(root.width, root.menuWidth)
        padding: 4
        margins: 4
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            color: Theme.gray232323
            radius: 6
            border.width: 0.5
            border.color: Theme.gray353535
        }

        contentItem: Column {
            id: list
            Repeater {
                model: root.entries
                delegate: Column {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property bool startsSection: modelData.section !== ""
                        && (index === 0 || root.entries[index - 1].section !== modelData.section)
                    width: list.width

                    Item {
                        visible: entry.startsSection && entry.index > 0
                        width: parent.width
                        height: 9
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6
                            width: parent.width - 12
                            height: 0.5
                            color: Theme.gray353535
                        }
                    }
                    Text {
                        visible: entry.startsSection
                        x: 24
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        text: entry.modelData.section
                        textFormat: Text.PlainText
                        font: Theme.interRegular10
                        color: Theme.gray888888
                    }
                    T.AbstractButton {
                        id: choice
                        objectName: "entry_" + entry.modelData.key
                        width: parent.width
                        height: 22
                        hoverEnabled: true
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: entry.modelData.label
                        Accessible.checked: entry.index === root.currentIndex
                        background: Rectangle {
                            radius: 4
                            color: choice.hovered ? Theme.whiteAlpha10 : "transparent"
                        }
                        contentItem: Item {
                            ZaridIcon {
                                objectName: "check"
                                visible: entry.index === root.currentIndex
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                width: 12
                                height: 12
                                name: "checkmark"
                                color: Theme.grayEEEEEE
                            }
                            Text {
                                x: 24
                                width: parent.width - 30
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Theme.interRegular12
                                color: Theme.grayEEEEEE
                            }
                        }
                        onClicked: {
                            popup.close()
                            root.picked(entry.modelData.key)
                        }
                    }
                }
            }
        }
    }
}
