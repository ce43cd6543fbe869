import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui

// The frame of the larger dialogs: a dark card of fixed size with a slim
// title bar (centred title; a button at each end, or a close icon at the
// right) and a body that scrolls or fills the rest. Its host places it and
// animates it. Showing it takes keyboard focus away from the window's controls.
FocusScope {
    id: root

    property string title
    // Title-bar buttons (ZaridButton components); `trailing` is not shown when closeAction is given.
    property Component leading: null
    property Component trailing: null
    // When given, the right end shows the close icon, which calls it.
    property var closeAction: null
    property size size: Qt.size(640, 480)
    property bool embedsScrollView: false
    property real contentHorizontalPadding: 0
    property Component bodyContent: null

    width: size.width
    height: size.height

    // Behind the card: nothing of the window keeps keyboard focus; the window
    // itself holds it, so no text field starts out focused.
    function releaseWindowFocus() {
        const w = root.Window.window
        if (!w) return
        for (let i = 0; i < 16; ++i) {
            const item = w.activeFocusItem
            if (!item || item === w.contentItem) return
            item.focus = false
        }
    }
    Component.onCompleted: Qt.callLater(releaseWindowFocus)

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.background
    }

    RoundedClip {
        anchors.fill: parent
        radius: 14

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Title bar.
            Item {
                id: titleBar
                objectName: "titleBar"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(titleText.implicitHeight, endRow.implicitHeight) + 20

                Text {
                    id: titleText
                    anchors.centerIn: parent
                    text: root.title
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                RowLayout {
                    id: endRow
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    Loader {
                        active: root.leading !== null
                        sourceComponent: root.leading
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item { Layout.fillWidth: true }
                    Loader {
                        active: root.closeAction === null && root.trailing !== null
                        sourceComponent: root.trailing
                        Layout.alignment: Qt.AlignVCenter
                    }
                    ZaridModalCloseIcon {
                        visible: root.closeAction !== null
                        Layout.alignment: Qt.AlignVCenter
                        onClicked: if (root.closeAction) root.closeAction()
                    }
                }
            }

            // Body.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Loader {
                    anchors.fill: parent
                    active: !root.embedsScrollView && root.bodyContent !== null
                    sourceComponent: root.bodyContent
                }

                Flickable {
                    id: scroller
                    anchors.fill: parent
                    visible: root.embedsScrollView
                    clip: true
                    contentWidth: width
                    contentHeight: scrolledBody.height + 20
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: OverlayScrollBar {}

                    Loader {
                        id: scrolledBody
                        x: root.contentHorizontalPadding
                        width: scroller.width - 2 * root.contentHorizontalPadding
                        active: root.embedsScrollView && root.bodyContent !== null
                        sourceComponent: root.bodyContent
                    }
                }
            }
        }
    }

    // Outline, centred on the card's edge.
    Rectangle {
        x: -0.5; y: -0.5
        width: parent.width + 1; height: parent.height + 1
        radius: 14.5
        color: "transparent"
        border.width: 1
        border.color: Theme.border
    }
}
