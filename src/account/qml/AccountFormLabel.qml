import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui

// The label column of a form row.
SectionHeader {
    property bool topAligned: false
    Layout.preferredWidth: 95
    Layout.alignment: topAligned ? Qt.AlignTop | Qt.AlignLeft : Qt.AlignVCenter | Qt.AlignLeft
    topPadding: topAligned ? 7 : 0
}
