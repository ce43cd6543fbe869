import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zarid.Ui
import Zarid.Editor

// The Info panel: the file name, the flag and star rating (through the
// library's rating store, when there is one) and the sections of what the
// file records about the shot. The metadata is read on a worker, once per
// photo and save; a save makes a fresh read with the indicator, another
// photo keeps the previous sections until its own read is done.
Column {
    id: root

    required property EditorSession session
    property url photoUrl
    property QtObject ratingStore: null

    width: parent ? parent.width : 280
    spacing: 20

    MetadataRowsModel {
        id: rows
        url: root.photoUrl
        saveCount: root.session.document ? root.session.document.saveCount : 0
    }

    Text {
        objectName: "fileName"
        x: 20
        width: root.width - 40
        text: rows.fileName
        textFormat: Text.PlainText
        font: Theme.interRegular12
        color: Theme.white
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    // Flag and stars.
    Column {
        id: rating
        objectName: "ratingSection"
        visible: root.ratingStore !== null
        width: root.width
        spacing: 7

        // Re-read on every change of the store's ratings, whoever made it.
        property int revision: 0
        Connections {
            target: root.ratingStore
            ignoreUnknownSignals: true
            function onRatingsChanged() { rating.revision++ }
            function onCurrentDirectoryChanged() { rating.revision++ }
        }
        // The flag and stars belong to the open photo's folder: with no photo
        // open, or the store holding another folder, they change nothing.
        readonly property bool holdsPhoto: (revision, root.ratingStore !== null && root.ratingStore.holdsPhoto(root.photoUrl))
        enabled: holdsPhoto
        readonly property string flag: (revision, holdsPhoto ? root.ratingStore.flagOf(rows.fileName) : "")
        readonly property int stars: (revision, holdsPhoto ? root.ratingStore.ratingOf(rows.fileName) : 0)

        SectionHeader {
            x: 20
            text: qsTr("Rating")
        }
        Item {
            x: 20
            width: root.width - 40
            height: 24
            Row {
                spacing: 3
                BarIconButton {
                    objectName: "pickButton"
                    iconName: "zicon-yes"
                    isActive: rating.flag === "pick"
                    Accessible.name: qsTr("Pick")
                    ToolTip.text: qsTr("Pick")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    onClicked: root.ratingStore.toggleFlag("pick", rows.fileName)
                }
                BarIconButton {
                    objectName: "unflagButton"
                    iconName: "zicon-flag-slash"
                    isActive: rating.flag === ""
                    activeColor: Theme.gray888888
                    Accessible.name: qsTr("Unflag")
                    ToolTip.text: qsTr("Clear flag")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    onClicked: root.ratingStore.clearFlag(rows.fileName)
                }
                BarIconButton {
                    objectName: "rejectButton"
                    iconName: "zicon-no"
                    isActive: rating.flag === "reject"
                    Accessible.name: qsTr("Reject")
                    ToolTip.text: qsTr("Reject")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    onClicked: root.ratingStore.toggleFlag("reject", rows.fileName)
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Repeater {
                    model: 5
                    delegate: T.AbstractButton {
                        id: star
                        required property int index
                        readonly property int stars: index + 1
                        objectName: "star" + stars
                        implicitWidth: 14
                        implicitHeight: 14
                        hoverEnabled: true
                        focusPolicy: Qt.TabFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: stars === 1 ? qsTr("Rate 1 star") : qsTr("Rate %1 stars").arg(stars)
                        Accessible.description: rating.stars === stars ? qsTr("Selected") : qsTr("Not selected")
                        ToolTip.text: rating.stars === stars ? qsTr("Clear rating") : qsTr("Set rating to %1").arg(stars)
                        ToolTip.visible: hovered
                        ToolTip.delay: 800
                        background: Item {}
                        contentItem: ZaridIcon {
                            name: "zicon-star"
                            color: rating.stars >= star.stars ? Theme.accent : Theme.gray888888
                            opacity: rating.stars >= star.stars ? 1 : 0.5
                            Accessible.ignored: true
                        }
                        onClicked: root.ratingStore.setRating(rating.stars === stars ? 0 : stars, rows.fileName)
                    }
                }
            }
        }
    }

    ActivityIndicator {
        objectName: "metadataLoading"
        visible: rows.loading
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Repeater {
        model: rows
        delegate: Column {
            id: section
            required property string title
            required property var rows
            objectName: "section_" + title
            width: root.width
            spacing: 7
            SectionHeader {
                x: 20
                text: section.title
            }
            Column {
                width: parent.width
                spacing: 3
                Repeater {
                    model: section.rows
                    delegate: Row {
                        required property var modelData
                        x: 20
                        spacing: 7
                        Text {
                            width: 115
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            textFormat: Text.PlainText
                            font: Theme.interRegular12
                            color: Theme.gray888888
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        ValueChip {
                            objectName: "value_" + modelData.label
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.value
                            maxWidth: 118
                        }
                    }
                }
            }
        }
    }
}
