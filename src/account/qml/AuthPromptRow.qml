import QtQuick
import Zarid.Ui
import Zarid.Account

// A line of the sign-in card: a prompt and a link after it.
Row {
    id: prompt
    property string prompt
    property string link
    signal activated()
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    spacing: 4
    Text { text: prompt.prompt; font: Theme.interRegular12; color: Theme.gray888888; textFormat: Text.PlainText }
    AuthLinkLabel { objectName: prompt.objectName + "Link"; text: prompt.link; onActivated: prompt.activated() }
}
