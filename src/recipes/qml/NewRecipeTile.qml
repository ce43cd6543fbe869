import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Recipes

// The grid's last cell on My Recipes: a dashed rounded outline around the
// plus and "New Recipe". Offline it is faded, disabled and says why.
Item {
    id: root

    property bool isReachable: true
    signal clicked()

    opacity: isReachable ? 1.0 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("New Recipe")
    Accessible.onPressAction: if (root.isReachable) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.whiteAlpha06
    }
    DashedOutline {
        radius: 12
    }
    Column {
        anchors.centerIn: parent
        spacing: 7
        ZaridIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24; height: 24
            name: "zicon-add"
            color: Theme.gray888888
        }
        Text {
            text: qsTr("New Recipe")
            font: Theme.interRegular12
            color: Theme.gray888888
        }
    }
    MouseArea {
        id: area
        objectName: "newRecipeArea"
        anchors.fill: parent
        hoverEnabled: true
        enabled: true
        cursorShape: root.isReachable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (root.isReachable) root.clicked()
    }
    ToolTip {
        visible: !root.isReachable && area.containsMouse
        delay: 500
        text: qsTr("You're offline \u2014 new recipes can't be saved right now.")
    }
}
