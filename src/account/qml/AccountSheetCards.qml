import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account

// The account sheet's lower cards: the camera workspaces ("Add Camera" asks
// for the picker through `addCamera`), the help desk links, the statistics
// consent, and the row with "Delete Account" and the legal links.
ColumnLayout {
    id: root

    required property AccountSettingsModel model
    signal addCamera()

    spacing: 10

    // A text in the plain button style.
    component TextButton: Text {
        id: textButton
        property string label
        signal activated()
        font: Theme.interRegular12
        color: Theme.gray888888
        textFormat: Text.PlainText
        Accessible.role: Accessible.Button
        Accessible.name: label.length > 0 ? label : text
        Accessible.onPressAction: textButton.activated()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: textButton.activated()
        }
    }

    AccountSheetCard {
        objectName: "camerasCard"
        spacing: 18
        SectionHeader { text: "Recipes Workspaces" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Layout.maximumWidth: 370
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: "Add your cameras to browse only recipes matching your gear \u2014 switch workspaces on the go."
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
                wrapMode: Text.Wrap
            }
            Item { Layout.fillWidth: true }
            ZaridButton {
                objectName: "addCameraButton"
                Layout.alignment: Qt.AlignTop
                title: "Add Camera"
                style: "primary"
                size: "md"
                image: "zicon-add-camera"
                onClicked: root.addCamera()
            }
        }
        // The pills' pictures stand 33 above them: the padding
        // above the flow leaves room for them.
        FlowLayout {
            objectName: "cameraPills"
            Layout.fillWidth: true
            Layout.topMargin: 33
            Layout.preferredHeight: implicitHeight
            visible: root.model.profileCameras.length > 0
            spacing: 10
            Repeater {
                model: root.model.profileCameras
                delegate: CameraDisplayPill {
                    required property var modelData
                    objectName: "cameraPill_" + modelData.id
                    modelID: modelData.id
                    bodyColor: modelData.bodyColor
                    removable: true
                    onRemove: root.model.removeCameraBody(modelData.id)
                }
            }
        }
    }

    AccountSheetCard {
        objectName: "helpDeskCard"
        SectionHeader { text: "Help Desk" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Item { Layout.fillWidth: true }
            ZaridButton {
                objectName: "sendFeedbackButton"
                title: "Send Feedback ↗"
                style: "secondary"
                size: "md"
                image: "zicon-feedback"
                onClicked: root.model.openExternalLink(UiKit.feedbackBoardURL)
            }
            ZaridButton {
                objectName: "reportProblemButton"
                title: "Report a Problem ↗"
                style: "secondary"
                size: "md"
                image: "zicon-report"
                onClicked: root.model.openExternalLink(UiKit.problemReportBoardURL)
            }
        }
    }

    AccountSheetCard {
        objectName: "analyticsCard"
        spacing: 18
        SectionHeader { text: "Analytics & Privacy" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 20
            Text {
                Layout.preferredWidth: 270
                Layout.maximumWidth: 270
                text: "Help us improve the app and user experience by sharing anonymous usage statistics."
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
                wrapMode: Text.Wrap
            }
            Item { Layout.fillWidth: true }
            Row {
                spacing: 7
                ZaridToggle {
                    id: consentToggle
                    objectName: "analyticsToggle"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: root.model.canToggleAnalytics
                    isOn: root.model.analyticsOptIn
                    Accessible.name: "Share anonymous usage statistics"
                    // The switch shows the stored consent: a click asks for
                    // the change and the switch follows once it is written.
                    onClicked: {
                        const wanted = !root.model.analyticsOptIn
                        consentToggle.isOn = Qt.binding(() => root.model.analyticsOptIn)
                        root.model.setAnalyticsOptIn(wanted)
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Agreed to share"
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.gray888888
                }
            }
        }
        Text {
            objectName: "analyticsError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.model.analyticsError
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.error
            wrapMode: Text.Wrap
        }
    }

    // Delete Account and the legal links, 32 below the cards.
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 22
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 20
        TextButton {
            objectName: "deleteAccountButton"
            text: "Delete Account"
            label: "Delete account"
            onActivated: root.model.showDeleteAccount = true
        }
        Item { Layout.fillWidth: true }
        TextButton {
            objectName: "termsLink"
            text: "Terms & Conditions ↗"
            label: "Open Terms and Conditions"
            Accessible.role: Accessible.Link
            onActivated: root.model.openExternalLink(UiKit.termsURL)
        }
        TextButton {
            objectName: "privacyLink"
            text: "Privacy Policy ↗"
            label: "Open Privacy Policy"
            Accessible.role: Accessible.Link
            onActivated: root.model.openExternalLink(UiKit.privacyURL)
        }
    }
}
