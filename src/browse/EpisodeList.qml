import QtQuick
import QtQuick.Controls
import Quillar

// The seasons of a series and their episodes: still, "N. title", overview and,
// for an episode that can be played, a play button.
Column {
    id: list
    property var seasons: []
    // Per episode id: {progress, watched} from the viewing history.
    property var marks: ({})
    property string watchedLabel
    // The episode's id as text: QML's numbers cannot hold every 64-bit id.
    signal playRequested(string episodeId)

    width: parent ? parent.width : implicitWidth
    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    spacing: 12

    Label {
        text: qsTr("Episodes")
        color: "white"
        font.pixelSize: 20
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Repeater {
        model: list.seasons
        delegate: Column {
            id: season
            required property var modelData
            width: list.width - list.leftPadding - list.rightPadding
            spacing: 10

            Label {
                topPadding: 8
                text: season.modelData.name
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Repeater {
                model: season.modelData.episodes
                delegate: Item {
                    id: row
                    required property var modelData
                    // The list, for its marks, texts and signal.
                    readonly property EpisodeList episodes: list
                    readonly property var mark: row.episodes.marks[modelData.id]
                    width: season.width
                    height: 76

                    NetworkImage {
                        id: still
                        width: 120
                        height: 68
                        anchors.verticalCenter: parent.verticalCenter
                        source: row.modelData.stillUrl
                        fallback: Component {
                            Rectangle {
                                radius: 6
                                color: Qt.rgba(1, 1, 1, 0.08)
                                Icon { anchors.centerIn: parent; name: "play_arrow"; color: Qt.rgba(1, 1, 1, 0.5) }
                            }
                        }
                        Rectangle {
                            objectName: "episode-progress"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 6
                            height: 3
                            radius: 1.5
                            visible: row.mark !== undefined && row.mark.progress > 0
                            color: Qt.rgba(0.16, 0.16, 0.16, 0.9)
                            Rectangle {
                                width: parent.width * (row.mark ? row.mark.progress : 0)
                                height: parent.height
                                radius: 1.5
                                color: Theme.brand
                            }
                        }
                    }
                    Column {
                        anchors.left: still.right
                        anchors.leftMargin: 16
                        anchors.right: watchedMark.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Label {
                            width: parent.width
                            text: row.modelData.line
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 15
                            elide: Text.ElideRight
                        }
                        Label {
                            width: parent.width
                            text: row.modelData.overview
                            textFormat: Text.PlainText
                            visible: text !== ""
                            color: Theme.dimText
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    Icon {
                        id: watchedMark
                        objectName: "episode-watched"
                        anchors.right: playButton.left
                        anchors.rightMargin: visible ? 12 : 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: visible ? size : 0
                        visible: row.mark !== undefined && row.mark.watched
                        name: "check_circle"
                        color: Theme.infoGreen
                        Accessible.ignored: false
                        Accessible.role: Accessible.StaticText
                        Accessible.name: row.episodes.watchedLabel
                        HoverHandler { id: watchedHover }
                        PlainToolTip { visible: watchedHover.hovered; text: row.episodes.watchedLabel }
                    }
                    DetailIconButton {
                        id: playButton
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: visible ? diameter : 0
                        visible: row.modelData.playable
                        filled: true
                        diameter: 44
                        iconName: "play_arrow"
                        toolTip: row.modelData.playName
                        onClicked: row.episodes.playRequested(row.modelData.id)
                        onActiveFocusChanged: if (activeFocus) Browse.ensureVisible(row)
                    }
                }
            }
        }
    }
}
