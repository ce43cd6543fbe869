import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui

// A card of the account screens: the content column padded 20 inside a surface.
SurfaceContainer {
    default property alias cardContent: cardColumn.data
    property alias spacing: cardColumn.spacing
    radius: 14
    Layout.fillWidth: true
    implicitHeight: cardColumn.implicitHeight + 40
    ColumnLayout {
        id: cardColumn
        x: 20; y: 20
        width: parent.width - 40
        spacing: 10
    }
}
