import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui

// What the name check says, at the end of the name field: a small spinner
// while checking, a grey check mark when the name is free, a red cross with
// "Taken" when it is used; nothing before a check or after one failed.
// `nameState` is the editor's nameState ("idle", "checking", "available", "taken").
Item {
    id: root

    property string nameState: "idle"

    implicitWidth: nameState === "checking" ? spinner.width
                 : nameState === "available" ? available.width
                 : nameState === "taken" ? taken.width : 0
    implicitHeight: 16
    width: implicitWidth
    height: implicitHeight

    BusyIndicator {
        id: spinner
        objectName: "nameChecking"
        visible: root.nameState === "checking"
        running: visible
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: "Checking name availability"
    }
    ZaridIcon {
        id: available
        objectName: "nameAvailable"
        visible: root.nameState === "available"
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "checkmark.circle.fill"
        color: Theme.gray888888
        Accessible.ignored: !visible
        Accessible.role: Accessible.Graphic
        Accessible.name: "Name available"
    }
    Row {
        id: taken
        objectName: "nameTaken"
        visible: root.nameState === "taken"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Accessible.role: Accessible.StaticText
        Accessible.name: "Name already taken"
        Accessible.ignored: !visible
        ZaridIcon {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "xmark.circle.fill"
            color: Theme.error
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Taken"
            font: Theme.jetBrainsMono10
            color: Theme.error
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }
}
