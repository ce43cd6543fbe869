import QtQuick
import QtQuick.Layouts

// The buttons of a maintenance dialog, at the right of the last row, 7 apart.
RowLayout {
    Layout.fillWidth: true
    spacing: 7
    Item {
        Layout.fillWidth: true
    }
}
