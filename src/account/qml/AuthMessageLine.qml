import QtQuick
import Zarid.Ui

// A message of the sign-in card (error or success), hidden while empty.
Text {
    width: parent ? parent.width : 300
    visible: text.length > 0
    font: Theme.interRegular10
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
}
