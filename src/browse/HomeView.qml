import QtQuick
import QtQuick.Controls
import Quillar

// The home page: the browse screen's two list requests as a featured banner
// and three rails; a spinner while the movies load, the error view when they
// fail, a note when nothing is published.
Item {
    id: home
    property CatalogRequest movies
    property CatalogRequest series
    property bool wide: Browse.isWide(Window.width)
    signal reload()

    HomeState {
        id: homeState
        movies: home.movies
        series: home.series
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: homeState.page === HomeState.Loading
        visible: running
        Accessible.name: qsTr("Loading")
    }

    Loader {
        anchors.fill: parent
        active: homeState.page === HomeState.Failed
        sourceComponent: ErrorView { onRetry: home.reload() }
    }

    Label {
        anchors.centerIn: parent
        visible: homeState.page === HomeState.Empty
        text: homeState.emptyText
        textFormat: Text.PlainText
        color: Theme.dimText
        font.pixelSize: 18
    }

    Loader {
        anchors.fill: parent
        active: homeState.page === HomeState.Content
        onLoaded: BenchMarks.homeShown(homeState, item)
        sourceComponent: Flickable {
            id: page
            // The page's state and width class, for the rails on it.
            readonly property HomeState rails: homeState
            readonly property bool wide: home.wide
            objectName: "home-page"
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.DragAndOvershootBounds
            ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("home") }

            Column {
                id: column
                width: parent.width
                spacing: 28

                HeroBanner {
                    width: column.width
                    item: page.rails.hero
                    wide: page.wide
                }
                MediaRail {
                    objectName: "continue-watching"
                    visible: page.rails.continueShown
                    title: page.rails.continueTitle
                    items: page.rails.continueItems
                    progress: page.rails.continueProgress
                    lines: page.rails.continueLines
                    wide: page.wide
                }
                MediaRail {
                    title: page.rails.newTitle
                    items: page.rails.newItems
                    wide: page.wide
                }
                // The rails below the first are made over the frames after
                // the first one, which shows only the banner and the first rail.
                Loader {
                    width: column.width
                    visible: page.rails.seriesShown
                    asynchronous: true
                    sourceComponent: MediaRail {
                        title: homeState.seriesTitle
                        items: homeState.seriesItems
                        wide: home.wide
                    }
                }
                Item {
                    objectName: "series-gap"
                    visible: !page.rails.seriesShown
                    width: column.width
                    height: 260
                }
                Loader {
                    width: column.width
                    asynchronous: true
                    sourceComponent: MediaRail {
                        title: homeState.trendingTitle
                        items: homeState.trendingItems
                        wide: home.wide
                    }
                }
                Item { width: column.width; height: 80 - column.spacing }
            }
        }
    }
}
