import QtQuick
import Zarid.Ui

// The centred notice of an inspector section, shown verbatim.
Text {
    property string notice
    width: parent ? parent.width : implicitWidth
    topPadding: 20
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    text: notice
    font: Theme.interRegular12
    color: Theme.gray484848
}
