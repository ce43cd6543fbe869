import QtQuick
import Zarid.Ui
import Zarid.Recipes

// One of the user's camera bodies as a rounded pill: its picture (cropped to
// the body) standing on the left end and rising 33 above the pill, the brand
// over the model name, and with `removable` a remove button that emits
// `remove()`. The picture is not clipped by the pill.
Item {
    id: root

    // The catalogue model id of the body.
    property string modelID
    // The body colour id ("black", "silver", …).
    property string bodyColor: "black"
    property bool removable: false
    readonly property alias texts: texts
    readonly property alias picture: picture
    signal remove()

    implicitWidth: 10 + 66 + 7 + label.implicitWidth + (removable ? 7 + 24 : 0) + 10
    implicitHeight: 38
    height: 38

    Accessible.role: Accessible.Grouping
    Accessible.name: texts.spokenName

    CameraDisplayPillModel {
        id: texts
        modelID: root.modelID
    }

    // The surface: #232323 with a #2F2F2F outline, corner radius 12.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.gray232323
        border.width: 1
        border.color: Theme.gray2F2F2F
    }

    Text {
        id: label
        objectName: "label"
        x: 10 + 66 + 7
        anchors.verticalCenter: parent.verticalCenter
        text: texts.pillText
        textFormat: Text.PlainText
        font: Theme.jetBrainsMono10
        color: Theme.gray888888
        lineHeight: 1
        horizontalAlignment: Text.AlignLeft
        Accessible.ignored: true
    }

    Item {
        id: removeButton
        objectName: "removeButton"
        visible: root.removable
        x: root.width - 10 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24

        Accessible.role: Accessible.Button
        Accessible.name: texts.removeLabel
        Accessible.onPressAction: root.remove()

        ZaridIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: "zicon-close"
            color: Theme.gray484848
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.removable
            onClicked: root.remove()
        }
    }

    // The body picture: a 61 × 64 frame, 10 from the left and 7 from the
    // bottom, its content standing on the bottom; it overhangs the pill.
    Item {
        id: body
        objectName: "body"
        x: 10
        y: root.height - 7 - height
        width: 61
        height: 64

        Accessible.role: Accessible.Graphic
        Accessible.name: texts.spokenName

        CameraBodyPictureModel {
            id: picture
            bodySlug: texts.bodySlug
            color: root.bodyColor
            size: "sm"
        }
        CameraBodyImage {
            objectName: "bodyImage"
            anchors.fill: parent
            source: picture
            verticalAlignment: Qt.AlignBottom
            visible: picture.status === CameraBodyPictureModel.Status.Loaded
            Accessible.ignored: true
        }
        // No picture (no slug, or it failed): the camera symbol, padded by
        // 10 on the left and right, standing on the bottom.
        ZaridIcon {
            objectName: "fallback"
            x: 10
            width: body.width - 20
            height: width / UiKit.iconAspectRatio("camera.fill")
            y: body.height - height
            name: "camera.fill"
            color: Theme.accent
            visible: picture.showsFallback
        }
    }
}
