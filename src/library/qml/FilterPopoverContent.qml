pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The gallery's filters: flag kinds and pending edits in the first row, the
// star condition (comparison and minimum) in the second. Every click writes
// the library at once; a filter is undone by clicking its control again.
Item {
    id: root

    required property var library // PhotoLibrary

    readonly property int flags: library.filterFlags
    readonly property int minRating: library.filterMinRating
    readonly property string comparison: library.filterRatingComparison

    function toggleBit(bit) { root.library.filterFlags = root.flags ^ bit }

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        x: 10; y: 10
        spacing: 7
        Row {
            spacing: 3
            BarIconButton {
                objectName: "filterPicks"
                iconName: "zicon-yes"
                isActive: (root.flags & 1) !== 0
                Accessible.name: qsTr("Filter by pick")
                ToolTip.text: qsTr("Show picks"); ToolTip.visible: hovered; ToolTip.delay: 500
                onClicked: root.toggleBit(1)
            }
            BarIconButton {
                objectName: "filterUnflagged"
                iconName: "zicon-flag-slash"
                isActive: (root.flags & 2) !== 0
                Accessible.name: qsTr("Filter by unflagged")
                ToolTip.text: qsTr("Show photos with no flag"); ToolTip.visible: hovered; ToolTip.delay: 500
                onClicked: root.toggleBit(2)
            }
            BarIconButton {
                objectName: "filterRejects"
                iconName: "zicon-no"
                isActive: (root.flags & 4) !== 0
                Accessible.name: qsTr("Filter by reject")
                ToolTip.text: qsTr("Show rejects"); ToolTip.visible: hovered; ToolTip.delay: 500
                onClicked: root.toggleBit(4)
            }
            BarIconButton {
                objectName: "filterPending"
                iconName: "zicon-pending-overlay"
                isActive: root.library.filterPendingEdits
                Accessible.name: qsTr("Filter by pending edits")
                ToolTip.text: qsTr("Show photos with pending edits"); ToolTip.visible: hovered; ToolTip.delay: 500
                onClicked: root.library.filterPendingEdits = !root.library.filterPendingEdits
            }
        }
        Row {
            spacing: 7
            AbstractButton {
                id: comparisonButton
                objectName: "filterComparison"
                width: 24; height: 24
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Rating comparison")
                Accessible.description: root.comparison === "equal" ? "Equal"
                                      : root.comparison === "lessOrEqual" ? "Less than or equal" : "Greater than or equal"
                ToolTip.text: qsTr("Cycle ≥ / = / ≤"); ToolTip.visible: hovered; ToolTip.delay: 500
                hoverEnabled: true
                contentItem: Item {
                    ZaridIcon {
                        anchors.centerIn: parent
                        width: 16; height: 16
                        name: root.comparison === "equal" ? "zicon-eq"
                            : root.comparison === "lessOrEqual" ? "zicon-lte" : "zicon-gte"
                        color: root.minRating < 1 ? Theme.gray484848 : Theme.accent
                    }
                }
                background: Item {}
                onClicked: root.library.filterRatingComparison = root.comparison === "greaterOrEqual" ? "equal"
                           : root.comparison === "equal" ? "lessOrEqual" : "greaterOrEqual"
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1.75
                Repeater {
                    model: 5
                    AbstractButton {
                        id: star
                        required property int index
                        readonly property int n: index + 1
                        objectName: "filterStar" + n
                        width: 14; height: 24
                        Accessible.role: Accessible.Button
                        Accessible.name: LibraryTexts.starLabel(n)
                        contentItem: Item {
                            ZaridIcon {
                                anchors.centerIn: parent
                                width: 10; height: 10
                                name: "zicon-star"
                                color: root.minRating >= star.n ? Theme.accent : Theme.gray484848
                            }
                        }
                        background: Item {}
                        onClicked: root.library.filterMinRating = root.minRating === n ? 0 : n
                    }
                }
            }
        }
    }
}
