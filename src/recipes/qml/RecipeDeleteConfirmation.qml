import QtQuick
import Zarid.Ui
import Zarid.Recipes

// Asks before an own recipe is deleted. "Delete" holds the focus and takes
// Return; "Cancel" takes Escape.
ZaridAlert {
    id: root

    property string recipeName
    signal confirmed()
    signal cancelled()

    title: qsTr("Delete Recipe")
    message: qsTr("Delete \u201C%1\u201D? This cannot be undone.").arg(recipeName)
    buttons: [
        { label: qsTr("Delete"), style: "danger", keyboardShortcut: "return", action: () => root.confirmed() },
        { label: qsTr("Cancel"), style: "secondary", keyboardShortcut: "escape", action: () => root.cancelled() }
    ]
}
