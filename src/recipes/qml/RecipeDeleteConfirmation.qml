import QtQuick
import Zarid.Ui
import Zarid.Recipes

// Asks before an own recipe is deleted. "Delete" has no keyboard shortcut
// and no button has focus at first: Return and Escape never delete; a click,
// or Tab to it and Space, does. Escape cancels.
ZaridAlert {
    id: root

    property string recipeName
    signal confirmed()
    signal cancelled()

    title: qsTr("Delete Recipe")
    message: qsTr("Delete \u201C%1\u201D? This cannot be undone.").arg(recipeName)
    focusesDefaultButton: false
    buttons: [
        { label: qsTr("Delete"), style: "danger", keyboardShortcut: "", action: () => root.confirmed() },
        { label: qsTr("Cancel"), style: "secondary", keyboardShortcut: "escape", action: () => root.cancelled() }
    ]
}
