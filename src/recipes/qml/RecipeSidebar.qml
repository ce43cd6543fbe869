import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The recipe browser's left column: the three tabs at the top, and at the
// foot the collapsible "Filters" box (sort of the current tab, black and
// white only) above the search field. It keeps only whether the filters box
// is open; every choice goes to the owner through the change signals.
Item {
    id: root

    // 0 Community, 1 Favourites, 2 My Recipes.
    property int selectedTab: 0
    property string searchText
    property bool bwOnly: false
    // The raw name of the current tab's sort.
    property string selectedSort: "mostPopular"
    property bool showFilters: false

    signal tabChosen(int tab)
    signal searchEdited(string text)
    signal bwOnlyEdited(bool on)
    signal sortChosen(string sort)

    readonly property var tabs: [
        { title: "Community", icon: "zicon-community" },
        { title: "Favourites", icon: "zicon-fav" },
        { title: "My Recipes", icon: "zicon-myrecipes" }
    ]
    readonly property var sortOptions: [
        { label: qsTr("Most popular"), value: "mostPopular" },
        { label: qsTr("Newest first"), value: "newest" },
        { label: qsTr("Oldest first"), value: "oldest" },
        { label: qsTr("Recently updated"), value: "recentlyUpdated" },
        { label: qsTr("Name (A\u2013Z)"), value: "nameAZ" }
    ]
    function sortLabel(value) {
        for (let i = 0; i < sortOptions.length; ++i)
            if (sortOptions[i].value === value) return sortOptions[i].label
        return ""
    }

    implicitWidth: 184

    // ---- Tabs ----
    SurfaceContainer {
        id: tabsBox
        objectName: "tabsBox"
        width: root.width
        height: tabColumn.height + 6
        radius: 14
        Column {
            id: tabColumn
            x: 3; y: 3
            width: tabsBox.width - 6
            spacing: 3
            Repeater {
                model: root.tabs.length
                delegate: Item {
                    id: tabRow
                    required property int index
                    readonly property bool selected: root.selectedTab === index
                    objectName: "tab" + index
                    width: tabColumn.width
                    height: 32
                    Accessible.role: Accessible.PageTab
                    Accessible.name: root.tabs[index].title
                    Accessible.selected: selected
                    Accessible.onPressAction: root.tabChosen(index)

                    Rectangle {
                        anchors.fill: parent
                        visible: tabRow.selected
                        radius: 12
                        color: Theme.selectionFill
                        border.width: 1
                        border.color: Theme.selectionBorder
                    }
                    ZaridIcon {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14; height: 14
                        name: root.tabs[tabRow.index].icon
                        color: tabRow.selected ? Theme.accent : Theme.gray484848
                    }
                    Text {
                        x: 31
                        width: tabRow.width - 41
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.tabs[tabRow.index].title
                        textFormat: Text.PlainText
                        font: Theme.interRegular12
                        color: tabRow.selected ? Theme.accent : Theme.gray888888
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.tabChosen(tabRow.index)
                    }
                }
            }
        }
    }

    // ---- Filters and search, at the foot ----
    Column {
        id: bottomGroup
        width: root.width
        anchors.bottom: parent.bottom
        spacing: 10

        SurfaceContainer {
            id: filtersBox
            objectName: "filtersBox"
            width: parent.width
            height: filtersButton.height + (root.showFilters ? filtersPanel.height : 0)
            radius: 12
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

            Item {
                id: filtersButton
                objectName: "filtersButton"
                width: filtersBox.width
                height: 32
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Filters")
                Accessible.description: root.showFilters ? qsTr("expanded") : qsTr("collapsed")
                Accessible.onPressAction: root.showFilters = !root.showFilters
                ZaridIcon {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "zicon-filter"
                    color: Theme.gray484848
                }
                Text {
                    x: 31
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Filters")
                    font: Theme.interRegular12
                    color: Theme.gray888888
                }
                DropdownChevron {
                    x: parent.width - 10 - width
                    anchors.verticalCenter: parent.verticalCenter
                    direction: root.showFilters ? "up" : "down"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.showFilters = !root.showFilters
                }
            }
            Column {
                id: filtersPanel
                objectName: "filtersPanel"
                x: 10
                y: 32 + 20
                width: filtersBox.width - 20
                height: implicitHeight + 40
                visible: root.showFilters
                spacing: 30

                Column {
                    width: parent.width
                    spacing: 7
                    SectionTitle { text: qsTr("Sort by") }
                    FilterDropdown {
                        objectName: "sortDropdown"
                        width: parent.width
                        placeholder: root.sortLabel(root.selectedSort)
                        selection: root.selectedSort
                        options: root.sortOptions
                        accessibilityLabel: qsTr("Sort by")
                        popoverWidth: 164
                        onSelect: (value) => root.sortChosen(value)
                    }
                }
                Column {
                    width: parent.width
                    spacing: 7
                    SectionTitle { text: qsTr("Black and White Only") }
                    ZaridToggle {
                        objectName: "bwToggle"
                        isOn: root.bwOnly
                        Accessible.name: qsTr("Black and white only")
                        onClicked: {
                            root.bwOnlyEdited(isOn)
                            isOn = Qt.binding(() => root.bwOnly)
                        }
                    }
                }
            }
        }

        Item {
            id: searchBox
            objectName: "searchBox"
            width: parent.width
            height: 32
            ZaridIcon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                name: "zicon-search"
                color: Theme.gray484848
            }
            TextField {
                id: field
                objectName: "searchField"
                x: 31
                width: searchBox.width - 31 - (clearButton.visible ? 26 : 10)
                height: parent.height
                leftPadding: 0; rightPadding: 0; topPadding: 0; bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: null
                placeholderText: qsTr("Search")
                placeholderTextColor: Theme.gray484848
                font: Theme.interRegular12
                color: Theme.gray888888
                selectByMouse: true
                text: root.searchText
                onTextEdited: root.searchEdited(text)
            }
            Item {
                id: clearButton
                objectName: "clearSearch"
                visible: root.searchText.length > 0
                x: searchBox.width - 10 - 14
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Clear search")
                Accessible.onPressAction: root.searchEdited("")
                ZaridIcon {
                    anchors.fill: parent
                    name: "xmark.circle.fill"
                    color: Theme.gray888888
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: root.searchEdited("")
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.gray2F2F2F
            }
        }
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.875
        color: Theme.whiteAlpha50
    }
}
