import QtQuick
import Zarid.Editor

Column {
    required property EditorSession session
}
