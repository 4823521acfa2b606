import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillar

// The live channel player: the embedded player screen for the selected channel (or the progress,
// or the failure with Retry), the channel buttons at the top right, Back while nothing plays, and
// the channel-list sheet. All behaviour lives in LiveChannelPlayerState.
Page {
    id: screen
    objectName: "live-player"
    Material.theme: Material.Dark
    // Hides everything under it in the navigation stack.
    readonly property bool coversWindow: true

    // The channel to start with: a C++ value, so its 64-bit id never becomes a JavaScript number.
    required property liveChannel channel

    // Black until an address is known; then the player screen draws (black until its video shows).
    background: Rectangle { color: channelState.status === LiveChannelPlayerState.Playing ? "transparent" : "black" }

    LiveChannelPlayerState {
        id: channelState
        channel: screen.channel
    }
    ScreenBack { onTriggered: channelState.close() }

    // The player screen, one per "<channel id>-<address>": a new key destroys the old screen,
    // whose engine is released without waiting.
    Repeater {
        objectName: "live-player-repeater"
        model: channelState.playerKeys
        delegate: PlayerScreen {
            objectName: "live-player-screen"
            width: screen.width
            height: screen.height
            focus: true
            request: channelState.playerRequest
        }
    }

    BusyIndicator {
        objectName: "live-busy"
        anchors.centerIn: parent
        visible: channelState.status === LiveChannelPlayerState.Opening
        running: visible
    }

    ColumnLayout {
        objectName: "live-failure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 640)
        visible: channelState.status === LiveChannelPlayerState.Failed
        spacing: 12
        Label {
            objectName: "live-error"
            Layout.fillWidth: true
            text: channelState.error
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "live-retry"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Retry")
            flat: true
            background: PressShade { implicitWidth: 64; implicitHeight: 36 }
            onClicked: channelState.retry()
        }
    }

    Row {
        objectName: "live-channel-buttons"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 12
        spacing: 8

        DetailIconButton {
            objectName: "live-previous"
            diameter: 44
            iconName: "skip_previous"
            toolTip: qsTr("Previous channel")
            focusPolicy: Qt.TabFocus
            onClicked: channelState.previous()
        }
        AbstractButton {
            id: channelsButton
            objectName: "live-channels"
            height: 44
            leftPadding: 14
            rightPadding: 18
            text: qsTr("Channels")
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: channelState.showPlaylist()
            Keys.onReturnPressed: channelsButton.clicked()
            Keys.onEnterPressed: channelsButton.clicked()

            PlainToolTip {
                visible: channelsButton.hovered
                text: channelsButton.text
                delay: 600
            }
            contentItem: Row {
                spacing: 8
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "playlist_play"; size: 22 }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: channelsButton.text
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                    Accessible.ignored: true
                }
            }
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, channelsButton.down ? 0.32 : channelsButton.hovered ? 0.24 : 0.16)
            }
        }
        DetailIconButton {
            objectName: "live-next"
            diameter: 44
            iconName: "skip_next"
            toolTip: qsTr("Next channel")
            focusPolicy: Qt.TabFocus
            onClicked: channelState.next()
        }
    }

    DetailIconButton {
        objectName: "live-back"
        x: 8
        y: 8
        diameter: 44
        visible: channelState.streamUrl === ""
        iconName: "arrow_back"
        toolTip: qsTr("Back")
        onClicked: channelState.close()
    }

    // For a while after each change the channel's logo and name, at the top left (clear of Back
    // and of the player's own Back).
    Rectangle {
        objectName: "live-banner"
        x: 76
        y: 8
        width: bannerRow.implicitWidth + 28
        height: 56
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.6)
        visible: channelState.bannerShown
        Accessible.role: Accessible.StaticText
        Accessible.name: channelState.selectedName

        Row {
            id: bannerRow
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            spacing: 12
            Item {
                width: 60
                height: 40
                NetworkImage {
                    anchors.fill: parent
                    source: channelState.selectedLogo
                    fillMode: Image.PreserveAspectFit
                    fallback: Component {
                        Item {
                            Icon { anchors.centerIn: parent; name: "live_tv"; size: 28; color: Qt.rgba(1, 1, 1, 0.54) }
                        }
                    }
                }
            }
            Label {
                objectName: "live-banner-name"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, screen.width * 0.4)
                text: channelState.selectedName
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    LiveChannelSheet {
        live: channelState
    }
}
