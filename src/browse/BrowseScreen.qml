import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// The first screen: one of five destinations, a side rail (wide window) or a
// bottom bar (narrow window), and the account menu in the top-right corner.
Page {
    id: screen
    background: Rectangle { color: Theme.screenBackground }

    BrowseScreenState {
        id: browse
        windowWidth: screen.Window.width
    }

    // Each destination is made afresh whenever it is shown; the home lists
    // live in the screen's state, so Home comes back without new requests.
    Component {
        id: homePage
        HomeView {
            movies: browse.movies
            series: browse.series
            wide: browse.wide
            onReload: browse.reload()
        }
    }
    Component { id: moviesPage; RemoteArchive { type: "movie" } }
    Component { id: seriesPage; RemoteArchive { type: "tv" } }
    Component { id: livePage; RemoteArchive { type: "live" } }
    Component { id: searchPage; SearchView { wide: browse.wide } }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: page
                objectName: "browse-page"
                anchors.fill: parent
                Keys.onPressed: (event) => event.accepted = FocusMap.arrow(page, event.key, event.modifiers, { left: browse.wide ? sideNav : bottomNav, up: accountMenu, down: bottomNav })
                sourceComponent: [homePage, moviesPage, seriesPage, livePage, searchPage][browse.selectedIndex]
            }

            SideNav {
                id: sideNav
                objectName: "side-nav"
                Keys.onPressed: (event) => event.accepted = FocusMap.arrow(sideNav, event.key, event.modifiers, { right: page })
                visible: browse.wide
                height: parent.height
                selectedIndex: browse.selectedIndex
                destinations: browse.destinations
                onSelected: (index) => browse.select(index)
            }

            AccountMenu {
                id: accountMenu
                Keys.onPressed: (event) => event.accepted = FocusMap.arrow(accountMenu, event.key, event.modifiers, { down: page, left: page })
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 18
                anchors.rightMargin: 18
            }
        }

        // Made only while the window is narrow.
        Loader {
            id: bottomNav
            objectName: "bottom-nav"
            Keys.onPressed: (event) => event.accepted = FocusMap.arrow(bottomNav, event.key, event.modifiers, { up: page })
            visible: !browse.wide
            active: !browse.wide
            Layout.fillWidth: true
            sourceComponent: BottomNavBar {
                selectedIndex: browse.selectedIndex
                destinations: browse.destinations
                onSelected: (index) => browse.select(index)
            }
        }
    }
}
