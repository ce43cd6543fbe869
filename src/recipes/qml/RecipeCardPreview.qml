import QtQuick
import Zarid.Ui
import Zarid.Recipes

// The recipe's card as the browser will show it, built from the editor's
// current fields: the cover (the first photo, through the shared photo
// cache) with a shade at its foot, the brand badge, the name with the
// visibility badge, the author with the avatar and the favourite count. No
// cover: the placeholder with a hairline outline. A 2 : 3 portrait at the
// width it is given; one static element for a screen reader, whose
// description sums it up.
Item {
    id: root

    property url coverURL
    property string name
    // "fujifilm" or "ricoh".
    property string brand: "fujifilm"
    property string authorName
    property url authorAvatarURL
    property int favouriteCount: 0
    // "draft", "personal", "published" or empty.
    property string visibility

    readonly property bool hasCover: coverURL.toString().length > 0
    readonly property string visibilityBadge: RecipeCardPreviewTexts.visibilityBadge(visibility)

    implicitWidth: 240
    implicitHeight: width * 1.5

    Accessible.role: Accessible.StaticText
    Accessible.name: "Recipe card preview"
    Accessible.description: RecipeCardPreviewTexts.summary(root.name, root.brand, root.authorName, root.visibility)

    RoundedClip {
        anchors.fill: parent
        radius: 12

        RecipePhotoView {
            objectName: "previewCover"
            anchors.fill: parent
            url: root.coverURL
            pixelSize: Qt.size(640, 960)
            showsPlaceholder: true
            accessibilityLabel: "Cover photo preview"
            Accessible.ignored: true
        }
        // Darkens the foot of the photo behind the texts: clear at 70 % of the
        // height, #191919 at the bottom, at 0.5.
        Rectangle {
            objectName: "previewShade"
            visible: root.hasCover
            y: parent.height * 0.7
            width: parent.width
            height: parent.height * 0.3
            opacity: 0.5
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.gray191919 }
            }
        }

        RecipeCardBadge {
            objectName: "previewBrand"
            x: 20
            y: 20
            text: root.brand
        }

        Column {
            x: 20
            width: parent.width - 40
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 10

            // The name, cut before the badge, which keeps its width.
            Item {
                width: parent.width
                height: Math.max(nameText.height, badge.visible ? badge.height : 0)
                Text {
                    id: nameText
                    objectName: "previewName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 7 : 0))
                    text: RecipeCardPreviewTexts.shownName(root.name)
                    font: Theme.interRegular12
                    color: root.name.length > 0 ? Theme.white : Theme.whiteAlpha50
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
                RecipeCardBadge {
                    id: badge
                    objectName: "previewVisibility"
                    visible: root.visibilityBadge.length > 0
                    x: nameText.width + 7
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.visibilityBadge
                }
            }

            // The author on the left, the favourites on the right.
            Item {
                width: parent.width
                height: 18
                AvatarView {
                    id: avatar
                    objectName: "previewAvatar"
                    size: 18
                    url: root.authorAvatarURL
                    fallbackName: root.authorName
                    background: Theme.whiteAlpha30
                    textFont: Theme.jetBrainsMono10
                    textColor: Theme.onPhotoText
                    Accessible.ignored: true
                }
                Text {
                    objectName: "previewAuthor"
                    x: avatar.width + 7
                    width: Math.max(0, favourites.x - 8 - x)
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.authorName
                    textFormat: Text.PlainText
                    font.family: Theme.jetBrainsMono10.family
                    font.pixelSize: Theme.jetBrainsMono10.pixelSize
                    font.capitalization: Font.AllUppercase
                    color: Theme.whiteAlpha50
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Row {
                    id: favourites
                    x: parent.width - width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    ZaridIcon {
                        width: 16
                        height: 16
                        name: "zicon-fav"
                        color: Theme.whiteAlpha50
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "previewFavourites"
                        text: root.favouriteCount
                        font: Theme.jetBrainsMono10
                        color: Theme.whiteAlpha50
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    // Without a cover the card keeps a hairline outline.
    Rectangle {
        objectName: "previewOutline"
        visible: !root.hasCover
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Theme.gray2F2F2F
    }
}
