import QtQuick
import Zarid.Ui
import Zarid.Editor

// The click-to-edit number at the end of a slider row and in the zoom
// read-out. At rest a grey label; a click puts a caret in it: typing is
// filtered, Return or Enter or a click elsewhere commits, Escape cancels
// without writing, Up and Down step by `step` (a tenth of it with Alt).
// The owner writes each new value in `onEdited` (after `beforeEdit`) and
// feeds it back through `value`.
TextInput {
    id: root

    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 0
    property int format: ValueLabelController.BipolarDecimal
    property string accessibilityLabel
    readonly property bool editing: controller.editing
    readonly property alias controller: controller

    signal beforeEdit()
    signal edited(real value)

    width: 40
    height: 14
    horizontalAlignment: TextInput.AlignRight
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.jetBrainsMono10
    color: controller.editing ? Theme.white : Theme.gray888888
    selectionColor: Theme.selectionFill
    selectedTextColor: Theme.white
    selectByMouse: true
    clip: true
    activeFocusOnTab: true
    Accessible.role: Accessible.EditableText
    Accessible.name: accessibilityLabel
    Accessible.description: controller.displayText

    ValueLabelController {
        id: controller
        value: root.value
        lower: root.from
        upper: root.to
        step: root.step
        format: root.format
        onBeforeEdit: root.beforeEdit()
        onValueEdited: (v) => root.edited(v)
    }

    // At rest the field shows the display text; while editing, the typed
    // text stands whatever the owner does with the value.
    Binding on text {
        when: !controller.editing
        value: controller.displayText
        restoreMode: Binding.RestoreNone
    }

    function finish() {
        root.focus = false
        // Focus may sit in a parent scope that keeps it; drop it outright.
        if (root.activeFocus && root.Window.window) root.Window.window.contentItem.forceActiveFocus()
    }

    onActiveFocusChanged: {
        if (activeFocus) {
            text = controller.beginEditing()
            selectAll()
        } else if (controller.editing) {
            controller.focusLost(text)
        }
    }
    onTextEdited: {
        const filtered = controller.filterTyped(text, cursorPosition)
        if (filtered.text === undefined) return
        text = filtered.text
        cursorPosition = filtered.caret
    }

    Keys.onReturnPressed: { controller.commitAndFinish(text); finish() }
    Keys.onEnterPressed: { controller.commitAndFinish(text); finish() }
    Keys.onEscapePressed: { controller.cancel(); finish() }
    Keys.onUpPressed: (event) => {
        text = controller.arrow(true, (event.modifiers & Qt.AltModifier) !== 0)
        selectAll()
    }
    Keys.onDownPressed: (event) => {
        text = controller.arrow(false, (event.modifiers & Qt.AltModifier) !== 0)
        selectAll()
    }
}
