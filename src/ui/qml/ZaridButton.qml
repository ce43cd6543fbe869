import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarid.Ui

// The standard push button: a title with an optional leading icon (or the
// icon alone) on a rounded surface, style "primary" or "secondary", size
// "sm", "md", "lg" or "xl". Hover changes the border, pressing the fill and
// the border; keyboard focus shows a ring; disabled draws at 0.4.
T.AbstractButton {
    id: root

    property string title
    property string style: "primary"
    property string size: "md"
    property bool fullWidth: false
    // A symbol name of the icon table, drawn at the label font's size.
    property string systemImage
    // An application image asset, 16 high; used only without a systemImage.
    property string image
    property string accessibilityLabel
    property bool isDisabled: false
    // "return" (the default action), "escape" (the cancel action) or any key sequence.
    property string keyboardShortcut

    readonly property bool isPrimary: style !== "secondary"
    readonly property string iconName: systemImage.length > 0 ? systemImage : image
    readonly property bool iconOnly: title.length === 0 && iconName.length > 0
    readonly property real sizeHeight: size === "sm" ? 24 : size === "md" ? 32 : size === "lg" ? 38 : 40
    readonly property real labelPadding: iconOnly ? 0 : (size === "sm" ? 10 : 20)
    readonly property color labelColor: isPrimary ? Theme.buttonPrimaryText : Theme.buttonSecondaryText

    enabled: !isDisabled
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1.0 : 0.4
    implicitHeight: sizeHeight
    implicitWidth: iconOnly ? sizeHeight : contentRow.implicitWidth + 2 * labelPadding
    Layout.fillWidth: fullWidth && !iconOnly
    Layout.maximumWidth: iconOnly ? sizeHeight : Number.POSITIVE_INFINITY
    padding: 0

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel.length > 0 ? accessibilityLabel : title

    Component.onCompleted: {
        if (title.trim().length === 0 && accessibilityLabel.trim().length === 0)
            console.error("ZaridButton needs a non-blank title or accessibilityLabel")
    }

    background: PressableSurface {
        pressed: root.pressed
        hovered: root.hovered
        radius: 12
        fill: root.isPrimary ? Theme.buttonPrimaryFill : Theme.buttonSecondaryFill
        pressedFill: root.isPrimary ? Theme.buttonPrimaryFillPressed : Theme.buttonSecondaryFillPressed
        border: root.isPrimary ? Theme.buttonPrimaryBorder : Theme.buttonSecondaryBorder
        hoveredBorder: root.isPrimary ? Theme.buttonPrimaryBorderHover : Theme.buttonSecondaryBorderHover
        pressedBorder: root.isPrimary ? Theme.buttonPrimaryBorderPressed : Theme.buttonSecondaryBorderPressed
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight
        Row {
            id: contentRow
            anchors.centerIn: parent
            spacing: 7
            ZaridIcon {
                visible: root.iconName.length > 0
                name: root.iconName
                color: root.labelColor
                // A symbol at the label font's size; an asset 16 high, its width by its aspect ratio.
                height: root.systemImage.length > 0 ? 13 : 16
                width: root.systemImage.length > 0 ? 13 : Math.round(16 * UiKit.iconAspectRatio(root.image))
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: root.title.length > 0
                text: root.title
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: root.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // Keyboard focus ring, 2 wide and centred on the outline.
    Rectangle {
        x: -1
        y: -1
        width: root.width + 2
        height: root.height + 2
        radius: 13
        color: "transparent"
        border.width: 2
        border.color: Theme.textInactive
        opacity: root.activeFocus ? 1 : 0
    }

    // Only a button on screen answers its keys: two hidden alerts' Return
    // would otherwise make every Return ambiguous, and none would act.
    Shortcut {
        enabled: root.enabled && root.visible && root.keyboardShortcut.length > 0
        sequences: root.keyboardShortcut === "return" ? ["Return", "Enter"]
                 : root.keyboardShortcut === "escape" ? ["Escape"]
                 : root.keyboardShortcut.length > 0 ? [root.keyboardShortcut] : []
        onActivated: root.clicked()
    }
}
