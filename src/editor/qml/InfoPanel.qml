import QtQuick
import Zarid.Editor

Column {
    required property EditorSession session
    property url photoUrl
    property QtObject ratingStore: null
}
