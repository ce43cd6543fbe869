import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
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
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.gray2F2F2F
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            // The outline inside the edge: a rounded rectangle inset by half the stroke.
            PathSvg {
                readonly property real l: 1
                readonly property real t: 1
                readonly property real r: root.width - 1
                readonly property real b: root.height - 1
                readonly property real k: 11
                path: "M %1 %2 H %3 A %9 %9 0 0 1 %4 %5 V %6 A %9 %9 0 0 1 %3 %7 H %1 A %9 %9 0 0 1 %8 %6 V %5 A %9 %9 0 0 1 %1 %2 Z"
                      .arg(l + k).arg(t).arg(r - k).arg(r).arg(t + k).arg(b - k).arg(b).arg(l).arg(k)
            }
        }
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
