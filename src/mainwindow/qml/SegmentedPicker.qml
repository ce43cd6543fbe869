import QtQuick
import Zarid.Ui

// The mode picker: Library, Editor and Recipes side by side in a rounded
// surface; the selected tab is orange over a pill that slides from tab to
// tab. A press writes the tab's mode, also when it is already selected.
SurfaceContainer {
    id: root

    // "library", "editor" or "recipes".
    property string selection
    signal selected(string mode)

    readonly property var tabs: [
        { mode: "library", icon: "zicon-folder", title: "Library" },
        { mode: "editor", icon: "zicon-editor", title: "Editor" },
        { mode: "recipes", icon: "zicon-recipes", title: "Recipes" }
    ]

    radius: 14
    implicitWidth: row.implicitWidth + 6
    implicitHeight: 40

    Rectangle {
        id: pill
        readonly property Item target: {
            for (let i = 0; i < repeater.count; ++i) {
                const tab = repeater.itemAt(i)
                if (tab && tab.mode === root.selection) return tab
            }
            return null
        }
        visible: target !== null
        x: target ? row.x + target.x : 0
        y: row.y
        width: target ? target.width : 0
        height: 32
        radius: 12
        color: Theme.tabSelectedFill
        border.color: Theme.tabSelectedBorder
        border.width: 1
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }

    Row {
        id: row
        x: 3
        y: 4
        spacing: 0
        Repeater {
            id: repeater
            model: root.tabs
            delegate: Item {
                id: tab
                required property var modelData
                readonly property string mode: modelData.mode
                readonly property bool isSelected: root.selection === mode
                objectName: "tab-" + mode
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selectable: true
                Accessible.selected: isSelected
                Accessible.onPressAction: root.selected(tab.mode)
                width: content.implicitWidth + 40
                height: 32

                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 7
                    ZaridIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        name: tab.modelData.icon
                        color: tab.isSelected ? Theme.accent : Theme.gray888888
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.title
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: tab.isSelected ? Theme.accent : Theme.gray888888
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.selected(tab.mode)
                }
            }
        }
    }
}
