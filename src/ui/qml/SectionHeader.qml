import QtQuick
import Zarid.Ui

// A section title: small monospace grey capitals (the text itself is kept as given).
Text {
    font.family: Theme.jetBrainsMono10.family
    font.pixelSize: Theme.jetBrainsMono10.pixelSize
    font.capitalization: Font.AllUppercase
    color: Theme.textSecondary
    textFormat: Text.PlainText
}
