import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zarid.Ui
import Zarid.Recipes

// One user's public profile page: a 184-wide column on the left with the
// header (avatar, name, handle), the bio and links, the cameras and the stats,
// and at its foot the filter card and the search field; the user's published
// recipes fill the rest, as cards in the recipe browser's grid. The state is
// `model`'s (PublicProfileModel); a chosen recipe (as the page loaded it) is
// handed on through `recipeSelected`.
Rectangle {
    id: root

    // The page's state, made for its user by whoever shows the page.
    required property PublicProfileModel model
    // Whether a card's author opens that author's page (through `authorTapped`).
    property bool offersAuthor: false
    signal recipeSelected(var recipe)
    signal authorTapped(string userID)

    color: Theme.gray191919

    Connections {
        target: root.model
        function onRecipeSelected(recipe) { root.recipeSelected(recipe) }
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
                    PublicProfileContent {
                        model: root.model
                    }

                    Spinner {
                        objectName: "profileSpinner"
                        Layout.fillWidth: true
                        visible: root.model.profileSection === PublicProfileModel.Loading
                    }

                    ErrorView {
                        objectName: "profileError"
                        Layout.fillWidth: true
                        Layout.topMargin: 40
                        Layout.bottomMargin: 40
                        visible: root.model.profileSection === PublicProfileModel.Failed
                                 || root.model.profileSection === PublicProfileModel.OwnFallback
                        message: root.model.profileSection === PublicProfileModel.Failed ? root.model.profileError
                                                                                  : "Couldn't load your profile."
                        onRetry: root.model.retryProfile()
                    }
                }
            }

            // ---- filter card ----
            PublicProfileFilters {
                model: root.model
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
                    text: root.model.searchText
                    onTextEdited: root.model.searchText = text
                }
                Item {
                    id: clearButton
                    objectName: "clearSearch"
                    visible: root.model.searchText.length > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: "Clear search"
                    Accessible.onPressAction: root.model.searchText = ""
                    ZaridIcon {
                        anchors.fill: parent
                        name: "xmark.circle.fill"
                        color: Theme.gray888888
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.searchText = ""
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
                visible: root.model.recipesArea === PublicProfileModel.RecipesLoading
            }
            ErrorView {
                objectName: "recipesError"
                y: 40
                width: parent.width
                visible: root.model.recipesArea === PublicProfileModel.RecipesFailed
                message: root.model.recipesError
                onRetry: root.model.retryRecipes()
            }
            Text {
                objectName: "recipesMessage"
                y: 40
                width: parent.width
                visible: root.model.recipesArea === PublicProfileModel.NoRecipes
                         || root.model.recipesArea === PublicProfileModel.NoMatches
                text: root.model.recipesMessage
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
                visible: root.model.recipesArea === PublicProfileModel.Grid
                model: root.model.recipeGrid
                covers: root.model.covers
                offersOwnActions: false
                offersAuthor: root.offersAuthor
                surface: root.color
                onRecipeOpened: (recipeID) => root.model.selectRecipe(recipeID)
                onFavouriteToggled: (recipeID) => root.model.toggleFavourite(recipeID)
                onAuthorTapped: (userID) => root.authorTapped(userID)
            }
        }
    }
}
