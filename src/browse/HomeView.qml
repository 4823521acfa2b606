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
                    item: homeState.hero
                    wide: home.wide
                }
                MediaRail {
                    objectName: "continue-watching"
                    visible: homeState.continueShown
                    title: homeState.continueTitle
                    items: homeState.continueItems
                    progress: homeState.continueProgress
                    lines: homeState.continueLines
                    wide: home.wide
                }
                MediaRail {
                    title: homeState.newTitle
                    items: homeState.newItems
                    wide: home.wide
                }
                // The rails below the first are made over the frames after
                // the first one, which shows only the banner and the first rail.
                Loader {
                    width: column.width
                    visible: homeState.seriesShown
                    asynchronous: true
                    sourceComponent: MediaRail {
                        title: homeState.seriesTitle
                        items: homeState.seriesItems
                        wide: home.wide
                    }
                }
                Item {
                    objectName: "series-gap"
                    visible: !homeState.seriesShown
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
