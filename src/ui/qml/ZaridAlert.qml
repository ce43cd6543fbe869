import QtQuick
import Zarid.Ui

// The application's alert over the window: title, message and a row of
// buttons, the first of `buttons` at the right. Each button is
// { label, style: "primary" | "secondary" | "danger", keyboardShortcut, action }.
// Focus starts on the first primary or danger button; Tab and Shift+Tab cycle
// through the buttons; Return and Escape act through the buttons' shortcuts.
// The caller removes the alert; a click outside the card does nothing.
ModalOverlay {
    id: root

    property string title
    property string message
    property var buttons: []
    // Index of the button holding keyboard focus, -1 while none has it.
    property int focusedIndex: -1
    // The window content behind the alert, blurred under the card where the
    // scene graph can draw effects (the translucent material).
    property Item blurSource: null

    readonly property var styles: {
        const list = []
        for (let i = 0; i < buttons.length; ++i) list.push(buttons[i].style || "secondary")
        return list
    }

    function focusButton(index) {
        focusedIndex = index
        const button = buttonRepeater.itemAt(index)
        if (button) button.forceActiveFocus(Qt.TabFocusReason)
    }

    function focusDefault() {
        if (buttons.length > 0) focusButton(UiKit.alertDefaultFocus(styles))
        else card.forceActiveFocus()
    }

    dismissible: false
    accessibilityLabel: ""

    Component.onCompleted: focusDefault()
    onVisibleChanged: if (visible) focusDefault()

    FocusScope {
        id: card
        width: 320
        height: column.implicitHeight + 40
        focus: true

        Keys.onTabPressed: (event) => {
            event.accepted = true
            if (event.isAutoRepeat) return
            const backwards = (event.modifiers & Qt.ShiftModifier) !== 0
            const next = UiKit.alertNextFocus(root.styles, root.focusedIndex, backwards)
            if (next >= 0) root.focusButton(next)
        }
        Keys.onBacktabPressed: (event) => {
            event.accepted = true
            if (event.isAutoRepeat) return
            const next = UiKit.alertNextFocus(root.styles, root.focusedIndex, true)
            if (next >= 0) root.focusButton(next)
        }

        // Translucent card: the blur of what lies behind where the scene
        // graph can draw it, under the dark fill.
        CardMaterial { blurSource: root.blurSource }

        Column {
            id: column
            x: 20; y: 20
            width: 280
            spacing: 20

            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.interRegular15
                color: "#ffffff"
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: root.message
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                visible: root.buttons.length > 0
                width: parent.width
                layoutDirection: Qt.RightToLeft
                spacing: 7
                Repeater {
                    id: buttonRepeater
                    model: root.buttons.length
                    delegate: ZaridButton {
                        required property int index
                        readonly property var spec: root.buttons[index]
                        objectName: "alertButton" + index
                        title: spec.label
                        style: spec.style === "secondary" ? "secondary" : "primary"
                        size: "md"
                        keyboardShortcut: spec.keyboardShortcut || ""
                        onActiveFocusChanged: if (activeFocus) root.focusedIndex = index
                        onClicked: if (spec.action) spec.action()
                    }
                }
            }
        }
    }
}
