import QtQuick
import Zarid.Library
import Zarid.MainWindow

// The library row: the folder sidebar, the gallery and the preview side by
// side, with a divider beside each side column. Widths come from the stored
// shares of the area less the dividers; the minimums act on the frames only.
Item {
    id: root

    required property MainViewModel mainView
    required property NavigatorViewModel navigator
    required property GalleryViewModel gallery
    required property PreviewPanelViewModel preview
    property bool audioEnabled: true
    // The row's shares, the gallery's columns and the thumbnails' refresh counter.
    readonly property LibraryRowLayout row: root.mainView.libraryRow

    // Re-read on every change of the shares or the shown columns.
    readonly property var widths: {
        root.row.navigatorFraction
        root.row.previewFraction
        root.row.settings.showNavigator
        root.row.settings.showLibraryPreview
        return root.row.libraryColumnWidths(root.width)
    }

    clip: true

    // The gallery's row length and the window's are one value: the gallery
    // writes it as its layout changes (the arrow keys step by it), and a
    // value the window is given reaches the gallery.
    Binding {
        target: root.row
        property: "galleryColumns"
        value: root.gallery.columnCount
        restoreMode: Binding.RestoreNone
    }
    Connections {
        target: root.row
        function onGalleryColumnsChanged() { root.gallery.columnCount = root.row.galleryColumns }
    }
    // Files rewritten (an overwrite apply, a deletion): every cell loads its thumbnail again.
    Binding {
        target: root.gallery
        property: "thumbnailVersion"
        value: root.row.thumbnailVersion
        restoreMode: Binding.RestoreNone
    }

    Row {
        id: row
        y: 20
        height: root.height - 20
        spacing: 0

        Loader {
            active: root.widths.showsNavigator
            visible: active
            width: active ? root.widths.navigator : 0
            height: row.height
            sourceComponent: NavigatorView {
                objectName: "navigatorView"
                navigator: root.navigator
            }
        }
        Loader {
            active: root.widths.showsNavigator
            visible: active
            width: active ? 27 : 0
            height: row.height
            sourceComponent: PanelDivider {
                objectName: "navigatorDivider"
                onDrag: (dx) => root.row.dragNavigatorDivider(dx, root.width)
            }
        }
        GalleryView {
            objectName: "galleryView"
            viewModel: root.gallery
            width: root.widths.gallery
            height: row.height
        }
        Loader {
            active: root.widths.showsPreview
            visible: active
            width: active ? 27 : 0
            height: row.height
            sourceComponent: PanelDivider {
                objectName: "previewDivider"
                onDrag: (dx) => root.row.dragPreviewDivider(dx, root.width)
            }
        }
        Loader {
            active: root.widths.showsPreview
            visible: active
            width: active ? root.widths.preview : 0
            height: row.height
            sourceComponent: LibraryPreviewPanel {
                objectName: "previewPanel"
                viewModel: root.preview
                audioEnabled: root.audioEnabled
            }
        }
    }
}
