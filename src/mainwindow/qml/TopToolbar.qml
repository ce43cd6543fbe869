import QtQuick
import Zarid.Ui
import Zarid.Editor
import Zarid.Account
import Zarid.MainWindow

// The 40-point strip across the top of the main window: on the left the
// back button of the recipe browser or the open photo's position; the mode
// picker in the centre; on the right the offline pill, the apply bar (or,
// in the recipes mode, the camera workspace pill) and the avatar that opens
// the account sheet. Dragging empty strip space moves the window.
Item {
    id: root

    required property MainViewModel mainView
    required property AccountViewModel account
    readonly property ApplyBarViewModel applyBar: root.mainView.batchApply.bar
    // The recipes mode's camera workspace pill, given by the window.
    property Component cameraPill: null

    readonly property bool isOffline: root.account.isOffline

    implicitHeight: 40
    height: 40

    Rectangle {
        anchors.fill: parent
        color: Theme.gray191919
    }
    TitlebarArea {
        anchors.fill: parent
    }

    // Leading: back button, or the photo's position in the editor.
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        BackButton {
            objectName: "recipesBackButton"
            visible: root.mainView.recipesNavigation.navDepth >= 1
            onClicked: root.mainView.recipesNavigation.pop()
        }
        Text {
            objectName: "positionText"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.mainView.recipesNavigation.navDepth < 1 && text.length > 0
            text: root.mainView.positionText
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono12
            color: Theme.gray888888
        }
    }

    SegmentedPicker {
        objectName: "modePicker"
        anchors.centerIn: parent
        selection: root.mainView.viewMode
        onSelected: (mode) => root.mainView.setModeFromToolbar(mode)
    }

    // Trailing: offline pill, the mode's control, the avatar.
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Item {
            width: root.isOffline ? pill.implicitWidth + 10 : 0
            height: parent.height
            clip: true
            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            OfflinePill {
                id: pill
                anchors.verticalCenter: parent.verticalCenter
                opacity: root.isOffline ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            }
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: root.mainView.viewMode !== "recipes"
            sourceComponent: ApplyBar { viewModel: root.applyBar }
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: root.mainView.viewMode === "recipes" && root.cameraPill !== null
            sourceComponent: root.cameraPill
        }
        Item {
            width: avatar.width - 10
            height: avatar.height
            anchors.verticalCenter: parent.verticalCenter
            Loader {
                id: avatar
                x: -10
                width: 38
                height: 38
                sourceComponent: AccountButton {
                    objectName: "accountButton"
                    model: root.account.summary
                    onClicked: root.account.showProfile = true
                }
            }
        }
    }
}
