import QtQuick
import Zarid.Ui

// The sign-in card's "or" between two hairlines.
Row {
    width: parent ? parent.width : 300
    spacing: 12
    Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: Theme.gray2F2F2F; anchors.verticalCenter: parent.verticalCenter }
    Text { id: orText; text: "or"; font: Theme.interRegular10; color: Theme.gray888888 }
    Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: Theme.gray2F2F2F; anchors.verticalCenter: parent.verticalCenter }
}
