import QtQuick
import QtQuick.Controls.Basic
import Zarid.Ui
import Zarid.Library

// The library's centre column: the current folder's photos in the chosen
// layout, or the loading state, or one of three empty states, always with
// the floating toolbar in front. The cell menus open here.
Rectangle {
    id: root

    required property GalleryViewModel viewModel
    property bool showFilterPopover: false
    readonly property string galleryState: viewModel.state
    readonly property Item layoutItem: layoutLoader.item

    color: Theme.gray191919

    // A click on a cell takes the keys from the sidebar (whose Return would
    // rename its folder) or a rename field; the gallery has no keys of its
    // own, so they go on to the window's.
    Connections {
        target: root.viewModel.actions
        function onFocusRequested() { root.forceActiveFocus() }
    }

    // The popover is placed when it opens, where the filter button is then.
    onShowFilterPopoverChanged: {
        if (showFilterPopover) {
            filterPopover.anchorItem = null
            filterPopover.anchorItem = toolbar.filterButton
            filterPopover.open()
        } else {
            filterPopover.close()
        }
    }

    Item {
        id: content
        objectName: "galleryContent"
        anchors.fill: parent
        clip: root.galleryState === "photos" || root.galleryState === "noMatch"

        Loader {
            id: layoutLoader
            anchors.fill: parent
            active: root.galleryState === "photos"
            sourceComponent: root.viewModel.justified ? justifiedComponent : standardComponent
        }
        Column {
            anchors.centerIn: parent
            spacing: 12
            visible: root.galleryState === "loading"
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
            }
            Text {
                objectName: "loadingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Loading images...")
                textFormat: Text.PlainText
                font: Theme.interRegular18
                color: Theme.gray888888
            }
        }
        GalleryEmptyState {
            objectName: "emptyFolderState"
            anchors.fill: parent
            visible: root.galleryState === "emptyFolder"
            icon: "photo.on.rectangle.angled"
            title: qsTr("No photos or videos in this folder")
            subtitle: qsTr("Select a different folder in the navigator")
        }
        GalleryEmptyState {
            objectName: "noFolderState"
            anchors.fill: parent
            visible: root.galleryState === "noFolder"
            icon: "zicon-folder-open"
            title: qsTr("Open a folder to browse photos")
            subtitle: qsTr("Press Ctrl+O to open a folder")
        }
        GalleryEmptyState {
            objectName: "noMatchState"
            anchors.fill: parent
            visible: root.galleryState === "noMatch"
            icon: "zicon-filter"
            title: qsTr("No images match the current filter")
            subtitle: qsTr("Adjust or clear filters to see images")
        }
    }

    Component {
        id: standardComponent
        StandardGalleryGrid {
            viewModel: root.viewModel
            onMenuRequested: (p) => menuHost.at = p
        }
    }
    Component {
        id: justifiedComponent
        JustifiedGalleryGrid {
            viewModel: root.viewModel
            onMenuRequested: (p) => menuHost.at = p
        }
    }

    GalleryFirstScreen {
        view: content
        photoCount: root.viewModel.photos.count
    }

    GalleryToolbar {
        id: toolbar
        objectName: "galleryToolbar"
        viewModel: root.viewModel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        filterOpen: root.showFilterPopover
        onFilterClicked: root.showFilterPopover = !root.showFilterPopover
    }

    CompatPopover {
        id: filterPopover
        objectName: "filterPopover"
        parent: root
        anchorItem: null
        arrowEdge: "bottom"
        onClosed: root.showFilterPopover = false
        contentItem: FilterPopoverContent { library: root.viewModel.library }
    }

    // The cell menus: built off the GUI thread, opened where the click was.
    Item {
        id: menuHost
        property point at
        property GalleryContextMenu current: null
        Connections {
            target: root.viewModel.actions
            function onMenuReady(menu) {
                if (menuHost.current) menuHost.current.destroy()
                menuHost.current = menuComponent.createObject(root, { menu: menu })
                const local = root.mapFromItem(null, menuHost.at.x, menuHost.at.y)
                menuHost.current.popup(local.x, local.y)
            }
        }
    }
    Component {
        id: menuComponent
        GalleryContextMenu {}
    }
}
