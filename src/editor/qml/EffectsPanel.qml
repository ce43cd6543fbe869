import QtQuick
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The Effects panel: six rows (Sharpness, Black Mist, Halation, Fade,
// Grain, Vignette), each a title, a whole-number value and the amount's
// slider; four open with a chevron to their sub-settings on a darker
// rounded ground. Rows open and close on their own and start closed each
// time the panel shows. Every slider drag and title reset is one undo step.
Column {
    id: root

    required property EditorSession session

    width: parent ? parent.width : 280
    spacing: 3

    component EffectSlider: InspectorSliderRow {
        id: effectSlider
        required property var setting
        objectName: "setting_" + setting.key
        title: setting.title
        from: 0
        to: 100
        step: 1
        resetValue: setting.resetValue
        value: root.session.effectValues[setting.key]
        onBeforeEdit: root.session.recordUndoSnapshot()
        onWritten: (v) => root.session.setEffectValue(setting.key, v)
        Connections {
            target: root.session
            function onAnimationsStopped() { effectSlider.cancelReset() }
        }
    }

    Repeater {
        model: InspectorRows.effectRows
        delegate: Item {
            id: effectRow

            required property var modelData
            readonly property bool hasSubSettings: modelData.subSettings.length > 0
            property bool isExpanded: false
            readonly property bool open: hasSubSettings && isExpanded

            objectName: "effect_" + modelData.key
            x: 3
            width: root.width - 6
            height: content.height + 20
            clip: true

            Rectangle {
                objectName: "ground"
                anchors.fill: parent
                radius: 12
                color: Theme.gray191919
                opacity: effectRow.open ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            }

            Column {
                id: content
                y: 10
                width: parent.width

                EffectSlider {
                    width: content.width
                    setting: effectRow.modelData
                    titleAccessory: effectRow.hasSubSettings ? chevronButton : null
                }

                // The sub-settings, 18 points below the main slider and
                // apart; built only while the row is open or closing.
                Item {
                    id: subArea
                    objectName: "subSettings"
                    width: content.width
                    height: effectRow.open && subLoader.item ? subLoader.item.height + 18 : 0
                    visible: height > 0
                    clip: true
                    Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                    Loader {
                        id: subLoader
                        active: effectRow.open || subArea.height > 0
                        y: 18
                        width: parent.width
                        sourceComponent: Column {
                            id: subs
                            width: subArea.width
                            spacing: 18
                            Repeater {
                                model: effectRow.modelData.subSettings
                                delegate: EffectSlider {
                                    required property var modelData
                                    width: subs.width
                                    setting: modelData
                                }
                            }
                        }
                    }
                }
            }

            Component {
                id: chevronButton
                T.AbstractButton {
                    objectName: "chevron"
                    leftPadding: 7
                    implicitWidth: 7 + 8 + 6
                    implicitHeight: 16
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: InspectorRows.effectChevronLabel(effectRow.modelData.title, effectRow.isExpanded)
                    background: Item {}
                    contentItem: Item {
                        DropdownChevron {
                            anchors.verticalCenter: parent.verticalCenter
                            direction: effectRow.isExpanded ? "up" : "down"
                        }
                    }
                    onClicked: effectRow.isExpanded = !effectRow.isExpanded
                }
            }
        }
    }
}
