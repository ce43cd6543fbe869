import QtQuick
import Zarid.Ui

// A section title: small monospace grey capitals (the text itself is kept as given).
Text {
    font: Theme.jetBrainsMono10
    color: Theme.textSecondary
    textFormat: Text.PlainText
    Component.onCompleted: font.capitalization = Font.AllUppercase
}
