import QtQuick
import Zarid.Ui
import Zarid.Library

// A photo's flag and stars in a small dark badge, 4 points in from the
// bottom-left corner of what it is laid over. Nothing for an unflagged photo
// without stars. One accessible element: "Picked, 5 stars". Shared by the
// gallery cells and the editor's filmstrip.
Item {
    id: root

    property int rating: 0
    property string flag: "" // "pick", "reject" or ""

    readonly property bool isEmpty: flag.length === 0 && rating <= 0

    anchors.left: parent ? parent.left : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.margins: 4
    width: badge.width
    height: badge.height
    visible: !isEmpty
    Accessible.role: Accessible.StaticText
    Accessible.name: LibraryTexts.ratingBadgeLabel(flag, rating)
    Accessible.ignored: isEmpty

    Rectangle {
        id: badge
        width: row.implicitWidth + 10
        height: row.implicitHeight + 6
        radius: 2
        color: Theme.blackAlpha60
        Row {
            id: row
            x: 5; y: 3
            spacing: 3
            ZaridIcon {
                objectName: "badgeFlag"
                visible: root.flag.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 9; height: 9
                name: root.flag === "reject" ? "zicon-no" : "zicon-yes"
                color: Theme.whiteAlpha70
                Accessible.ignored: true
            }
            Repeater {
                model: Math.max(0, Math.min(5, root.rating))
                ZaridIcon {
                    objectName: "badgeStar"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7; height: 7
                    name: "zicon-star"
                    color: Theme.accent
                    Accessible.ignored: true
                }
            }
        }
    }
}
