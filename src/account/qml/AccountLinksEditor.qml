import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Account

// The profile form's links: one framed field per link, with its remove
// button, and the add button on the last row.
RowLayout {
    id: root

    required property AccountSettingsModel model

    // A 24 × 24 icon button of the links editor.
    component LinkIconButton: Item {
        id: iconButton
        property string icon
        property string label
        signal activated()
        implicitWidth: 24
        implicitHeight: 24
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: iconButton.activated()
        ZaridIcon { anchors.fill: parent; name: iconButton.icon; color: Theme.gray484848 }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: iconButton.activated()
        }
    }

    Layout.fillWidth: true
    spacing: 10
    AccountFormLabel { text: "Links"; topAligned: true }
    ColumnLayout {
        id: linksColumn
        function focusRow(index) {
            const row = linkRows.itemAt(index)
            if (row) row.focusField()
        }
        Layout.fillWidth: true
        spacing: 7
        Repeater {
            id: linkRows
            model: root.model.linkRowCount
            delegate: AccountInsetFrame {
                id: linkRow
                required property int index
                readonly property bool isBacked: index < root.model.links.length
                readonly property bool isLast: index === root.model.linkRowCount - 1
                function focusField() { linkField.forceActiveFocus() }
                objectName: "linkRow" + index
                Layout.fillWidth: true
                implicitHeight: Math.max(linkField.implicitHeight, 24) + 6
                isFocused: linkField.activeFocus
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20; anchors.rightMargin: 20
                    anchors.topMargin: 3; anchors.bottomMargin: 3
                    spacing: 7
                    AccountPlainField {
                        id: linkField
                        objectName: "linkField" + linkRow.index
                        Layout.fillWidth: true
                        placeholderText: "https://your-site.com"
                        Accessible.name: "Link " + (linkRow.index + 1)
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: root.model.links, root.model.linkText(linkRow.index)
                        onTextEdited: root.model.setLinkText(linkRow.index, text)
                    }
                    LinkIconButton {
                        objectName: "removeLink" + linkRow.index
                        visible: linkRow.isBacked
                        icon: "zicon-less"
                        label: "Remove link " + (linkRow.index + 1)
                        onActivated: root.model.removeLink(linkRow.index)
                    }
                    LinkIconButton {
                        objectName: linkRow.isLast ? "addLink" : ""
                        visible: linkRow.isLast && root.model.canAddLink
                        icon: "zicon-more"
                        label: "Add another link"
                        // The rows are made again for the new count: focus
                        // the new last one once they are.
                        onActivated: Qt.callLater(linksColumn.focusRow, root.model.addLink())
                    }
                }
            }
        }
    }
}
