import QtQuick
import Zarid.Ui

// A thin vertical rule between toolbar groups.
Item {
    width: 6.5
    height: 16
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    Rectangle { x: 3; width: 0.5; height: 16; color: Theme.gray2F2F2F }
}
