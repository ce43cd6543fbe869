import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The share choices at the share button: copy the link, open it in the
// browser, or write an e-mail with it.
CompatPopover {
    id: root

    signal copyLink()
    signal openInBrowser()
    signal email()

    arrowEdge: "bottom"

    PopoverSurface {
        fixedWidth: 180
        padding: 7
        Column {
            width: 166
            Repeater {
                model: [
                    { label: qsTr("Copy Link"), icon: "link", name: "copyLink" },
                    { label: qsTr("Open in Browser"), icon: "globe", name: "openInBrowser" },
                    { label: qsTr("Email"), icon: "envelope", name: "email" }
                ]
                delegate: Item {
                    id: choice
                    required property var modelData
                    objectName: "share_" + modelData.name
                    width: 166
                    height: 30
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.label
                    Accessible.onPressAction: choice.choose()
                    function choose() {
                        root.close()
                        if (modelData.name === "copyLink") root.copyLink()
                        else if (modelData.name === "openInBrowser") root.openInBrowser()
                        else root.email()
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: area.containsMouse ? Theme.gray2F2F2F : "transparent"
                    }
                    ZaridIcon {
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14; height: 14
                        name: choice.modelData.icon
                        color: Theme.gray888888
                    }
                    Text {
                        x: 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: choice.modelData.label
                        font: Theme.interRegular12
                        color: Theme.white
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: choice.choose()
                    }
                }
            }
        }
    }
}
