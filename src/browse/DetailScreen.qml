import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillar

// One title's page: the header from the card's item, then cast, episodes of a
// series and similar titles once the detail has loaded.
Page {
    id: screen
    // The title as its card had it (a MediaItem: its 64-bit id stays in C++).
    required property var item
    readonly property bool wide: Browse.isWide(Window.width)

    objectName: "detail-screen"
    background: Rectangle { color: Theme.screenBackground }

    DetailScreenState {
        id: detail
        item: screen.item
    }
    ScreenBack { onTriggered: detail.back() }
    Keys.onPressed: (event) => event.accepted = FocusMap.arrow(screen, event.key, event.modifiers)

    BusyIndicator {
        anchors.centerIn: parent
        running: detail.status === DetailScreenState.Loading
        visible: running
        Accessible.name: qsTr("Loading")
    }

    // A failed load: its text, "Retry", and the way back.
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 520)
        spacing: 18
        visible: detail.status === DetailScreenState.Failed
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "wifi_off"
            size: 56
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Label {
            width: parent.width
            text: detail.errorText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Retry")
            iconName: "refresh"
            onClicked: detail.reload()
        }
    }

    Flickable {
        id: page
        anchors.fill: parent
        visible: detail.status === DetailScreenState.Loaded
        contentWidth: width
        contentHeight: content.height
        ScrollBar.vertical: PaneScrollBar { scrolls: qsTr("title details") }

        Column {
            id: content
            width: page.width
            spacing: 28

            Item {
                id: header
                objectName: "detail-header"
                width: parent.width
                height: screen.wide ? 610 : 560

                NetworkImage {
                    anchors.fill: parent
                    source: detail.backdropUrl
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "transparent" }
                        GradientStop { position: 0.55; color: Qt.rgba(0.027, 0.035, 0.051, 0.55) }
                        GradientStop { position: 1.0; color: Theme.screenBackground }
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 28
                    spacing: 12

                    Item { Layout.fillHeight: true }
                    Label {
                        Layout.fillWidth: true
                        text: detail.title
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: screen.wide ? 48 : 36
                        font.weight: Font.Black
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Label {
                        Layout.fillWidth: true
                        text: detail.infoLine
                        textFormat: Text.PlainText
                        color: Theme.infoGreen
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Row {
                        objectName: "detail-progress"
                        visible: detail.inProgress
                        spacing: 12
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 220
                            height: 4
                            radius: 2
                            color: Qt.rgba(0.16, 0.16, 0.16, 0.9)
                            Rectangle {
                                width: parent.width * detail.progress
                                height: parent.height
                                radius: 2
                                color: Theme.brand
                            }
                        }
                        Label {
                            text: detail.timeLeftText
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.85)
                            font.pixelSize: 14
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.maximumWidth: 760
                        text: detail.overview
                        textFormat: Text.PlainText
                        visible: text !== ""
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }
                    Row {
                        Layout.topMargin: 8
                        spacing: 12
                        PrimaryButton {
                            id: playButton
                            text: detail.playLabel
                            iconName: "play_arrow"
                            onClicked: detail.play()
                        }
                        PrimaryButton {
                            objectName: "detail-start-over"
                            visible: detail.inProgress
                            text: detail.startOverLabel
                            iconName: "replay"
                            secondary: true
                            onClicked: detail.startOver()
                        }
                        PrimaryButton {
                            text: qsTr("My List")
                            iconName: "add"
                            secondary: true
                            onClicked: detail.save()
                        }
                    }
                }
            }

            CastRail {
                visible: detail.people.length > 0
                people: detail.people
                onPersonActivated: (index) => detail.openPerson(index)
            }

            EpisodeList {
                visible: detail.series
                seasons: detail.seasons
                marks: detail.episodeProgress
                watchedLabel: detail.watchedLabel
                onPlayRequested: (episodeId) => detail.playEpisode(episodeId)
            }

            MediaRail {
                visible: detail.similar.length > 0
                title: qsTr("More like this")
                items: detail.similar
            }

            Item { width: 1; height: 80 - content.spacing }
        }
    }

    // Pinned over the page: the way back stays in reach while the page scrolls.
    DetailIconButton {
        objectName: "detail-back"
        x: 28
        y: 28
        iconName: "arrow_back"
        toolTip: qsTr("Back")
        onClicked: detail.back()
    }
}
