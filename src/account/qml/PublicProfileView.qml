import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Recipes
import Zarid.Account

// One user's public profile page: a 184-wide column on the left with the
// header (avatar, name, handle), the bio and links, the cameras and the stats,
// and at its foot the filter card and the search field; the user's published
// recipes fill the rest, as cards in the recipe browser's grid. The state is
// `model`'s (PublicProfileModel); a chosen recipe (as the page loaded it) is
// handed on through `recipeSelected`.
Rectangle {
    id: root

    property string userID
    property var authService: null
    property var profileService: null
    property var recipeStore: null
    // Whether a card's author opens that author's page (through `authorTapped`).
    property bool offersAuthor: false
    readonly property PublicProfileModel model: page
    signal recipeSelected(var recipe)
    signal authorTapped(string userID)

    color: Theme.gray191919

    PublicProfileModel {
        id: page
        userID: root.userID
        authService: root.authService
        profileService: root.profileService
        recipeStore: root.recipeStore
        onRecipeSelected: (recipe) => root.recipeSelected(recipe)
    }

    // The red message above "Retry".
    component ErrorView: ColumnLayout {
        id: errorView
        property string message
        signal retry()
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: errorView.message
            textFormat: Text.PlainText
            font: Theme.jetBrainsMono10
            color: Theme.error
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ZaridButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            title: "Retry"
            style: "secondary"
            size: "md"
            onClicked: errorView.retry()
        }
    }

    component Spinner: Item {
        implicitHeight: 20 + 80
        BusyIndicator {
            anchors.centerIn: parent
            width: 20; height: 20
            running: parent.visible
            palette.dark: Theme.white
        }
    }

    component Card: SurfaceContainer {
        default property alias cardContent: cardColumn.data
        property alias spacing: cardColumn.spacing
        radius: 14
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 40
        ColumnLayout {
            id: cardColumn
            x: 20; y: 20
            width: parent.width - 40
            spacing: 10
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        // ---- profile column ----
        ColumnLayout {
            objectName: "profileColumn"
            Layout.preferredWidth: 184
            Layout.maximumWidth: 184
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 10

            // The profile takes the room above the filter card and the search
            // field; when a short window cannot hold it, it scrolls rather
            // than pushing them out of the window.
            Flickable {
                id: profileScroll
                objectName: "profileScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 0
                Layout.preferredHeight: 0
                contentHeight: sectionColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                ScrollBar.vertical: OverlayScrollBar { policy: ScrollBar.AsNeeded }
                ColumnLayout {
                    id: sectionColumn
                    width: profileScroll.width
                    spacing: 0
                    ColumnLayout {
                        objectName: "profileContent"
                        Layout.fillWidth: true
                        visible: page.profileSection === PublicProfileModel.Content
                        spacing: 20

                        RowLayout {
                            objectName: "profileHeader"
                            Layout.fillWidth: true
                            spacing: 10
                            Accessible.role: Accessible.StaticText
                            Accessible.name: page.headerAccessibleName
                            AvatarView {
                                url: page.avatarURL
                                fallbackName: page.displayName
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
                                    text: page.displayName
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
                                    visible: page.username.length > 0
                                    text: "@" + page.username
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

                            Card {
                                objectName: "aboutCard"
                                visible: page.hasAbout
                                SectionHeader { text: "Bio" }
                                Text {
                                    objectName: "bio"
                                    Layout.fillWidth: true
                                    visible: page.bio.length > 0
                                    text: page.bio
                                    textFormat: Text.PlainText
                                    font: Theme.interRegular12
                                    color: Theme.gray888888
                                    wrapMode: Text.Wrap
                                }
                                ColumnLayout {
                                    Layout.preferredWidth: 112
                                    visible: page.linkChips.length > 0
                                    spacing: 3
                                    Repeater {
                                        model: page.linkChips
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
                                            onClicked: page.openLink(modelData.url)
                                        }
                                    }
                                }
                            }

                            SurfaceContainer {
                                objectName: "camerasCard"
                                visible: page.cameraPills.length > 0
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
                                        model: page.cameraPills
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
                                visible: page.hasLoadedRecipes
                                radius: 14
                                Layout.fillWidth: true
                                implicitHeight: 140
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "Stats. Recipes created: " + page.recipeCount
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
                                        text: String(page.recipeCount)
                                        textFormat: Text.PlainText
                                        font: Theme.interRegular12
                                        color: Theme.white
                                    }
                                }
                            }
                        }
                    }

                    Spinner {
                        objectName: "profileSpinner"
                        Layout.fillWidth: true
                        visible: page.profileSection === PublicProfileModel.Loading
                    }

                    ErrorView {
                        objectName: "profileError"
                        Layout.fillWidth: true
                        Layout.topMargin: 40
                        Layout.bottomMargin: 40
                        visible: page.profileSection === PublicProfileModel.Failed
                                 || page.profileSection === PublicProfileModel.OwnFallback
                        message: page.profileSection === PublicProfileModel.Failed ? page.profileError
                                                                                  : "Couldn't load your profile."
                        onRetry: page.retryProfile()
                    }
                }
            }

            // ---- filter card ----
            SurfaceContainer {
                objectName: "filtersCard"
                radius: 12
                Layout.fillWidth: true
                Layout.minimumHeight: implicitHeight
                implicitHeight: filtersColumn.implicitHeight
                clip: true
                Column {
                    id: filtersColumn
                    width: parent.width
                    Item {
                        id: filtersButton
                        objectName: "filtersButton"
                        width: parent.width
                        height: 32
                        Accessible.role: Accessible.Button
                        Accessible.name: "Filters"
                        Accessible.description: page.showFilters ? "expanded" : "collapsed"
                        Accessible.onPressAction: page.showFilters = !page.showFilters
                        Row {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 7
                            ZaridIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14; height: 14
                                name: "zicon-filter"
                                color: Theme.gray484848
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Filters"
                                textFormat: Text.PlainText
                                font: Theme.interRegular12
                                color: Theme.gray888888
                            }
                        }
                        DropdownChevron {
                            objectName: "filtersChevron"
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            direction: page.showFilters ? "up" : "down"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.showFilters = !page.showFilters
                        }
                    }
                    // The panel slides open and shut in 0.15 s.
                    Item {
                        width: parent.width
                        height: page.showFilters ? panel.implicitHeight : 0
                        visible: height > 0
                        clip: true
                        Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        Column {
                            id: panel
                            objectName: "filtersPanel"
                            visible: page.showFilters
                            x: 10
                            width: parent.width - 20
                            topPadding: 20
                            bottomPadding: 20
                            spacing: 30
                            Column {
                                spacing: 7
                                FilterGroupTitle { text: "Sort by" }
                                FilterDropdown {
                                    objectName: "sortDropdown"
                                    width: parent.parent.width
                                    placeholder: page.selectedSortLabel
                                    selection: page.selectedSort
                                    options: page.sortOptions
                                    accessibilityLabel: "Sort by"
                                    popoverWidth: 164
                                    onSelect: (value) => page.selectedSort = value
                                }
                            }
                            Column {
                                spacing: 7
                                FilterGroupTitle { text: "Black and White Only" }
                                ZaridToggle {
                                    objectName: "bwToggle"
                                    isOn: page.bwOnly
                                    Accessible.name: "Black and white only"
                                    // The switch follows the page, which a change of user resets.
                                    onClicked: {
                                        const wanted = !page.bwOnly
                                        isOn = Qt.binding(() => page.bwOnly)
                                        page.bwOnly = wanted
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- search field ----
            Item {
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.minimumHeight: 32
                implicitHeight: 32
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.gray2F2F2F
                }
                ZaridIcon {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "zicon-search"
                    color: Theme.gray484848
                }
                TextField {
                    id: search
                    objectName: "searchInput"
                    x: 10 + 14 + 7
                    width: parent.width - x - 10 - (clearButton.visible ? clearButton.width + 7 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    placeholderText: "Search"
                    placeholderTextColor: Theme.gray484848
                    font: Theme.interRegular12
                    color: Theme.gray888888
                    background: Item {}
                    text: page.searchText
                    onTextEdited: page.searchText = text
                }
                Item {
                    id: clearButton
                    objectName: "clearSearch"
                    visible: page.searchText.length > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: "Clear search"
                    Accessible.onPressAction: page.searchText = ""
                    ZaridIcon {
                        anchors.fill: parent
                        name: "xmark.circle.fill"
                        color: Theme.gray888888
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.searchText = ""
                    }
                }
            }
        }

        // ---- recipe area ----
        Item {
            objectName: "recipesArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "recipesSpinner"
                width: parent.width
                visible: page.recipesArea === PublicProfileModel.RecipesLoading
            }
            ErrorView {
                objectName: "recipesError"
                y: 40
                width: parent.width
                visible: page.recipesArea === PublicProfileModel.RecipesFailed
                message: page.recipesError
                onRetry: page.retryRecipes()
            }
            Text {
                objectName: "recipesMessage"
                y: 40
                width: parent.width
                visible: page.recipesArea === PublicProfileModel.NoRecipes
                         || page.recipesArea === PublicProfileModel.NoMatches
                text: page.recipesMessage
                textFormat: Text.PlainText
                font: Theme.jetBrainsMono10
                color: Theme.gray888888
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            // The browser's grid: covers, favourites, no compare basket and
            // no edit or delete; the covers of the first 60 are prefetched.
            RecipeGrid {
                objectName: "recipeGridArea"
                anchors.fill: parent
                visible: page.recipesArea === PublicProfileModel.Grid
                model: page.recipeGrid
                store: root.recipeStore
                offersOwnActions: false
                offersAuthor: root.offersAuthor
                surface: root.color
                onRecipeOpened: (recipeID) => page.selectRecipe(recipeID)
                onFavouriteToggled: (recipeID) => { if (root.recipeStore) root.recipeStore.toggleFavourite(recipeID) }
                onAuthorTapped: (userID) => root.authorTapped(userID)
            }
        }
    }

    component FilterGroupTitle: Text {
        textFormat: Text.PlainText
        font.family: Theme.jetBrainsMono10.family
        font.pixelSize: Theme.jetBrainsMono10.pixelSize
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.875
        color: Theme.whiteAlpha50
    }
}
