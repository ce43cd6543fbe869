import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Recipes

// The profile column's content while the profile shows: the header (avatar,
// name, handle), the bio and links, the cameras and the stats.
ColumnLayout {
    id: root

    required property PublicProfileModel model

    objectName: "profileContent"
    Layout.fillWidth: true
    visible: root.model.profileSection === PublicProfileModel.Content
    spacing: 20

    RowLayout {
        objectName: "profileHeader"
        Layout.fillWidth: true
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: root.model.headerAccessibleName
        AvatarView {
            url: root.model.avatarURL
            fallbackName: root.model.displayName
            size: 70
            background: Theme.gray606060
            textFont: Theme.interRegular12
            textColor: Theme.white
            accessibilityLabel: ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "displayName"
                Layout.fillWidth: true
                text: root.model.displayName
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.white
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "username"
                Layout.fillWidth: true
                // A profile without a username has no handle to show.
                visible: root.model.username.length > 0
                text: "@" + root.model.username
                textFormat: Text.PlainText
                font.family: Theme.jetBrainsMono10.family
                font.pixelSize: Theme.jetBrainsMono10.pixelSize
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 0.875
                color: Theme.gray888888
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        AccountSheetCard {
            objectName: "aboutCard"
            visible: root.model.hasAbout
            SectionHeader { text: "Bio" }
            Text {
                objectName: "bio"
                Layout.fillWidth: true
                visible: root.model.bio.length > 0
                text: root.model.bio
                textFormat: Text.PlainText
                font: Theme.interRegular12
                color: Theme.gray888888
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                Layout.preferredWidth: 112
                visible: root.model.linkChips.length > 0
                spacing: 3
                Repeater {
                    model: root.model.linkChips
                    delegate: ZaridButton {
                        required property var modelData
                        required property int index
                        objectName: "linkButton_" + index
                        Layout.fillWidth: true
                        fullWidth: true
                        title: modelData.label + " \u2197"
                        accessibilityLabel: modelData.accessibilityLabel
                        style: "secondary"
                        size: "md"
                        onClicked: root.model.openLink(modelData.url)
                    }
                }
            }
        }

        SurfaceContainer {
            objectName: "camerasCard"
            visible: root.model.cameraPills.length > 0
            radius: 14
            Layout.fillWidth: true
            implicitHeight: camerasColumn.implicitHeight
            ColumnLayout {
                id: camerasColumn
                width: parent.width
                spacing: 0
                SectionHeader {
                    Layout.margins: 20
                    text: "Cameras"
                }
                Repeater {
                    model: root.model.cameraPills
                    delegate: CameraDisplayPill {
                        required property var modelData
                        required property int index
                        objectName: "cameraPill_" + modelData.id
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: camerasColumn.width - 14
                        // The pictures stand above the pills: room for them.
                        Layout.topMargin: index === 0 ? 33 : 10 + 33
                        modelID: modelData.id
                        bodyColor: modelData.bodyColor
                    }
                }
                Item { implicitHeight: 20 }
            }
        }

        SurfaceContainer {
            objectName: "statsCard"
            visible: root.model.hasLoadedRecipes
            radius: 14
            Layout.fillWidth: true
            implicitHeight: 140
            Accessible.role: Accessible.StaticText
            Accessible.name: "Stats. Recipes created: " + root.model.recipeCount
            ZaridIcon {
                x: parent.width - width - 20
                y: -14
                width: 88; height: 88
                name: "zicon-recipes"
                color: Theme.gray2F2F2F
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 0
                SectionHeader { text: "Stats" }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 20 }
                Text {
                    text: "Recipes Created"
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.gray888888
                }
                Text {
                    objectName: "recipeCount"
                    Layout.topMargin: 7
                    text: String(root.model.recipeCount)
                    textFormat: Text.PlainText
                    font: Theme.interRegular12
                    color: Theme.white
                }
            }
        }
    }
}
