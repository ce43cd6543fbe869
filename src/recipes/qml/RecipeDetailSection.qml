import QtQuick
import Zarid.Ui
import Zarid.Recipes

// One titled section of the detail's settings column: the title in capitals,
// then a row per setting. `modelData` is one of the panel model's sections.
Column {
    required property var modelData
    spacing: 10
    Text {
        text: modelData.title
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        color: Theme.whiteAlpha50
    }
    Repeater {
        model: modelData.rows
        delegate: RecipeSettingRow {
            required property var modelData
            icon: modelData.icon
            label: modelData.label
            value: modelData.value
            isSystemImage: modelData.isSystemImage
            isMuted: modelData.isMuted
        }
    }
}
