pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The model menu of a brand row: "All", then the brand's catalogue models.
// It shows `currentIndex` as given (-1: no entry is current) and keeps no
// choice of its own: picking an entry emits `picked(index)` and the display
// returns to what the owner gives.
ComboBox {
    id: root

    // ["All", model names…].
    property var entries: []
    property int givenIndex: 0
    signal picked(int index)

    model: entries
    currentIndex: givenIndex
    implicitWidth: Math.min(120, leftPadding + label.implicitWidth + 7 + chevron.width + rightPadding)
    width: Math.min(120, implicitWidth)
    implicitHeight: 24
    leftPadding: 7
    rightPadding: 7
    font: Theme.interRegular12
    Accessible.name: displayText

    onActivated: (index) => {
        root.picked(index)
        root.currentIndex = Qt.binding(() => root.givenIndex)
    }

    contentItem: Text {
        id: label
        objectName: "label"
        text: root.displayText
        textFormat: Text.PlainText
        font: Theme.interRegular12
        color: Theme.gray888888
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        rightPadding: 7 + chevron.width
    }
    indicator: DropdownChevron {
        id: chevron
        x: root.width - root.rightPadding - width
        y: (root.height - height) / 2
        color: Theme.gray888888
        direction: root.popup.visible ? "up" : "down"
    }
    background: Item {}

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property string modelData
        objectName: "entry" + index
        width: ListView.view ? ListView.view.width : implicitWidth
        height: 26
        highlighted: root.highlightedIndex === index
        contentItem: Text {
            text: entry.modelData
            textFormat: Text.PlainText
            font: Theme.interRegular12
            color: entry.index === root.currentIndex ? Theme.accent : Theme.gray888888
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: entry.highlighted ? Theme.gray2F2F2F : "transparent"
        }
    }

    popup: Popup {
        y: root.height + 2
        width: Math.max(root.width, 140)
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: Theme.gray232323
            radius: 8
            border.width: 1
            border.color: Theme.gray2F2F2F
        }
    }
}
