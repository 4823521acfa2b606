import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillar

// The player: the video over black with its subtitles and the control set, the status or failure
// overlay, Back, the next-episode card, and the track sheet. All behaviour lives in
// PlayerScreenState and PlayerControlsState.
Rectangle {
    id: root
    objectName: "player-screen"
    // Under the video nothing shows: no fill to draw there with every frame.
    color: video.visible ? "transparent" : "black"
    focus: true
    Material.theme: Material.Dark
    // Hides everything under it in the navigation stack.
    readonly property bool coversWindow: true

    // What to play: a C++ value, so its 64-bit ids never become JavaScript numbers.
    required property playerRequest request

    // The screen's state, for views layered on top of it (the control bar, the track menus).
    readonly property alias playerState: screenState

    PlayerScreenState {
        id: screenState
        request: root.request
    }
    ScreenBack { onTriggered: screenState.back() }

    Component.onCompleted: screenState.begin()
    Keys.onPressed: (event) => event.accepted = screenState.overlayVisible && controlLayer.controls.overlayKey(event.key)

    MpvVideo {
        id: video
        objectName: "player-video"
        anchors.fill: parent
        visible: screenState.player !== null
        engine: screenState.player
    }

    // Subtitles, drawn from the engine's current subtitle text; above the control bar while it
    // shows.
    Text {
        objectName: "player-subtitles"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: (controlLayer.controls.shown ? controlLayer.barHeight : 0) + parent.height * 0.06
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150 } }
        width: Math.min(implicitWidth, parent.width * 0.9)
        visible: video.visible && text.length > 0
        text: screenState.player ? screenState.player.subText : ""
        textFormat: Text.PlainText
        color: "white"
        style: Text.Outline
        styleColor: "black"
        font.pixelSize: Math.max(22, root.height / 28)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    PlayerControls {
        id: controlLayer
        anchors.fill: parent
        visible: video.visible
        enabled: !screenState.overlayVisible
        screenState: root.playerState
    }

    TrackSheet {
        screenState: root.playerState
    }

    // While the engine opens and fills its buffers the video view stays black; this shows
    // that something is on its way.
    BusyIndicator {
        objectName: "player-video-busy"
        anchors.centerIn: parent
        visible: screenState.waitingForPicture
        running: visible
    }

    Rectangle {
        id: overlay
        objectName: "player-overlay"
        anchors.fill: parent
        visible: screenState.overlayVisible
        color: Qt.rgba(0, 0, 0, 0.87)
        // The control set is off under the overlay: the overlay takes the focus, Tab leads on
        // to Retry and Back, and the screen still answers F and Escape.
        onVisibleChanged: if (visible) forceActiveFocus()

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 640)
            spacing: 20

            BusyIndicator {
                objectName: "player-busy"
                Layout.alignment: Qt.AlignHCenter
                visible: screenState.error === ""
                running: visible
            }
            Label {
                objectName: "player-message"
                Layout.fillWidth: true
                text: screenState.overlayText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "player-retry"
                Layout.alignment: Qt.AlignHCenter
                visible: screenState.error !== ""
                text: qsTr("Retry")
                font.capitalization: Font.MixedCase
                highlighted: true
                // Filled as "Play now" is: the style's filled background goes through a shader
                // effect, which a window drawn in software does not show.
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 36
                    radius: 2
                    color: parent.down ? Qt.darker(parent.Material.accent, 1.25) : parent.Material.accent
                    border.width: parent.visualFocus ? 2 : 0
                    border.color: "white"
                }
                onClicked: screenState.retry()
            }
        }
    }

    RoundButton {
        objectName: "player-back"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        flat: true
        Accessible.name: qsTr("Back")
        ToolTip.text: qsTr("Back")
        ToolTip.visible: hovered
        contentItem: Icon { name: "arrow_back" }
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.5)
            border.width: parent.visualFocus ? 2 : 0
            border.color: "white"
        }
        onClicked: screenState.back()
    }

    Rectangle {
        id: nextCard
        objectName: "player-next-card"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        anchors.bottomMargin: controlLayer.barHeight + 24
        visible: screenState.countdownVisible
        width: cardColumn.implicitWidth + 40
        height: cardColumn.implicitHeight + 32
        radius: 8
        color: Theme.surface
        border.color: Qt.rgba(1, 1, 1, 0.12)

        ColumnLayout {
            id: cardColumn
            anchors.centerIn: parent
            spacing: 12
            Label {
                objectName: "player-next-text"
                text: screenState.countdownText
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
            RowLayout {
                spacing: 12
                Button {
                    objectName: "player-play-now"
                    text: qsTr("Play now")
                    font.capitalization: Font.MixedCase
                    highlighted: true
                    icon.name: ""
                    // The style's filled background goes through a shader effect, which a
                    // window drawn in software does not show.
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 36
                        radius: 2
                        color: parent.down ? Qt.darker(parent.Material.accent, 1.25) : parent.Material.accent
                        border.width: parent.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                    onClicked: screenState.playNow()
                }
                Button {
                    objectName: "player-cancel-next"
                    text: qsTr("Cancel")
                    font.capitalization: Font.MixedCase
                    flat: true
                    background: PressShade { implicitWidth: 64; implicitHeight: 36 }
                    onClicked: screenState.cancelNextEpisode()
                }
            }
        }
    }
}
